// The machine's virtual time as programs spend it: each platform call costs its time, the events
// fall due on the way, raised interrupts are served between calls, and reads that poll for
// something that cannot have changed yet pass over the time until it can. Real speed holds it to
// the wall clock a frame at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/devices/pic_pair.h"
#include "platform/devices/port_bus.h"
#include "platform/scheduler.h"

namespace vpc {

enum class Speed { real, max };

class Timeline {
 public:
  // `deliver` serves the interrupts the controller passes; it is called between platform calls
  // whenever a line is raised and unmasked with the interrupt flag on.
  Timeline(PicPair& pics, PortBus& ports, Speed speed, WallClock& wall, std::function<void()> deliver);
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  Nanos now() const { return now_; }
  Scheduler& scheduler() { return sched_; }
  const Scheduler& scheduler() const { return sched_; }
  Nanos next_event() const { return sched_.next(); }

  void step(Nanos cost) {  // a platform call costing this much
    ++calls_;
    if (if_ && pics_.requested()) deliver_();
    now_ += cost;
    if (now_ >= sched_.next()) process_events();
  }
  void advance_to(Nanos target);  // let time pass, interrupts served at their time
  // As advance_to, while a person at the keyboard may type: real speed is held meanwhile.
  void advance_live(Nanos target);
  void busy_loop(long iterations);
  // The guest did this much work since it last reached the machine: more than a polling loop's
  // few instructions, so that its next read is no longer "the same read again".
  void guest_worked(uint64_t instructions) {
    if (instructions > 32) ++calls_;
  }

  // The processor's interrupt flag as the platform calls see it.
  bool interrupts_enabled() const { return if_; }
  void set_interrupts(bool on) { if_ = on; }
  void cli() {
    step(0);
    if_ = false;
  }
  void sti() {
    step(0);
    if_ = true;
  }

  bool power_off_requested() const { return power_off_requested_; }
  void request_power_off() {
    power_off_requested_ = true;
    sched_.schedule(Event::stop, now_);
  }

  // The port bus as programs reach it: each access costs a bus cycle.
  void out(uint16_t port, uint8_t value);
  uint8_t in(uint16_t port);
  uint8_t poll_port(uint16_t port, uint8_t mask, uint8_t want);

  // Passing over polls that cannot succeed. A poll is the same read as the platform call just
  // before it, giving the same value; until something changes, reading again gains nothing.
  enum class Poll : uint8_t { port, tick_count, key_check };
  bool polled_again(Poll what, uint32_t value);
  // Lets the failing polls go by up to `change` (when what is polled can next differ) or the next
  // event, whichever comes first; never past an interrupt that is due and can be taken.
  void pass_failing_polls(Poll what, Nanos change);
  // A key check that finds none again: with someone at the keyboard (`live`) the wait goes a
  // frame at a time so the host is heard.
  void pass_failing_key_checks(bool live);
  void forget_poll() { last_poll_.call = ~0ull; }  // what was polled has been found

  // A frame ends at virtual time t: real speed (or a wait for a person) holds it to the wall.
  void sync_wall(Nanos t);

 private:
  bool interrupt_deliverable() const { return if_ && pics_.pending() >= 0; }
  void process_events();

  PicPair& pics_;
  PortBus& ports_;
  const Speed speed_;
  WallClock& wall_;
  std::function<void()> deliver_;
  Nanos now_ = 0;
  Scheduler sched_;
  uint64_t calls_ = 0;
  struct LastPoll {
    uint64_t call = ~0ull;
    Poll what = Poll::port;
    uint32_t value = 0;
  } last_poll_;
  bool if_ = true;
  bool power_off_requested_ = false;
  bool live_wait_ = false;
  WallPacer pacer_;
};

// The timeline of the machine the calling program runs on.
Timeline& current_timeline();

}  // namespace vpc
