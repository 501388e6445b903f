// The keyboard as the BIOS and DOS serve it: the BIOS's keyboard interrupt that buffers the keys
// the controller hands it, the buffer itself, the reads and checks of INT 16h and of DOS, and the
// key script that types into the keyboard at chosen virtual times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/board.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/pic.h"
#include "platform/key_script.h"
#include "platform/scheduler.h"

namespace vpc {

// The BIOS keyboard buffer: 15 keys, each its scan code and character code.
class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;
  bool full() const { return keys_.size() >= kCapacity; }
  bool empty() const { return keys_.empty(); }
  bool push(Key k) {
    if (full()) return false;
    keys_.push_back(k);
    return true;
  }
  std::optional<Key> peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  Key pop() {
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  const std::deque<Key>& keys() const { return keys_; }
  // Removes the first place where `run` lies in the buffer, key after key; false when it is not there.
  bool take_back(const std::vector<Key>& run) {
    if (run.empty()) return false;
    const auto at = std::search(keys_.begin(), keys_.end(), run.begin(), run.end());
    if (at == keys_.end()) return false;
    keys_.erase(at, at + static_cast<std::ptrdiff_t>(run.size()));
    return true;
  }

 private:
  std::deque<Key> keys_;
};

class KeyboardBios {
 public:
  // A check with the script used up and no one at the keyboard ends a headless run this long
  // after the script's last item, unless the run goes to a stop time.
  static constexpr Nanos kInputGrace = 5 * kSecond;

  KeyboardBios(Board& board, KeyboardController& kbc, Pic& pic, Scheduler& scheduler,
               const std::vector<ScriptItem>& script);
  // Starts the script at power-on.
  void start();

  // INT 09h: one byte from the keyboard controller. Pause (or Ctrl+NumLock) holds the machine
  // inside it until the next key, which is not buffered.
  void interrupt();
  bool paused() const { return paused_; }

  // A person typing a key: it goes down now and comes up a key press later (or when the next key
  // is typed), and the BIOS buffers the key, or drops it when the buffer is full.
  void type_key(Key k) { kbc_.type(k, board_.now()); }
  // A front end that sees keys go down and come up sends their scan codes as they do; `meaning`
  // is what the BIOS buffers when it takes the last of them.
  void keyboard_sends(const std::vector<uint8_t>& codes, std::optional<Key> meaning);

  const KeyBuffer& buffer() const { return keys_; }
  uint64_t keys_dropped() const { return keys_dropped_; }
  // INT 16h AH=05h: a key put straight into the buffer; false when it is full.
  bool store_key(Key k) { return keys_.push(k); }
  // A console report typed into the keyboard input; as much of it as the buffer had room for.
  std::size_t push_input(std::string_view bytes);
  // Takes a report typed by push_input back out of the buffer, wherever it is; false when it is
  // no longer there (it was read).
  bool take_back_input(std::string_view bytes);

  bool key_waiting(uint16_t* word);  // INT 16h AH=01h, with the idle rules
  Key read_key();                    // INT 16h AH=00h, blocking
  uint8_t dos_read_key();            // INT 21h AH=07h
  bool dos_key_waiting();            // INT 21h AH=0Bh
  bool dos_key_pending() const { return pending_scan_.has_value() || !keys_.empty(); }
  // DOS's Ctrl+C check at console input and output: a Ctrl+C first in the keyboard input is taken,
  // shown as ^C and INT 23h called (which ends the program unless it hooked it); true when it was.
  // A Ctrl+S first stops the output until the next key, which is taken (a Ctrl+C then breaks).
  bool check_ctrl_c();
  void flush();  // every key typed so far is dropped, as DOS's flush does

  // Whether the script (or a key typed and not yet through the controller) can still bring a key.
  bool script_pending() const {
    return script_pos_ < script_.size() || scheduler_.when(Event::script_key) != kNever ||
           kbc_.keys_in_flight() != 0 || script_blocked_;
  }

 private:
  void next_script_key();
  void hold_for_pause();

  Board& board_;
  KeyboardController& kbc_;
  Pic& pic_;
  Scheduler& scheduler_;
  const std::vector<ScriptItem>& script_;
  KeyBuffer keys_;
  uint64_t keys_dropped_ = 0;
  std::optional<uint8_t> pending_scan_;  // the second half of an extended key, for AH=07h
  std::size_t script_pos_ = 0;
  Nanos script_done_at_ = 0;     // when the last item of the script was done
  bool script_blocked_ = false;  // the buffer was full: the next key is typed when one is read
  int pause_bytes_ = 0;          // bytes of Pause still to come after its E1
  bool pause_requested_ = false;
  bool paused_ = false;
  bool served_by_polling_ = false;  // the pause took a byte whose request is still to come
};

}  // namespace vpc
