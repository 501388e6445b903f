#include "platform/cpu/engine.h"

namespace vpc::cpu {

std::unique_ptr<Engine> make_engine(std::string_view name) {
  if (name == "x86emu") return make_x86emu_engine();
  if (name == "unicorn") return make_unicorn_engine();
  if (!name.empty()) return nullptr;
  // The translating core is many times faster where it can run; a browser page cannot.
  if (auto unicorn = make_unicorn_engine(); unicorn->available()) return unicorn;
  return make_x86emu_engine();
}

}  // namespace vpc::cpu
