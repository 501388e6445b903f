// The keyboard controller (an 8042 as on the AT) at ports 60h (data) and 64h (status and
// commands), with the keyboard behind it. The keyboard sends scan codes of set 1 (as the
// controller translates them): a make code when a key goes down, the same with bit 7 set when it
// comes up. Each byte in the output buffer raises IRQ 1; the next one moves up once the last was
// read and its interrupt has ended, so a handler that reads port 60h twice sees the same byte.
// A typed key is held down as long as a person's key press lasts: its make code is sent when it
// is typed, its break code a press later or when the next key is typed, whichever comes first.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/devices/extended_memory.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pic.h"
#include "platform/scheduler.h"

namespace vpc {

class KeyboardController : public PortDevice {
 public:
  static constexpr uint16_t kDataPort = 0x60;
  static constexpr uint16_t kStatusPort = 0x64;
  static constexpr int kIrq = 1;  // the line the machine connects it to
  // How long a typed key stays down. A program that reads port 60h once a timer tick (55 ms)
  // sees the make code at least once; a fast typist's keys are down about this long.
  static constexpr Nanos kKeyPress = 100'000'000;

  explicit KeyboardController(InterruptLine& irq) : irq_(irq) {}
  // Takes its ports and the event on which a held key comes up.
  void attach(PortBus& bus, Scheduler& scheduler);
  // The gate its output port drives (command D1h), besides the fast gate of port 92h.
  void connect_a20(ExtendedMemory* gate) { a20_ = gate; }
  uint8_t read_port(uint16_t port, Nanos t) override;
  void write_port(uint16_t port, uint8_t value, Nanos t) override;

  // The keyboard sends a byte. A byte of a typed key carries what it means to the BIOS, so that
  // the BIOS's keyboard interrupt buffers exactly the key the person typed.
  void send(uint8_t byte, std::optional<Key> meaning = std::nullopt);
  // A person types a key at time t: a key still held comes up first, then the new key goes
  // down (the modifier first, as its BIOS code says); it comes up a key press later.
  void type(Key key, Nanos t);
  // A key still held comes up now: its break code (and then its modifier's) is sent.
  void release_held();
  // What the byte last put in the output buffer means to the BIOS, if it is the byte of a key.
  std::optional<Key> meaning() const { return output_meaning_; }
  // Keys typed whose byte has not yet been taken from the output buffer.
  std::size_t keys_in_flight() const;
  // Moves the next byte into the output buffer if there is room and no keyboard interrupt is
  // in service; called when that interrupt ends.
  void refill();
  // The byte in the output buffer, taken as a read of port 60h would (the BIOS's own handler).
  bool output_full() const { return output_full_; }
  uint8_t take();
  std::size_t queued() const { return queue_.size() + (output_full_ ? 1 : 0); }

 private:
  ExtendedMemory* a20_ = nullptr;
  void put_output(uint8_t byte, std::optional<Key> meaning = std::nullopt);
  void keyboard_command(uint8_t byte);

  InterruptLine& irq_;
  Scheduler* scheduler_ = nullptr;
  struct Sent {
    uint8_t byte;
    std::optional<Key> meaning;
  };
  std::deque<Sent> queue_;     // sent by the keyboard, not yet in the output buffer
  std::vector<uint8_t> held_;  // the codes that end the keystroke of the key held down
  uint8_t output_ = 0;
  std::optional<Key> output_meaning_;
  bool output_full_ = false;
  uint8_t command_byte_ = 0x45;   // IRQ 1 on, system flag, translation to set 1
  uint8_t pending_command_ = 0;   // controller command waiting for its data byte
  uint8_t pending_keyboard_ = 0;  // keyboard command waiting for its argument
  bool last_write_command_ = false;
};

}  // namespace vpc
