#include "platform/devices/opl_synth.h"

#include <algorithm>
#include <vector>

#ifdef ARTPACK_HAVE_ADPLUG
#include <adplug/nemuopl.h>

#include <new>

#include "platform/shared_library.h"
#endif

namespace vpc {

#ifdef ARTPACK_HAVE_ADPLUG

namespace {

// The emulator's library is opened when a machine first makes a chip that sounds: most runs
// hear none, and loaded with every run it was a good part of the start of one. Its class is
// reached through its members' own symbols, called as the C++ ABI calls them (the object first).
struct EmulatorLibrary {
  void (*construct)(CNemuopl*, int) = nullptr;
  void (*destroy)(CNemuopl*) = nullptr;
  void (*init)(CNemuopl*) = nullptr;
  void (*write)(CNemuopl*, int, int) = nullptr;
  void (*update)(CNemuopl*, short*, int) = nullptr;
  bool ok() const { return construct && destroy && init && write && update; }
};

template <typename F>
void find(void* library, F& f, const char* name) {
  f = library_entry<F>(library, name);
}

const EmulatorLibrary& emulator_library() {
  static const EmulatorLibrary library = [] {
    EmulatorLibrary l;
    void* const h = open_library({"libadplug-2.3.3.so.0", "libadplug.so"});
    if (!h) return l;
    find(h, l.construct, "_ZN8CNemuoplC1Ei");
    find(h, l.destroy, "_ZN8CNemuoplD1Ev");
    find(h, l.init, "_ZN8CNemuopl4initEv");
    find(h, l.write, "_ZN8CNemuopl5writeEii");
    find(h, l.update, "_ZN8CNemuopl6updateEPsi");
    return l;
  }();
  return library;
}

}  // namespace

// The die-level emulator of the OPL3: bit-exact to the chip. An OPL2 program never sets the OPL3
// mode bit (105h), so the chip stays in its compatible mode for it. Without its library the chip
// is silent.
struct OplSynth::Chip {
  explicit Chip(int rate) : library(emulator_library()) {
    if (!library.ok()) return;
    library.construct(emulator(), rate);
    library.init(emulator());
    made = true;
  }
  ~Chip() {
    if (made) library.destroy(emulator());
  }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  CNemuopl* emulator() { return std::launder(reinterpret_cast<CNemuopl*>(storage)); }

  const EmulatorLibrary& library;
  alignas(CNemuopl) unsigned char storage[sizeof(CNemuopl)];
  bool made = false;
};

OplSynth::OplSynth(int sample_rate) : chip_(std::make_unique<Chip>(sample_rate)) {}
OplSynth::~OplSynth() = default;

void OplSynth::write(uint16_t reg, uint8_t value) {
  if (chip_->made) chip_->library.write(chip_->emulator(), reg, value);
}

void OplSynth::generate(int16_t* stereo, std::size_t frames) {
  if (frames == 0) return;
  if (!chip_->made) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return;
  }
  chip_->library.update(chip_->emulator(), stereo, static_cast<int>(frames));
}

#else

// Built without the emulator library: the chip's registers and timers work, and it is silent.
struct OplSynth::Chip {};
OplSynth::OplSynth(int) {}
OplSynth::~OplSynth() = default;
void OplSynth::write(uint16_t, uint8_t) {}
void OplSynth::generate(int16_t* stereo, std::size_t frames) { std::fill(stereo, stereo + 2 * frames, int16_t{0}); }

#endif

}  // namespace vpc
