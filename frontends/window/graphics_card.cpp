/*
 * Answers from access permissions alone, without opening a device, and stops at the first usable
 * one.
 */
#include "frontends/window/graphics_card.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace window {

namespace {

bool usable(const std::filesystem::path& device) { return ::access(device.c_str(), R_OK | W_OK) == 0; }

}  // namespace

bool graphics_card_present(const std::filesystem::path& devices) {
  if (usable(devices / "nvidiactl")) return true;
  std::error_code error;
  // With the error code, a missing dri directory gives an empty loop, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0 && usable(entry.path())) return true;
  }
  return false;
}

}  // namespace window
