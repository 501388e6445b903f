// The front ends this build has, offered to --video.
#include "frontends/host.h"

namespace host {

void register_builtin_frontends() {}

}  // namespace host
