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

namespace {

constexpr uint8_t kPausePrefix = 0xE1;  // Pause sends E1 1D 45, E1 9D C5
constexpr uint8_t kNumLockMake = 0x45;
constexpr uint8_t kSuspended = 0x08;  // flags 2 (18h): the machine is held by Pause

bool modifier_code(uint8_t code) {
  switch (code & 0x7F) {
    case 0x1D:
    case 0x2A:
    case 0x36:
    case 0x38:
    case 0x3A:
    case 0x45:
    case 0x46: return true;
    default: return false;
  }
}

}  // namespace

void KeyboardBios::interrupt() {
  // One byte from the keyboard controller a time. The byte a key was typed with puts the key in
  // the buffer, or drops it when the buffer is full, as the BIOS does (with a beep, which the
  // front end may give); the modifiers keep their flags current for programs that look.
  if (served_by_polling_ && !kbc_.output_full()) {
    // The request of a byte the pause already took: nothing is left to read.
    served_by_polling_ = false;
    pic_.end_of_interrupt();
    return;
  }
  served_by_polling_ = false;
  const std::optional<Key> key = kbc_.meaning();
  const uint8_t code = kbc_.take();
  uint8_t& flags = board_.bda()[pc::bda::kKeyboardFlags];
  if (code == kPausePrefix) {
    pause_bytes_ = 2;
  } else if (pause_bytes_ > 0) {
    // The two bytes after E1 are Pause's own, not Ctrl's.
    if (--pause_bytes_ == 0 && code == kNumLockMake && !paused_) pause_requested_ = true;
  } else if (paused_ && code < 0x80 && code != 0xE0 && !modifier_code(code)) {
    paused_ = false;  // the key that ends the pause is not a key for the buffer
  } else {
    const auto modifier = [&](uint8_t make, uint8_t bit) {
      if (code == make) flags |= bit;
      if (code == (make | 0x80)) flags &= static_cast<uint8_t>(~bit);
    };
    modifier(0x36, pc::bda::kRightShift);
    modifier(0x2A, pc::bda::kLeftShift);
    modifier(0x1D, pc::bda::kCtrl);
    modifier(0x38, pc::bda::kAlt);
    if (code == kNumLockMake && (flags & pc::bda::kCtrl) && !paused_) {
      pause_requested_ = true;  // Ctrl+NumLock is Pause on a keyboard without the key
    } else if (key && !paused_ && !keys_.push(*key)) {
      ++keys_dropped_;
    }
  }
  pic_.end_of_interrupt();
  if (pause_requested_) hold_for_pause();
}

void KeyboardBios::hold_for_pause() {
  // The keyboard interrupt holds the machine until the next key: the program does not go on,
  // the interrupts are served. The keyboard's own bytes are taken here when the processor
  // cannot take them (a DOS program is the one paused).
  pause_requested_ = false;
  paused_ = true;
  uint8_t& flags2 = board_.bda()[pc::bda::kKeyboardFlags2];
  flags2 |= kSuspended;
  while (paused_) {
    board_.serve_interrupts();
    if (!paused_) break;
    if (kbc_.output_full()) {
      interrupt();
      served_by_polling_ = true;
      continue;
    }
    board_.wait_idle();
  }
  flags2 &= static_cast<uint8_t>(~kSuspended);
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
  auto k = keys_.peek();
  if (k && k->ascii == 0x13) {
    // Ctrl+S: the output stops until the next key, which is taken; a Ctrl+C then breaks.
    read_key();
    if (read_key().ascii != 0x03) return false;
  } else if (!k || k->ascii != 0x03) {
    return false;
  } else {
    read_key();
  }
  for (char c : std::string_view("^C\r\n")) board_.console().write(static_cast<uint8_t>(c));
  board_.call_vector(board_.host_vector(0x23));
  return true;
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
