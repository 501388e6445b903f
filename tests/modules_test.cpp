// Libraries that only one front end or one output needs are loaded by nothing else.
#include <gtest/gtest.h>

#include "spawn.h"

namespace {

TEST(Modules, HeadlessAndHelpRunsLoadNoWindowOrFilmLibraries) {
  // A desktop session in the environment must not draw SDL in when no window is asked for.
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--video=none", "--stop=10frames"},
  };
  for (const auto& args : runs) {
    const tests::Spawned r = tests::spawn(LOADER_BIN, args, {"LD_DEBUG=libs", "DISPLAY=:97"});
    SCOPED_TRACE(args.back());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("libc.so"), std::string::npos) << "the loader's report of libraries is missing";
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libswscale", "libX11", "libtinfo"})
      EXPECT_EQ(r.err.find(library), std::string::npos) << library << " was loaded";
  }
}

}  // namespace
