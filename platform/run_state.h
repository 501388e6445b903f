// What a program keeps while it runs, held by the machine that runs it. Every process the machine
// runs (the first program, and each one EXEC starts, so a program run again inside itself has
// records of its own) has a RunState: one record of each type, made on first use and destroyed
// when the process ends, however it ends. The machine has one more for the parts of the platform
// that outlive the program that started them (the module kit's player), destroyed with the
// machine. An interrupt handler runs in whatever process is running when the interrupt comes, so
// a handler reaches its program's records through the context of its vector, not through these.
#pragma once

#include <memory>
#include <vector>

namespace vpc {

class RunState {
 public:
  RunState() = default;
  RunState(RunState&& other) noexcept : records_(std::move(other.records_)) { other.records_.clear(); }
  RunState& operator=(RunState&&) = delete;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState() { clear(); }

  // The record of type T, value-initialised on first use.
  template <class T>
  T& get() {
    if (T* found = find<T>()) return *found;
    auto made = std::make_unique<T>();
    records_.push_back({key<T>(), made.get(), [](void* p) { delete static_cast<T*>(p); }});
    return *made.release();
  }

  // The record of type T, or null when there is none yet.
  template <class T>
  T* find() const {
    for (const Record& r : records_)
      if (r.type == key<T>()) return static_cast<T*>(r.object);
    return nullptr;
  }

  // From now on the record of type T is `outside`, which the caller keeps alive for as long as
  // this state lasts: a test that looks at it after the run. A record made before is destroyed.
  template <class T>
  T& use(T& outside) {
    for (Record& r : records_) {
      if (r.type != key<T>()) continue;
      if (r.destroy) r.destroy(r.object);
      r.object = &outside;
      r.destroy = nullptr;
      return outside;
    }
    records_.push_back({key<T>(), &outside, nullptr});
    return outside;
  }

  // Destroys the records, the newest first.
  void clear() {
    while (!records_.empty()) {
      Record r = records_.back();
      records_.pop_back();
      if (r.destroy) r.destroy(r.object);
    }
  }

 private:
  struct Record {
    const void* type;
    void* object;
    void (*destroy)(void*);  // null for a record the state does not own
  };
  template <class T>
  static const void* key() {
    static const char tag = 0;
    return &tag;
  }
  std::vector<Record> records_;
};

// The records of the process running on the calling thread's machine (the machine's own when no
// process runs), and the machine's own.
RunState& current_run_state();
RunState& current_machine_state();

}  // namespace vpc

namespace pc {

// The running program's record of type T: made on first use, gone when the program ends.
template <class T>
T& run_state() {
  return vpc::current_run_state().get<T>();
}

// Makes `outside` the running program's record of type T until the program ends.
template <class T>
T& use_run_state(T& outside) {
  return vpc::current_run_state().use(outside);
}

}  // namespace pc
