// What a front end opened at run time gives the host: whether it can run here and now, and the
// front end itself.
#pragma once

#include <memory>

#include "frontends/host.h"

namespace host {

struct FrontendModule {
  bool (*available)();
  std::unique_ptr<vpc::Frontend> (*open)(const Options& options);
};

}  // namespace host
