// The stand-in's receive function: it copies a file of the session's host folder into the machine,
// and nothing that a link in that folder points to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "termlink/host_sessions.h"
#include "termlink_entry.h"
#include "testing/temp_machine.h"

namespace outside::termlink {
namespace {

// Each case sends one receive text through CallStandIn and judges it by the return code and, when
// refused, by the file on the machine, which must be unchanged. The fixture builds a served folder
// and a separate one outside it; the test then adds links that lead out of the served folder and
// one that stays within it.
constexpr std::uint16_t kReceive = 91;
constexpr std::uint16_t kComplete = 3;
constexpr std::uint16_t kNoHostFile = 34;

class Receive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Session K serves hosts/kro of the machine root; a file of another account lies outside it.
    std::ofstream(machine_.root() / kConfigFileName) << "K KRO hosts/kro\n";
    // This also creates hosts/kro itself, which the writes below need: an ofstream makes no
    // directories and would fail without a word.
    std::filesystem::create_directories(Host("HLQ.PDS"));
    std::filesystem::create_directories(machine_.root() / "elsewhere" / "PDS");
    Write(Host("HLQ.CAT"), "served\n");
    Write(Host("HLQ.PDS") / "MEM", "member\n");
    Write(Secret(), "only the owner may read this\n");
    Write(machine_.root() / "elsewhere" / "PDS" / "MEM", "not served\n");
    // The test made this file and so may read it; the permissions alone would not stop a followed
    // link.
    std::filesystem::permissions(
        Secret(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  std::filesystem::path Host(const std::string& name) const {
    return machine_.root() / "hosts" / "kro" / name;
  }
  std::filesystem::path Secret() const { return machine_.root() / "elsewhere" / "SECRET"; }

  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::uint16_t Call(std::string text) {
    std::uint16_t length = static_cast<std::uint16_t>(text.size());
    return CallStandIn(kReceive, text.data(), length);
  }

  platform::testing::TempMachine machine_;
};

TEST_F(Receive, LinksInTheHostFolderAreNotFollowed) {
  std::filesystem::create_symlink(Secret(), Host("HLQ.LINK"));
  std::filesystem::create_directory_symlink(machine_.root() / "elsewhere" / "PDS",
                                            Host("HLQ.LINKPDS"));
  // The target of this link is itself a served file, yet the link is still expected to be refused.
  std::filesystem::create_symlink(Host("HLQ.CAT"), Host("HLQ.PDS") / "INSIDE");

  struct Case {
    const char* hostFile;
    std::uint16_t code;
  };
  // HLQ.LINKPDS(MEM) has its link at the folder level, with a plain file behind it.
  for (const Case c :
       {Case{"HLQ.CAT", kComplete}, Case{"HLQ.PDS(MEM)", kComplete}, Case{"HLQ.LINK", kNoHostFile},
        Case{"hlq.link", kNoHostFile}, Case{"HLQ.LINKPDS(MEM)", kNoHostFile},
        Case{"HLQ.PDS(INSIDE)", kNoHostFile}}) {
    SCOPED_TRACE(c.hostFile);
    // Written afresh for each case, since a completed receive replaces the content; a refused one
    // must not even empty the file.
    machine_.writeFile("C:\\IN\\FILE", "before");
    EXPECT_EQ(Call(std::string("C:\\IN\\FILE K:'") + c.hostFile + "' "), c.code);
    if (c.code != kComplete) {
      EXPECT_EQ(machine_.readFile("C:\\IN\\FILE"), "before");
    }
  }
}

}  // namespace
}  // namespace outside::termlink
