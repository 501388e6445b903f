#include "platform/devices/vga_svga.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace vpc {

namespace {

// The VESA numbers of 640x400 to 1280x1024 in each depth; 24-bit colour is kept a pixel in four
// bytes, as the cards of the period with a 32-bit memory path did.
constexpr SvgaMode kModes[] = {
    {0x100, 640, 400, 8, 70},    {0x101, 640, 480, 8, 60},    {0x103, 800, 600, 8, 60},
    {0x105, 1024, 768, 8, 60},   {0x107, 1280, 1024, 8, 60},  {0x110, 640, 480, 15, 60},
    {0x111, 640, 480, 16, 60},   {0x112, 640, 480, 32, 60},   {0x113, 800, 600, 15, 60},
    {0x114, 800, 600, 16, 60},   {0x115, 800, 600, 32, 60},   {0x116, 1024, 768, 15, 60},
    {0x117, 1024, 768, 16, 60},  {0x118, 1024, 768, 32, 60},  {0x119, 1280, 1024, 15, 60},
    {0x11A, 1280, 1024, 16, 60}, {0x11B, 1280, 1024, 32, 60},
};

}  // namespace

std::span<const SvgaMode> svga_modes() { return kModes; }

const SvgaMode* find_svga_mode(uint16_t number) {
  for (const SvgaMode& m : kModes)
    if (m.number == (number & 0x1FF)) return &m;
  return nullptr;
}

void Svga::Free::operator()(uint8_t* p) const { munmap(p, kMemoryBytes); }

Svga::Svga() {
  // Page-aligned, so that a processor can map it as guest memory as it is, and zero from the
  // system: a page is only made when a program first touches it, so a machine whose programs
  // never use the SVGA modes (most runs) does not pay for clearing 2 MB at its start.
  void* p = mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  memory_.reset(static_cast<uint8_t*>(p));
}

Svga::Svga(const Svga& other) : Svga() { *this = other; }

Svga& Svga::operator=(const Svga& other) {
  if (this == &other) return *this;
  std::memcpy(memory_.get(), other.memory_.get(), kMemoryBytes);
  mode = other.mode;
  linear = other.linear;
  window = other.window;
  pitch = other.pitch;
  start_x = other.start_x;
  start_y = other.start_y;
  return *this;
}

void Svga::enter(const SvgaMode& m, bool linear_buffer, bool keep_memory) {
  mode = &m;
  linear = linear_buffer;
  window = 0;
  pitch = m.width * m.bytes_per_pixel();
  start_x = start_y = 0;
  if (!keep_memory) std::memset(memory_.get(), 0, kMemoryBytes);
}

}  // namespace vpc
