// The keyboard as the BIOS and DOS serve it: the BIOS's keyboard interrupt that buffers the keys
// the controller hands it, INT 16h, the DOS key functions and the keys a person or a script types.
#include "platform/bios/bda.h"
#include "platform/machine.h"

namespace vpc {

void Machine::bios_keyboard_handler(void* machine) { static_cast<Machine*>(machine)->bios_keyboard(); }

void Machine::bios_keyboard() {
  // One byte from the keyboard controller a time. The byte a key was typed with puts the key in
  // the buffer, or drops it when the buffer is full, as the BIOS does (with a beep, which the
  // front end may give); the modifiers keep their flags current for programs that look.
  const std::optional<Key> key = kbc_.meaning();
  const uint8_t code = kbc_.take();
  uint8_t& flags = bda_[pc::bda::kKeyboardFlags];
  const auto modifier = [&](uint8_t make, uint8_t bit) {
    if (code == make) flags |= bit;
    if (code == (make | 0x80)) flags &= static_cast<uint8_t>(~bit);
  };
  modifier(0x36, pc::bda::kRightShift);
  modifier(0x2A, pc::bda::kLeftShift);
  modifier(0x1D, pc::bda::kCtrl);
  modifier(0x38, pc::bda::kAlt);
  if (key && !keys_.push(*key)) ++keys_dropped_;
  pic_.end_of_interrupt();
}

bool Machine::serve_interrupts_for_bios() {
  if (pic_.pending() < 0) return false;
  const bool saved = if_;
  // Called from a DOS program's service call, the interrupts are taken here, through its
  // vectors, as the processor stands still at its INT; left to the processor they would wait
  // for the call to end, and the call for them.
  const bool guest = guest_active_;
  guest_active_ = false;
  if_ = true;
  deliver_interrupts();
  if_ = saved;
  guest_active_ = guest;
  return true;
}

void Machine::type_key(Key k) { kbc_.type(k, now_); }

void Machine::keyboard_sends(const std::vector<uint8_t>& codes, std::optional<Key> meaning) {
  kbc_.release_held();  // a key typed for text the front end had no scan codes for
  for (std::size_t i = 0; i < codes.size(); ++i)
    kbc_.send(codes[i], i + 1 == codes.size() ? meaning : std::nullopt);
}

std::size_t Machine::push_input(std::string_view bytes) {
  std::size_t typed = 0;
  for (unsigned char c : bytes) {
    if (!keys_.push(Key{c, 0})) break;
    ++typed;
  }
  return typed;
}

bool Machine::take_back_input(std::string_view bytes) {
  std::vector<Key> run;
  for (unsigned char c : bytes) run.push_back(Key{c, 0});
  return keys_.take_back(run);
}

bool Machine::key_waiting(uint16_t* word) {
  step(cost::kBiosCall);
  serve_interrupts_for_bios();
  if (auto k = keys_.peek()) {
    if (word) *word = k->word();
    last_poll_.call = ~0ull;
    return true;
  }
  // Checked with the script used up and no one at the keyboard: a program that only checks (a
  // frame loop, a flashing prompt, a transition that a key cuts short) gets a grace period to
  // finish what it shows, then the headless run ends, unless it was told to run to a stop time.
  if (!script_pending() && !script_blocked_ && !(config_.frontend && config_.frontend->live_input()) &&
      config_.stop_at == kNever && now_ >= script_done_at_ + kInputGrace)
    throw MachineHalt{Ended::input};
  if (polled_again(Poll::key_check, 0)) {
    // With someone at the keyboard, the wait goes a frame at a time so the host is heard.
    live_wait_ = !script_pending() && !script_blocked_ && config_.frontend && config_.frontend->live_input();
    pass_failing_polls(Poll::key_check, live_wait_ ? sched_.when(Event::retrace) : kNever);
    live_wait_ = false;
  }
  return false;
}

Key Machine::read_key() {
  step(cost::kBiosCall);
  while (keys_.empty()) {
    if (!serve_interrupts_for_bios()) wait_idle();
  }
  const Key k = keys_.pop();
  if (script_blocked_) {
    script_blocked_ = false;
    next_script_key();
  }
  return k;
}

bool Machine::check_ctrl_c() {
  if (auto k = keys_.peek(); k && k->ascii == 0x03) {
    read_key();
    for (char c : std::string_view("^C\r\n")) console_.write(static_cast<uint8_t>(c));
    call_vector(vectors_[0x23]);
    return true;
  }
  return false;
}

uint8_t Machine::dos_read_key() {
  step(cost::kDosCall);
  if (pending_scan_) {
    const uint8_t s = *pending_scan_;
    pending_scan_.reset();
    return s;
  }
  const Key k = read_key();
  if (k.ascii == 0 || (k.ascii == 0xE0 && k.scan != 0)) {
    pending_scan_ = k.scan;
    return 0;
  }
  return k.ascii;
}

bool Machine::dos_key_waiting() {
  step(cost::kDosCall);
  serve_interrupts_for_bios();
  if (pending_scan_) return true;
  if (check_ctrl_c()) return false;
  return key_waiting(nullptr);
}

}  // namespace vpc
