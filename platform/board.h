// The machine as the BIOS and the console reach it from below: its time, its memory, the chips
// on its bus and the few acts that only the whole machine can do (serve an interrupt, wait for
// something to happen). The machine (platform/machine.h) implements it and composes the parts;
// the parts depend on this and never on the machine.
#pragma once

#include <cstdint>

#include "platform/bios/bda.h"
#include "platform/clock.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace vpc {

class AnsiConsole;
class ExtendedMemory;
class KeyboardBios;
class Pit;
class SpeakerGate;
class Vga;

class Board {
 public:
  // ---- time ----
  virtual Nanos now() const = 0;
  virtual void step(Nanos cost) = 0;          // a call of the platform costing this much
  virtual void advance_to(Nanos target) = 0;  // time passes, interrupts served at their time
  // Nothing to do until the next event (a key of the script, an interrupt, a frame); the run ends
  // "input" when nothing can come any more.
  virtual void wait_idle() = 0;
  // The BIOS tick count, read by a program that polls it: a read that cannot differ from the
  // last passes over the time until it can.
  virtual uint32_t tick_count_polled() = 0;
  // A check for a key was made: one that finds none again, with nothing changed, passes over the
  // time until something can (a frame at a time while someone is at the keyboard).
  virtual void key_checked(bool found) = 0;
  // Whether a person at the keyboard can still type, and whether the run goes on to a stop time.
  virtual bool someone_at_keyboard() const = 0;
  virtual bool runs_to_stop_time() const = 0;

  // ---- memory: 1 MB, linear, the BIOS data area at 400h ----
  virtual uint8_t* memory() = 0;
  virtual const uint8_t* memory() const = 0;
  uint8_t* bda() { return memory() + 0x400; }
  const uint8_t* bda() const { return memory() + 0x400; }
  uint16_t bda_word(uint16_t offset) const {
    return static_cast<uint16_t>(bda()[offset] | bda()[offset + 1] << 8);
  }
  void set_bda_word(uint16_t offset, uint16_t v) {
    bda()[offset] = v & 0xFF;
    bda()[offset + 1] = v >> 8;
  }
  uint32_t bda_dword(uint16_t offset) const {
    return static_cast<uint32_t>(bda_word(offset) | bda_word(static_cast<uint16_t>(offset + 2)) << 16);
  }
  void set_bda_dword(uint16_t offset, uint32_t v) {
    set_bda_word(offset, static_cast<uint16_t>(v & 0xFFFF));
    set_bda_word(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(v >> 16));
  }
  int cursor_row() const { return bda()[pc::bda::kCursorRow]; }
  int cursor_column() const { return bda()[pc::bda::kCursorColumn]; }
  int text_rows() const { return bda()[pc::bda::kRows] + 1; }

  // ---- the chips and services on the board ----
  virtual Vga& vga() = 0;
  virtual const Vga& vga() const = 0;
  virtual Pit& pit() = 0;
  virtual SpeakerGate& speaker_gate() = 0;
  virtual AnsiConsole& console() = 0;
  virtual KeyboardBios& keyboard() = 0;
  virtual const KeyboardBios& keyboard() const = 0;
  virtual ExtendedMemory& extended_memory() = 0;  // above 1 MB, with the A20 gate

  // ---- interrupts ----
  // Serves the interrupts the controller would pass now, even with the flag off, as the BIOS's
  // keyboard services do; false when none was waiting.
  virtual bool serve_interrupts() = 0;
  virtual void call_vector(const pc::Vector& v) = 0;
  virtual pc::Vector vector(uint8_t n) const = 0;              // as a program finds it
  virtual const pc::Vector& host_vector(uint8_t n) const = 0;  // the machine's own handler

  // ---- the run ----
  virtual void trace(TraceEvent e) = 0;
  // A program called a ROM vector with no service behind it: traced once a vector and function.
  virtual void report_unknown_service(uint8_t vector, uint8_t function) = 0;
  // Rows of character/attribute pairs about to leave the top of an 80-column screen.
  virtual void scrolled_off(const uint8_t* cells, int rows) = 0;

 protected:
  ~Board() = default;
};

// The board the calling program runs on.
Board& current_board();

}  // namespace vpc
