// Runs a built program as a user's shell would, and keeps what it said on standard error.
#pragma once

#include <string>
#include <vector>

namespace tests {

struct Spawned {
  int status = -1;  // the exit status, or 128 + the signal
  std::string err;
};

// `environment` entries (NAME=VALUE) are added to, or replace, the test's own environment.
Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {});

std::string read_file(const std::string& path);

}  // namespace tests
