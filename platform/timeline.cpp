#include "platform/timeline.h"

#include <algorithm>
#include <utility>

#include "platform/program.h"

namespace vpc {

Timeline::Timeline(PicPair& pics, PortBus& ports, Speed speed, WallClock& wall, std::function<void()> deliver)
    : pics_(pics), ports_(ports), speed_(speed), wall_(wall), deliver_(std::move(deliver)) {
  sched_.on(Event::stop, [this](Nanos due) {
    if (power_off_requested_) throw MachineHalt{Ended::power_off};
    // The stop stays due: a machine run again after it stops again at once.
    sched_.schedule(Event::stop, due);
    now_ = due;
    throw MachineHalt{Ended::stop};
  });
}

void Timeline::process_events() {
  // What falls on the stop time itself still happens (--stop=140frames sees the 140th retrace):
  // the stop is the last event of its time.
  for (;;) {
    if (power_off_requested_) throw MachineHalt{Ended::power_off};
    if (!sched_.run_due(now_)) break;
  }
}

void Timeline::sync_wall(Nanos t) {
  if (speed_ == Speed::real || live_wait_) {
    pacer_.hold(wall_, t);
  } else {
    pacer_.release();
  }
}

void Timeline::advance_to(Nanos target) {
  while (now_ < target) {
    if (if_ && pics_.requested()) deliver_();
    now_ = std::min(target, std::max(now_, sched_.next()));
    if (now_ >= sched_.next()) process_events();
  }
}

void Timeline::advance_live(Nanos target) {
  live_wait_ = true;
  advance_to(target);
  live_wait_ = false;
}

void Timeline::busy_loop(long iterations) {
  step(0);
  if (iterations <= 0) return;
  advance_to(now_ + static_cast<Nanos>(iterations) * cost::kBusyIteration);
}

void Timeline::out(uint16_t port, uint8_t value) {
  step(cost::kPortAccess);
  ports_.write(port, value, now_);
}

uint8_t Timeline::in(uint16_t port) {
  step(cost::kPortAccess);
  const uint8_t v = ports_.read(port, now_);
  if (polled_again(Poll::port, static_cast<uint32_t>(port << 8 | v))) {
    PortDevice* device = ports_.owner(port);
    pass_failing_polls(Poll::port, device ? device->next_change(port, v, now_) : kNever);
  }
  return v;
}

uint8_t Timeline::poll_port(uint16_t port, uint8_t mask, uint8_t want) {
  PortDevice* device = ports_.owner(port);
  for (;;) {
    step(cost::kPortAccess);
    const uint8_t v = ports_.read(port, now_);
    if ((v & mask) == want) return v;
    pass_failing_polls(Poll::port, device ? device->next_match(port, mask, want, now_) : kNever);
  }
}

bool Timeline::polled_again(Poll what, uint32_t value) {
  const bool again = calls_ == last_poll_.call + 1 && last_poll_.what == what && last_poll_.value == value;
  last_poll_ = {calls_, what, value};
  return again;
}

void Timeline::pass_failing_key_checks(bool live) {
  live_wait_ = live;
  pass_failing_polls(Poll::key_check, live_wait_ ? sched_.when(Event::retrace) : kNever);
  live_wait_ = false;
}

void Timeline::pass_failing_polls(Poll what, Nanos change) {
  const Nanos target = std::min(change, sched_.next());
  if (what != Poll::port) {
    // A BIOS variable or the keyboard: only an event changes them, and the wait serves the
    // interrupts that fall due on the way.
    advance_to(target);
    return;
  }
  // Port reads one port access apart from now on. The interrupt that is due runs at the next
  // read, before any time is passed over; otherwise time moves to the last read before
  // `target`, so that the next read is the first at or after it.
  if (interrupt_deliverable() || target <= now_) return;
  if (target == kNever) {
    advance_to(sched_.next());
    return;
  }
  if (target > now_ + cost::kPortAccess) {
    const Nanos skip = (target - now_ + cost::kPortAccess - 1) / cost::kPortAccess - 1;
    now_ += skip * cost::kPortAccess;
  }
}

}  // namespace vpc
