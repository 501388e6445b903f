// The machine's timed events on one clock. Each kind of event is named and has at most one time
// at which it next falls due; whoever owns it sets that time again when it has run. Events due
// at the same time run in the order they are named here, so the stop comes after anything else
// that falls on the stop time itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace vpc {

enum class Event : uint8_t {
  timer_irq,    // channel 0 of the interval timer raises IRQ 0
  retrace,      // a vertical retrace begins: a frame is complete
  key_release,  // a typed key held down comes up
  script_key,   // the next item of the key script
  sb16_block,   // the Sound Blaster's DSP ends a block of its transfer
  gus,          // the GUS's timers or a voice's end raise its interrupt
  cpu_slice,    // the end of the processor's current slice of instructions
  stop,         // the run's stop time
};
constexpr std::size_t kEventKinds = 8;

class Scheduler {
 public:
  using Handler = std::function<void(Nanos due)>;

  Scheduler() { due_.fill(kNever); }

  void on(Event e, Handler handler) { handlers_[index(e)] = std::move(handler); }
  void schedule(Event e, Nanos t) {
    due_[index(e)] = t;
    if (t <= next_) {
      next_ = t;
    } else {
      recompute();
    }
  }
  void cancel(Event e) { schedule(e, kNever); }
  Nanos when(Event e) const { return due_[index(e)]; }
  // The earliest time anything is due (kNever when nothing is).
  Nanos next() const { return next_; }

  // Runs the event due first if it is due at or before `now`, clearing its time first (its
  // handler schedules it again). Returns false when nothing is due yet.
  bool run_due(Nanos now) {
    if (next_ > now) return false;
    std::size_t first = 0;
    while (due_[first] != next_) ++first;
    const Nanos t = due_[first];
    due_[first] = kNever;
    recompute();
    if (handlers_[first]) handlers_[first](t);
    return true;
  }

 private:
  static std::size_t index(Event e) { return static_cast<std::size_t>(e); }
  void recompute() {
    next_ = kNever;
    for (Nanos t : due_) next_ = t < next_ ? t : next_;
  }

  std::array<Nanos, kEventKinds> due_;
  std::array<Handler, kEventKinds> handlers_;
  Nanos next_ = kNever;
};

}  // namespace vpc
