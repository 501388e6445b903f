#include "platform/bios/keyboard_bios.h"

#include "platform/bios/guest.h"
#include "platform/console/console.h"

namespace vpc {

KeyboardBios::KeyboardBios(Board& board, KeyboardController& kbc, Pic& pic, Scheduler& scheduler,
                           const std::vector<ScriptItem>& script)
    : board_(board), kbc_(kbc), pic_(pic), scheduler_(scheduler), script_(script) {
  scheduler_.on(Event::script_key, [this](Nanos) { next_script_key(); });
}

void KeyboardBios::start() {
  if (!script_.empty()) scheduler_.schedule(Event::script_key, 0);
}

void KeyboardBios::interrupt() {
  // One byte from the keyboard controller a time. The byte a key was typed with puts the key in
  // the buffer, or drops it when the buffer is full, as the BIOS does (with a beep, which the
  // front end may give); the modifiers keep their flags current for programs that look.
  const std::optional<Key> key = kbc_.meaning();
  const uint8_t code = kbc_.take();
  uint8_t& flags = board_.bda()[pc::bda::kKeyboardFlags];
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

void KeyboardBios::keyboard_sends(const std::vector<uint8_t>& codes, std::optional<Key> meaning) {
  kbc_.release_held();  // a key typed for text the front end had no scan codes for
  for (std::size_t i = 0; i < codes.size(); ++i)
    kbc_.send(codes[i], i + 1 == codes.size() ? meaning : std::nullopt);
}

std::size_t KeyboardBios::push_input(std::string_view bytes) {
  std::size_t typed = 0;
  for (unsigned char c : bytes) {
    if (!keys_.push(Key{c, 0})) break;
    ++typed;
  }
  return typed;
}

bool KeyboardBios::take_back_input(std::string_view bytes) {
  std::vector<Key> run;
  for (unsigned char c : bytes) run.push_back(Key{c, 0});
  return keys_.take_back(run);
}

bool KeyboardBios::key_waiting(uint16_t* word) {
  board_.step(cost::kBiosCall);
  board_.serve_interrupts();
  if (auto k = keys_.peek()) {
    if (word) *word = k->word();
    board_.key_checked(true);
    return true;
  }
  // Checked with the script used up and no one at the keyboard: a program that only checks (a
  // frame loop, a flashing prompt, a transition that a key cuts short) gets a grace period to
  // finish what it shows, then the headless run ends, unless it was told to run to a stop time.
  if (!script_pending() && !board_.someone_at_keyboard() && !board_.runs_to_stop_time() &&
      board_.now() >= script_done_at_ + kInputGrace)
    throw MachineHalt{Ended::input};
  board_.key_checked(false);
  return false;
}

Key KeyboardBios::read_key() {
  board_.step(cost::kBiosCall);
  while (keys_.empty()) {
    if (!board_.serve_interrupts()) board_.wait_idle();
  }
  const Key k = keys_.pop();
  if (script_blocked_) {
    script_blocked_ = false;
    next_script_key();
  }
  return k;
}

bool KeyboardBios::check_ctrl_c() {
  if (auto k = keys_.peek(); k && k->ascii == 0x03) {
    read_key();
    for (char c : std::string_view("^C\r\n")) board_.console().write(static_cast<uint8_t>(c));
    board_.call_vector(board_.host_vector(0x23));
    return true;
  }
  return false;
}

uint8_t KeyboardBios::dos_read_key() {
  board_.step(cost::kDosCall);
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

bool KeyboardBios::dos_key_waiting() {
  board_.step(cost::kDosCall);
  board_.serve_interrupts();
  if (pending_scan_) return true;
  if (check_ctrl_c()) return false;
  return key_waiting(nullptr);
}

void KeyboardBios::flush() {
  pending_scan_.reset();
  while (!keys_.empty()) read_key();
}

void KeyboardBios::next_script_key() {
  const Nanos now = board_.now();
  if (script_pos_ >= script_.size()) script_done_at_ = now;
  while (script_pos_ < script_.size()) {
    const ScriptItem& item = script_[script_pos_];
    if (item.is_wait) {
      ++script_pos_;
      if (item.wait > 0) {
        scheduler_.schedule(Event::script_key, now + item.wait);
        return;
      }
      continue;
    }
    if (keys_.keys().size() + kbc_.keys_in_flight() >= KeyBuffer::kCapacity) {
      script_blocked_ = true;  // it is typed as soon as a key is taken out
      return;
    }
    kbc_.type(item.key, now);
    ++script_pos_;
  }
  script_done_at_ = now;
}

}  // namespace vpc

namespace vpc::bios {

namespace {

using cpu::Registers;
using cpu::ServiceResult;

// INT 16h AH=00h/01h give extended keys as the old keyboard did: E0h prefixed characters as 0.
uint16_t old_style(uint16_t word) { return (word & 0xFF) == 0xE0 && (word >> 8) ? word & 0xFF00 : word; }

}  // namespace

ServiceResult keyboard_service(Board& m, Registers& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      if (m.keyboard().buffer().empty()) return ServiceResult::wait;
      r.set_ax(r.ah() == 0x00 ? old_style(m.keyboard().read_key().word()) : m.keyboard().read_key().word());
      break;
    case 0x01:
    case 0x11: {
      uint16_t word = 0;
      const bool waiting = m.keyboard().key_waiting(&word);
      r.set_zero(!waiting);
      if (waiting) r.set_ax(r.ah() == 0x01 ? old_style(word) : word);
      break;
    }
    case 0x02:
      m.step(cost::kBiosCall);
      r.set_al(m.bda()[pc::bda::kKeyboardFlags]);
      break;
    case 0x12: {
      m.step(cost::kBiosCall);
      // 96h: the enhanced keyboard's flags, with right Ctrl and Alt.
      const uint8_t flags2 = m.bda()[pc::bda::kKeyboardFlags2], flags3 = m.bda()[pc::bda::kKeyboardFlags3];
      r.set_al(m.bda()[pc::bda::kKeyboardFlags]);
      r.set_ah(static_cast<uint8_t>((flags2 & 0x73) | (flags3 & 0x0C) | (flags2 & 0x04) << 5));
      break;
    }
    case 0x05:  // a key put into the buffer as if typed: AL=1 when it is full
      m.step(cost::kBiosCall);
      r.set_al(m.keyboard().store_key(Key{r.cl(), r.ch()}) ? 0 : 1);
      break;
    default: m.step(cost::kBiosCall); break;
  }
  return ServiceResult::done;
}

}  // namespace vpc::bios
