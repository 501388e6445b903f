// Whether a graphics card is there, read from a folder laid out as /dev would be.
#include "frontends/window/graphics_card.h"

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

TEST(GraphicsCard, IsThereWithARenderNodeOrNvidiasDevice) {
  struct Case {
    std::vector<const char*> devices;
    bool present;
  };
  const Case cases[] = {
      {{}, false},
      {{"dri/card0"}, false},  // a display controller alone: Mesa would still draw in software
      {{"dri/card0", "dri/renderD128"}, true},
      {{"nvidiactl"}, true},
      {{"null", "tty0"}, false},
  };
  for (const Case& c : cases) {
    vpc::testing::TempDir dev;
    std::string listed;
    for (const char* d : c.devices) {
      std::filesystem::create_directories((dev.path() / d).parent_path());
      dev.write(d, "");
      listed += std::string(d) + " ";
    }
    EXPECT_EQ(window::graphics_card_present(dev.path()), c.present) << listed;
  }
}

}  // namespace
