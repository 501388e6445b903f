#include "platform/devices/keyboard_controller.h"

namespace vpc {

void KeyboardController::attach(PortBus& bus, Scheduler& scheduler) {
  bus.claim(kDataPort, this);
  bus.claim(kStatusPort, this);
  scheduler_ = &scheduler;
  scheduler.on(Event::key_release, [this](Nanos) { release_held(); });
}

void KeyboardController::send(uint8_t byte, std::optional<Key> meaning) {
  queue_.push_back({byte, meaning});
  refill();
}

void KeyboardController::type(Key key, Nanos t) {
  release_held();
  // The key goes down with the byte the BIOS buffers it on; what follows comes up with the key.
  const Keystroke stroke = keystroke_for(key);
  for (std::size_t i = 0; i <= stroke.meaning && i < stroke.bytes.size(); ++i)
    send(stroke.bytes[i], i == stroke.meaning ? std::optional<Key>(key) : std::nullopt);
  if (stroke.meaning + 1 >= stroke.bytes.size()) return;
  held_.assign(stroke.bytes.begin() + static_cast<std::ptrdiff_t>(stroke.meaning) + 1, stroke.bytes.end());
  if (scheduler_) scheduler_->schedule(Event::key_release, t + kKeyPress);
}

void KeyboardController::release_held() {
  if (scheduler_) scheduler_->cancel(Event::key_release);
  std::vector<uint8_t> codes;
  codes.swap(held_);
  for (uint8_t b : codes) send(b);
}

std::size_t KeyboardController::keys_in_flight() const {
  std::size_t n = output_full_ && output_meaning_ ? 1 : 0;
  for (const Sent& s : queue_) n += s.meaning ? 1 : 0;
  return n;
}

void KeyboardController::refill() {
  if (output_full_ || queue_.empty() || irq_.in_service()) return;
  const Sent s = queue_.front();
  queue_.pop_front();
  put_output(s.byte, s.meaning);
}

void KeyboardController::put_output(uint8_t byte, std::optional<Key> meaning) {
  output_ = byte;
  output_meaning_ = meaning;
  output_full_ = true;
  if (command_byte_ & 0x01) irq_.raise();
}

uint8_t KeyboardController::take() {
  const uint8_t b = output_;
  output_full_ = false;
  refill();
  return b;
}

uint8_t KeyboardController::read_port(uint16_t port, Nanos) {
  if (port == kDataPort) return take();
  // Status: output full, system flag, last write a command, keyboard not inhibited.
  return static_cast<uint8_t>((output_full_ ? 0x01 : 0) | (command_byte_ & 0x04) |
                              (last_write_command_ ? 0x08 : 0) | 0x10);
}

void KeyboardController::write_port(uint16_t port, uint8_t value, Nanos) {
  last_write_command_ = port == kStatusPort;
  if (port == kStatusPort) {
    pending_command_ = 0;
    switch (value) {
      case 0x20: put_output(command_byte_); break;
      case 0x60:
      case 0xD1:
      case 0xD2: pending_command_ = value; break;
      case 0xAA: put_output(0x55); break;  // self test passed
      case 0xAB: put_output(0x00); break;  // keyboard interface test passed
      case 0xAD: command_byte_ |= 0x10; break;
      case 0xAE: command_byte_ &= static_cast<uint8_t>(~0x10); break;
      case 0xD0: put_output(a20_ && a20_->a20() ? 0x03 : 0x01); break;  // output port: A20, not in reset
      default: break;                      // FEh (reset) and the rest: nothing to do here
    }
    return;
  }
  if (pending_command_ == 0x60) {
    command_byte_ = value;
    pending_command_ = 0;
    return;
  }
  if (pending_command_ == 0xD2) {  // a byte as if the keyboard had sent it (PS/2 controllers)
    pending_command_ = 0;
    send(value);
    return;
  }
  if (pending_command_ == 0xD1) {  // the output port: bit 1 is the A20 gate
    pending_command_ = 0;
    if (a20_) a20_->set_a20(value & 0x02);
    return;
  }
  keyboard_command(value);
}

void KeyboardController::keyboard_command(uint8_t byte) {
  constexpr uint8_t kAck = 0xFA;
  if (pending_keyboard_) {  // the argument of LEDs (EDh) or typematic rate (F3h)
    pending_keyboard_ = 0;
    send(kAck);
    return;
  }
  switch (byte) {
    case 0xED:
    case 0xF3:
      pending_keyboard_ = byte;
      send(kAck);
      break;
    case 0xEE: send(0xEE); break;  // echo
    case 0xF2:
      send(kAck);
      send(0xAB);
      send(0x83);
      break;  // identify: an MF2 keyboard
    case 0xFF:
      send(kAck);
      send(0xAA);
      break;  // reset and self test passed
    default: send(kAck); break;
  }
}

}  // namespace vpc
