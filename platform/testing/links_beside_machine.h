// Test fixture: a throw-away machine with a folder beside it (outside every drive), for tests of
// host links that lead out of the machine, to nowhere or to another drive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "testing/temp_machine.h"

namespace platform::testing {

class LinksBesideMachine : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(outside_); }

  // A host link at the Tarvo path, made as another program would make it.
  void link(const std::filesystem::path& to, std::string_view tarvoPath) {
    std::filesystem::create_symlink(to, machine_.hostPath(tarvoPath));
  }
  // Whether anything, a link to nowhere included, has the name.
  bool isEntry(std::string_view tarvoPath) {
    std::error_code error;
    return std::filesystem::symlink_status(machine_.hostPath(tarvoPath), error).type() !=
           std::filesystem::file_type::not_found;
  }

  // The host's spelling is the path's own here.
  TempMachine machine_;
  std::filesystem::path outside_ = machine_.root().string() + "-outside";
};

}  // namespace platform::testing
