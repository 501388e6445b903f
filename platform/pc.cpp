// The calls of pc.h that reach the hardware: ports, video memory, interrupts, timed loops.
#include <algorithm>
#include <cstring>

#include "platform/board.h"
#include "platform/devices/vga.h"
#include "platform/timeline.h"

namespace pc {

using vpc::current_board;
using vpc::current_timeline;
namespace cost = vpc::cost;

void outb(uint16_t port, uint8_t value) { current_timeline().out(port, value); }
uint8_t inb(uint16_t port) { return current_timeline().in(port); }
uint8_t poll_port(uint16_t port, uint8_t mask, uint8_t want) {
  return current_timeline().poll_port(port, mask, want);
}

uint8_t* text_memory() { return current_board().vga().text.data(); }
uint8_t* graphics_window() { return current_board().vga().graphics_window(); }
void video_copy(uint8_t* destination, const uint8_t* source, std::size_t bytes) {
  auto& m = current_board();
  // A scan line's worth at a time, so that interrupts and frames fall where they would.
  constexpr std::size_t kChunk = 320;
  for (std::size_t done = 0; done < bytes; done += kChunk) {
    const std::size_t n = std::min(kChunk, bytes - done);
    std::memcpy(destination + done, source + done, n);
    m.step(0);
    m.advance_to(m.now() + static_cast<vpc::Nanos>(n) * cost::kVideoByte);
  }
}

uint8_t* bios_data() { return current_board().bda(); }
uint16_t bios_data_word(uint16_t offset) { return current_board().bda_word(offset); }

void cli() { current_timeline().cli(); }
void sti() { current_timeline().sti(); }
void call_vector(const Vector& vector) { current_board().call_vector(vector); }

void busy_loop(long iterations) { current_timeline().busy_loop(iterations); }

}  // namespace pc
