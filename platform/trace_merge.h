// Keeps a run's trace to a size a person can read, whatever a program does: of each kind of
// event, the first kBurst of any second of virtual time go out as they come; the rest of that
// second are counted and go out as one event of that kind when the second is over, with the
// fields of the last of them and "merged" (how many it stands for). A speaker toggled in a
// loop, a vector set or a file created over and over give at most kBurst + 1 lines a second.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/program.h"

namespace vpc {

class TraceMerge {
 public:
  static constexpr int kBurst = 32;
  static constexpr Nanos kWindow = kSecond;

  explicit TraceMerge(std::function<void(const TraceEvent&)> out) : out_(std::move(out)) {}
  void add(TraceEvent e);
  // What is still held goes out (the end of a run).
  void flush();

 private:
  struct Kind {
    Nanos window_start = 0;
    int passed = 0;
    int64_t merged = 0;
    TraceEvent last;
  };
  // Sends the held events of every window over by time t, oldest first.
  void close_windows(Nanos t);
  void send_merged(Kind& k);
  void send(const TraceEvent& e);

  std::function<void(const TraceEvent&)> out_;
  std::map<std::string, Kind> kinds_;
  Nanos last_out_ = 0;
};

}  // namespace vpc
