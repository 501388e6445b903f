/*
 * Looks up the film module's entry by name when a film is wanted and owns what it returns, or
 * gives null and a reason.
 */
#include "frontends/record.h"

#include "frontends/modules.h"

namespace host {

std::unique_ptr<Film> open_film(const FilmSettings& settings, std::string& error) {
  std::string why;
  auto open = reinterpret_cast<OpenFilm>(module_entry("record", "artpack_open_film", why));
  if (!open) {
    error = "this build cannot write films (" + why + ")";
    return nullptr;
  }
  return std::unique_ptr<Film>(open(&settings, &error));
}

}  // namespace host
