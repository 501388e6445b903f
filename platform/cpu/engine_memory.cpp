/*
 * Makes the fixed mappings once in the constructor, then remaps only the A20 area and the video
 * window when the state they were mapped for has changed. Both follow calls compare a remembered
 * number first, so they are cheap enough to repeat before each slice. Video pages without a direct
 * pointer reach the card through window_, which the engine is given by reference.
 */
#include "platform/cpu/engine_memory.h"

#include "platform/devices/extended_memory.h"
#include "platform/devices/vga.h"

namespace vpc::cpu {

uint8_t GuestMemory::Window::read(uint32_t address) { return vga->cpu_read(address); }
void GuestMemory::Window::write(uint32_t address, uint8_t value) { vga->cpu_write(address, value); }

namespace {
constexpr uint32_t kHighArea = 0x10000;  // the 64 KB above 1 MB that the A20 gate decides
}

GuestMemory::GuestMemory(Engine& engine, uint8_t* memory, Vga& vga, ExtendedMemory* high)
    : engine_(engine), vga_(vga), memory_(memory), high_(high) {
  window_.vga = &vga;
  engine.map_ram(0x00000, 0xA0000, memory);
  engine.map_ram(0xC0000, 0x40000, memory + 0xC0000);
  if (high_ && high_->size() > kHighArea)
    engine.map_ram(ExtendedMemory::kStart + kHighArea, high_->size() - kHighArea, high_->bytes() + kHighArea);
  follow_a20();
  const Vga::Mapping lfb = vga.linear_frame_buffer();  // the card's memory, high up
  engine.map_ram(static_cast<uint32_t>(lfb.address), lfb.bytes, lfb.host);
  follow_video();
}

void GuestMemory::follow_a20() {
  const uint32_t changes = high_ ? high_->a20_changes() : 0;
  // The initial ~0u differs from 0, so the first call maps the area even without extended memory.
  if (changes == a20_mapped_) return;
  a20_mapped_ = changes;
  const bool open = high_ && high_->a20() && high_->size() >= kHighArea;
  engine_.map_ram(ExtendedMemory::kStart, kHighArea, open ? high_->bytes() : memory_);
}

bool GuestMemory::follow_video() {
  if (vga_.memory_layout() == layout_) return false;
  layout_ = vga_.memory_layout();
  std::vector<Run> runs;
  for (uint32_t page = 0xA0000; page < 0xC0000; page += 0x1000) {
    uint32_t bytes = 0;
    uint8_t* direct = vga_.direct_window(page, &bytes);
    // Mappings are whole 4 KB pages, so a shorter direct stretch goes through the device.
    if (direct && bytes < 0x1000) direct = nullptr;
    if (!runs.empty()) {
      Run& last = runs.back();
      // Direct pages join only if their host bytes are contiguous too; device pages always join,
      // as they share window_.
      const bool joins = direct ? last.direct && last.direct + last.size == direct : !last.direct;
      if (joins) {
        last.size += 0x1000;
        continue;
      }
    }
    runs.push_back({page, 0x1000, direct});
  }
  if (runs == runs_) return false;
  runs_ = runs;
  for (const Run& r : runs_) {
    if (r.direct)
      engine_.map_ram(r.start, r.size, r.direct);
    else
      engine_.map_device(r.start, r.size, window_);
  }
  return true;
}

}  // namespace vpc::cpu
