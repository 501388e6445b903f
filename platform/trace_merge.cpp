/*
 * Every added event first closes the windows its time has passed, then is sent or held against the
 * window of its own kind. Held events leave through send_merged. All output passes through send,
 * which remembers the latest time sent.
 */
#include "platform/trace_merge.h"

#include <algorithm>
#include <vector>

namespace vpc {

void TraceMerge::send_merged(Kind& k) {
  if (k.merged == 0) return;
  TraceEvent e = std::move(k.last);
  e.fields.emplace_back("merged", k.merged);
  k.merged = 0;
  // Never before what already went out: the trace stays in time order.
  e.t = std::max(e.t, last_out_);
  send(e);
}

void TraceMerge::close_windows(Nanos t) {
  std::vector<Kind*> over;
  for (auto& [name, k] : kinds_)
    if (k.merged > 0 && t >= k.window_start + kWindow) over.push_back(&k);
  std::sort(over.begin(), over.end(), [](const Kind* a, const Kind* b) { return a->last.t < b->last.t; });
  for (Kind* k : over) send_merged(*k);
}

void TraceMerge::add(TraceEvent e) {
  close_windows(e.t);
  Kind& k = kinds_[e.event];
  // A window opens with an event, not on the whole second: one at 1.7 s opens 1.7 to 2.7.
  if (e.t >= k.window_start + kWindow) {
    k.window_start = e.t;
    k.passed = 0;
  }
  if (k.passed < kBurst) {
    ++k.passed;
    send(e);
    return;
  }
  ++k.merged;
  k.last = std::move(e);
}

void TraceMerge::flush() { close_windows(kNever); }

void TraceMerge::send(const TraceEvent& e) {
  last_out_ = std::max(last_out_, e.t);
  out_(e);
}

}  // namespace vpc
