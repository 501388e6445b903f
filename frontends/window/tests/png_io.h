// PNG files for the tests' reference pictures, and a comparison that leaves the actual picture
// beside the reference when they differ.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/render/render.h"

namespace window::testing {

bool read_png(const std::string& path, vpc::Image& out);
bool save_png(const std::string& path, const vpc::Image& image);

// Compares `actual` with content/<name>.png. On a mismatch writes <name>-ACTUAL.png into the
// test's working folder and says where. With ARTPACK_UPDATE_GOLDEN=1 it writes the reference.
::testing::AssertionResult matches_golden(const std::string& name, const vpc::Image& actual);

}  // namespace window::testing
