/*
 * Drives the module kit from a small DOS program on a virtual machine and turns the run into
 * numbers a test can check. run_plan starts the machine with kit_program as KIT.EXE. That program
 * follows the plan from modinit to modstop and notes statuses, virtual times and BIOS ticks in
 * Seen, while trace events and, on request, the mixed sound are gathered beside it. rms and
 * volumes_seen then reduce the recording and the trace.
 */
#include "kit_fixture.h"

#include <cmath>

#include "platform/modkit.h"
#include "tools/modcompose/compose.h"

namespace kit_test {

namespace {

uint32_t ticks() { return static_cast<uint32_t>(pc::bios_data_word(pc::bda::kTickCount) | pc::bios_data_word(pc::bda::kTickCountHigh) << 16); }

int kit_program(const Plan& plan, Seen& seen) {
  if (plan.shrink_memory) pc::dos_resize_memory(0x1000);
  modkit::modinit();
  int vol = plan.start_volume;
  modkit::modvolume(vol, vol, vol, vol);
  modkit::modsetup(plan.name.c_str(), plan.mode, 0, 10000, 7, &seen.status);
  // The kit's status becomes the program's exit status. A failed start skips modstop too, and the
  // later fields of Seen keep their defaults.
  if (seen.status != 0) return seen.status;
  seen.started = vpc::current_machine().now();
  seen.divisor_playing = vpc::current_machine().pit().channel[0].divisor;
  if (plan.second_setup) modkit::modsetup(plan.name.c_str(), plan.mode, 0, 10000, 7, &seen.second_status);
  if (plan.while_playing) plan.while_playing();
  if (plan.play_ms > 0) {
    pc::busy_loop(plan.play_ms * 1000);
  } else {
    while (!pc::dos_key_waiting()) pc::delay_ms(100);
  }
  seen.ticks_fade_start = ticks();
  if (plan.fade) {
    vol = 255;
    while (vol > 1) {
      pc::delay_ms(1);
      // 255 falls by 8 to 7 in 31 steps, and the 32nd would give -1, so it is held at 0 and ends
      // the loop.
      vol = vol - 8 < 0 ? 0 : vol - 8;
      modkit::modvolume(vol, vol, vol, vol);
    }
  }
  seen.ticks_fade_end = seen.ticks_before_stop = ticks();
  modkit::modstop();
  seen.ticks_after_stop = ticks();
  seen.stopped = vpc::current_machine().now();
  if (plan.after_stop_ms > 0) pc::busy_loop(plan.after_stop_ms * 1000);
  return 0;
}

}  // namespace

Outcome run_plan(const Plan& plan, const std::string& dir, std::string_view keys, bool record, vpc::Nanos stop_at) {
  Outcome out;
  if (record) out.wav = std::make_unique<Recording>();
  auto* trace = &out.trace;
  vpc::SoundListener* wav = out.wav.get();
  // The program writes into out.seen by reference, so what it noted survives even when stop_at
  // cuts the run short.
  out.run = vpc::testing::run_program({{"KIT.EXE", [&plan, &seen = out.seen](std::string_view) { return kit_program(plan, seen); }}}, "KIT.EXE", keys, dir, stop_at, "",
                                      [trace, wav](vpc::MachineConfig& c) {
                                        c.trace = [trace](const vpc::TraceEvent& e) { trace->push_back(e); };
                                        if (wav) c.listeners = {wav};
                                      });
  return out;
}

std::string tone_mod(int positions, uint8_t restart) {
  modcompose::Module m = modcompose::test_tone(positions);
  m.restart = restart;
  return modcompose::write_mod(m);
}

std::string exit_mod() { return modcompose::write_mod(modcompose::exit_tune()); }

double rms(const std::vector<int16_t>& stereo, vpc::Nanos from, vpc::Nanos to) {
  const auto frame = [](vpc::Nanos t) { return static_cast<std::size_t>(t * vpc::kSoundRate / vpc::kSecond); };
  double sum = 0;
  std::size_t n = 0;
  // Runs over single samples, two to a frame, so both channels share one mean. A range past the
  // recording's end is cut there, and an empty one gives 0.
  for (std::size_t i = frame(from) * 2; i < frame(to) * 2 && i < stereo.size(); ++i, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

std::vector<int> volumes_seen(const std::vector<vpc::TraceEvent>& trace) {
  std::vector<int> v;
  for (const auto& e : trace) {
    if (e.event != "modvolume") continue;
    v.push_back(static_cast<int>(std::get<int64_t>(e.fields.at(0).second)));
  }
  return v;
}

}  // namespace kit_test
