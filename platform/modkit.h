// The MOD player kit: loads a 4-channel MOD module and plays it in the background from the timer
// interrupt, while the program goes on. The four operations a program calls.
#pragma once

#include <cstdint>

namespace modkit {

// Finds the printer ports and sound devices and picks a default device. Call once, first.
void modinit();
// Volume of each of the four channels from the low 8 bits: 0 silent, 255 the module's own.
void modvolume(int channel1, int channel2, int channel3, int channel4);
// Loads `name` from the current directory and starts playing it; returns at once. *status:
// 0 playing, 1 the module could not be loaded, 2 a module already plays, 4 out of memory.
// mode 4 loops from the first position at the end of the order list.
void modsetup(const char* name, int mode, int option, int mixing_rate, int device, uint16_t* status);
// Stops the music and gives the timer and its interrupt back.
void modstop();

}  // namespace modkit
