// The notes screen and the exit screen with its music.
#include <cstring>

#include "appgen/appgen.h"
#include "appgen/content.h"
#include "platform/modkit.h"

namespace appgen {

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

  // A break typed now reaches the kit first, which gives the timer back before DOS ends us.
  while (!pc::dos_key_waiting()) {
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
  pc::dos_exit(0);
}

}  // namespace appgen
