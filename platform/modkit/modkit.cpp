// Not written yet: every module fails to load.
#include "platform/modkit.h"

namespace modkit {
void modinit() {}
void modvolume(int, int, int, int) {}
void modsetup(const char*, int, int, int, int, uint16_t* status) { *status = 1; }
void modstop() {}
}  // namespace modkit
