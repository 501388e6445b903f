// The synthesized instruments of the composed modules.
#pragma once

#include "tools/modcompose/compose.h"

namespace modcompose {

Sample bass_sample();    // a soft sawtooth, one 64-byte cycle
Sample lead_sample();    // a square wave, one 32-byte cycle
Sample pad_sample();     // a triangle, one 32-byte cycle
Sample square_sample();  // a full-scale square for tests
Sample kick_sample();    // played at C-2
Sample snare_sample();   // played at C-3
Sample hihat_sample();   // played at C-3

}  // namespace modcompose
