// The record of one program run, made the current one for as long as the run lasts. A program
// can run many times in one process, and again inside itself through EXEC: the record that was
// current before comes back when the run ends, however it ends.
#pragma once

namespace pc {

template <class Record>
class CurrentRun {
 public:
  CurrentRun(Record*& slot, Record& run) : slot_(slot), previous_(slot) { slot_ = &run; }
  ~CurrentRun() { slot_ = previous_; }
  CurrentRun(const CurrentRun&) = delete;
  CurrentRun& operator=(const CurrentRun&) = delete;

 private:
  Record*& slot_;
  Record* previous_;
};

}  // namespace pc
