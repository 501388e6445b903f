// What the machine played, as 16-bit stereo PCM: the machine's one mix of the speaker, the AdLib
// and the module kit's music, placed by virtual time. The mix hands it on as the run goes, and it
// is written as it comes, so a recording of any length takes the same small memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/output_file.h"
#include "platform/machine.h"

namespace host {

// The machine's mix written to a WAV file as the run goes. A recording past the 4 GB a RIFF file
// can describe becomes RF64 (a ds64 chunk in the place held for it by a JUNK chunk), as broadcast
// tools do; shorter ones stay plain WAV files that every player reads.
class WavRecorder : public vpc::SoundListener {
 public:
  static constexpr int kRate = vpc::kSoundRate;
  static constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;

  // `riff_limit`: the largest RIFF size written as plain WAV.
  explicit WavRecorder(uint64_t riff_limit = kRiffLimit);
  // Before the run: false when the file cannot be written (see error()).
  bool open(const std::string& path);
  void heard(int64_t /*first*/, const int16_t* stereo, std::size_t frames) override { samples(stereo, frames); }
  // After the run, when the mix has handed over all of it: the sizes filled in, the file put in
  // place.
  bool finish();
  const std::string& error() const { return file_.error(); }

 private:
  void samples(const int16_t* stereo, std::size_t frames);

  uint64_t riff_limit_;
  OutputFile file_;
  std::vector<uint8_t> bytes_;
};

}  // namespace host
