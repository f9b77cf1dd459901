// The machine tool's host-session command.
#include "machine/host_sessions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/temp_machine.h"

namespace tools::machine {
namespace {

// Runs the command with fresh streams and checks its result. Gives back the standard output when
// success was expected and the error text otherwise, so a test compares one string either way.
std::string Command(const platform::testing::TempMachine& machine, std::vector<std::string> args,
                    int expected = 0) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(HostSessionCommand(machine.root(), args, out, err), expected) << err.str();
  return expected == 0 ? out.str() : err.str();
}

TEST(HostSessionCommandTest, ConfiguresReplacesListsAndDeletes) {
  const platform::testing::TempMachine machine;
  EXPECT_EQ(Command(machine, {}), "");
  // Drive letter and host type are given in lower case and must come out as "B ZRO". B is also
  // configured before A, yet the listing starts with A.
  Command(machine, {"b:", "zro", "/srv/zro", "91=4,4,1", "1=1*"});
  Command(machine, {"A", "KRO", "/srv/kro"});
  EXPECT_EQ(Command(machine, {}), "A KRO /srv/kro\nB ZRO /srv/zro\nB 91=4,4,1\nB 1=1*\n");
  // Configuring a session again replaces it with its scripts.
  Command(machine, {"B:", "JQ", "/srv/jq"});
  Command(machine, {"A:", "--delete"});
  EXPECT_EQ(Command(machine, {}), "B JQ /srv/jq\n");
  // The file on the host must hold the same text as the listing.
  std::ifstream file(machine.root() / "termlink.cfg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "B JQ /srv/jq\n");
}

TEST(HostSessionCommandTest, RefusalsSayWhy) {
  const platform::testing::TempMachine machine;
  // Each case spoils one thing: the session letter, the host type, a script without "=", a folder
  // with a line break, which the line-based file could not hold, and a missing folder, which
  // brings up the usage.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"1:", "KRO", "/x"}, "tarvo-machine: not a host session: 1:\n"},
      {{"A:", "MVS", "/x"}, "tarvo-machine: the host type is JQ, KRO or ZRO: MVS\n"},
      {{"A:", "KRO", "/x", "91"}, "tarvo-machine: a script is FUNCTION=CODE[,CODE...][*]: 91\n"},
      {{"A:", "KRO", "/x\ny"}, "tarvo-machine: not a folder: /x\ny\n"},
      {{"A:", "KRO"},
       "tarvo-machine: host-session X: TYPE FOLDER [FUNCTION=CODES...] | X: --delete\n"},
  };
  for (const auto& [args, why] : cases)
    EXPECT_EQ(Command(machine, args, 1), why);
  // A damaged file makes even the plain listing fail, and the message gives the line at fault.
  std::ofstream(machine.root() / "termlink.cfg") << "A KRO\n";
  EXPECT_NE(Command(machine, {}, 1).find("line 1: the session has no folder"), std::string::npos);
}

}  // namespace
}  // namespace tools::machine
