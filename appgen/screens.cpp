// The notes screen and the exit screen with its music.
#include <cstring>

#include "appgen/appgen.h"
#include "appgen/content.h"
#include "platform/modkit.h"

namespace appgen {

namespace {

void on_break(void* requested) { *static_cast<bool*>(requested) = true; }

}  // namespace

void app_info() {
  explode();
  for (std::string_view piece : kNotesPieces) pc::stdout_write(piece);
}

void exit_app() {
  char md[13];
  int dev;
  int vol;
  int mix;
  uint16_t stat = 0;

  pc::direct_clear();
  for (std::string_view piece : kExitPieces) pc::stdout_write(piece);

  modkit::modinit();
  dev = 7;
  std::strcpy(md, "APP2.MOD");
  vol = 255;
  mix = 10000;
  modkit::modvolume(vol, vol, vol, vol);
  modkit::modsetup(md, 4, 0, mix, dev, &stat);
  pc::stdout_write("\n");
  switch (stat) {
    case 1: pc::stdout_write("Not a mod!\n"); pc::dos_exit(1);
    case 2: pc::stdout_write("Already playing!\n"); pc::dos_exit(1);
    case 4: pc::stdout_write("Out of memory!\n"); pc::dos_exit(1);
    default: break;
  }

  // While the kit holds the timer, a break must not end the program: it ends the music the
  // way a key does, so the timer is always given back.
  bool break_requested = false;
  const pc::Vector old_break = pc::dos_get_vector(0x23);
  pc::dos_set_vector(0x23, &on_break, &break_requested);

  while (!break_requested && !pc::dos_key_waiting()) {
    for (int x = 0; x < 16; ++x) {
      pc::direct_goto(20, 23);
      pc::direct_set_colour(static_cast<uint8_t>(x));
      pc::direct_write(kExitCredit);
    }
    pc::delay_ms(100);
  }

  vol = 255;
  while (vol > 1) {
    pc::delay_ms(1);
    vol -= 8;
    if (vol < 0) vol = 0;
    modkit::modvolume(vol, vol, vol, vol);
  }
  modkit::modstop();
  pc::dos_set_vector(0x23, old_break);
  pc::dos_exit(0);
}

}  // namespace appgen
