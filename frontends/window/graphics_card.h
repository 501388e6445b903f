// Whether OpenGL here would draw on a graphics card. Without one Mesa draws on the processor, and
// loading its driver only to learn that costs some 50 MB (the driver and LLVM, which it links):
// the devices through which a card's driver is reached tell first.
#pragma once

#include <filesystem>

namespace window {

// A card is there when a render node of the kernel's graphics drivers (DEVICES/dri/renderD*,
// what Mesa opens) or NVIDIA's own driver (DEVICES/nvidiactl) can be opened for reading and
// writing.
bool graphics_card_present(const std::filesystem::path& devices = "/dev");

}  // namespace window
