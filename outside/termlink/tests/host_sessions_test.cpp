// The stand-in's reading of its session configuration and of the receive texts, and the session
// queries that the window program lists the host sessions with.
#include "termlink/host_sessions.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "termlink_entry.h"
#include "testing/temp_machine.h"

namespace outside::termlink {
namespace {

// Three tests, each standing alone. The two parsing tests call the functions directly and touch no
// files: a configuration text becomes a HostSessions and is formatted back, and a receive text
// becomes a request, then options, then folder levels, each step fed by the ones before. The query
// test writes a configuration into a temporary machine and works through CallStandIn only, where
// length carries the buffer size in and, for the list, the number of entries out. Its calls share
// that machine, so their order matters.
TEST(HostSessionsTest, ConfigurationReadsAndWritesBack) {
  const std::string text =
      "# sessions\r\n"
      "A KRO hosts/kro with blanks\r\n"
      "  b zro /srv/zro \r\r\n"  // a stray carriage return is no part of the folder
      "B 91=4,4,1\n"
      "B 1=1*\n";
  HostSessions sessions;
  std::string error;
  ASSERT_TRUE(ParseHostSessions(text, sessions, error)) << error;
  ASSERT_EQ(sessions.sessions.size(), 2u);
  EXPECT_EQ(sessions.sessions[0].folder, "hosts/kro with blanks");
  EXPECT_EQ(sessions.sessions[1].letter, 'B');
  EXPECT_EQ(sessions.sessions[1].type, HostType::Zro);
  ASSERT_EQ(sessions.sessions[1].scripts.size(), 2u);
  EXPECT_EQ(sessions.sessions[1].scripts[0].codes, (std::vector<std::uint16_t>{4, 4, 1}));
  EXPECT_TRUE(sessions.sessions[1].scripts[1].repeatLast);
  // Writing back gives one normal form: the comment line is gone, b and zro are in capitals, lines
  // end in a plain line feed, and codes keep their order and repeats.
  EXPECT_EQ(FormatHostSessions(sessions),
            "A KRO hosts/kro with blanks\nB ZRO /srv/zro\nB 91=4,4,1\nB 1=1*\n");

  const std::pair<std::string_view, std::string_view> faulty[] = {
      {"AB KRO x", "line 1: a session is a letter A to Z"},
      {"A XYZ x", "line 1: the host type is JQ, KRO or ZRO"},
      {"A KRO", "line 1: the session has no folder"},
      {"A KRO x\nA JQ y", "line 2: the session is configured twice"},
      {"A 91=4", "line 1: a script for a session not configured yet"},
      {"A KRO x\nA 91=", "line 2: a script is FUNCTION=CODE[,CODE...][*]"},
      {"A KRO x\nA 91=4,,3", "line 2: a script is FUNCTION=CODE[,CODE...][*]"},
      {"A KRO x\nA 91=70000", "line 2: a script is FUNCTION=CODE[,CODE...][*]"},
      {"A KRO x\nA 91=4 5", "line 2: a script is FUNCTION=CODE[,CODE...][*]"},
  };
  // The sessions object still holds A and B from the parse above. "A 91=4" must fail all the same,
  // so a parse may not count sessions left from an earlier one. 70000 is refused because a code
  // has to fit 16 bits, at most 65535.
  for (const auto& [config, why] : faulty) {
    EXPECT_FALSE(ParseHostSessions(config, sessions, error)) << config;
    EXPECT_EQ(error, why) << config;
  }
}

TEST(HostSessionsTest, ReceiveTextsNameAFileBelowTheFolder) {
  struct Case {
    HostType type;
    std::string_view text;
    std::vector<std::string> levels;  // empty: refused
    bool isText;
  };
  // Levels run from the outermost folder to the file: L=LIB S=SUB with MEMBER TYPE gives LIB, SUB,
  // MEMBER.TYPE. A part that is "..", holds a slash or is empty refuses the whole name.
  const Case cases[] = {
      {HostType::Kro, "C:\\X.PKG B:'HLQ.PKG(MEM)' ASCII CRLF H(037)", {"HLQ.PKG", "MEM"}, true},
      {HostType::Kro, "C:\\X.PKG B:'HLQ.CAT' ", {"HLQ.CAT"}, false},
      {HostType::Kro, "C:\\X.PKG B:'HLQ(..)' [", {}, false},
      {HostType::Kro, "C:\\X.PKG B:'A/B(C)' ", {}, false},
      {HostType::Jq, "C:\\X C:PROFILE EXEC A [(JISCII CRLF", {"PROFILE.EXEC"}, true},
      {HostType::Jq, "C:\\X C:PROFILE EXEC A ", {"PROFILE.EXEC"}, false},
      {HostType::Zro,
       "C:\\X A:MEMBER TYPE (FILE=LIB BINARY NOCRLF L=LIB S=SUB INW1",
       {"LIB", "SUB", "MEMBER.TYPE"},
       false},
      {HostType::Zro, "C:\\X A:M T [(FILE=LIB  L=.. S=SUB INW1", {}, false},
      {HostType::Zro, "C:\\X A:M T (FILE=LIB ASCII CRLF L= S=S INW1", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto request = ParseReceiveText(c.text, c.type);
    // The refused cases have to parse too: a bad folder or member name is turned down only in
    // HostFileLevels.
    ASSERT_TRUE(request);
    const ReceiveOptions options = ParseReceiveOptions(request->options);
    EXPECT_EQ(options.text, c.isText);
    const auto levels = HostFileLevels(c.type, *request, options);
    EXPECT_EQ(levels.value_or(std::vector<std::string>{}), c.levels);
  }
  for (std::string_view bad : {"NOBLANK", " A:X", "C:\\X 1:X", "C:\\X B'X'", "C:\\X B:'X"})
    EXPECT_FALSE(ParseReceiveText(bad, HostType::Kro)) << bad;
  const ReceiveOptions pages = ParseReceiveOptions("[(JISCII CRLF H(930) P(932)");
  EXPECT_EQ(pages.hostCodePage, "930");
  EXPECT_EQ(pages.pcCodePage, "932");
  EXPECT_TRUE(pages.crlf);
}

TEST(HostSessionsTest, SessionQueriesListTheConfiguredSessions) {
  const platform::testing::TempMachine machine;
  std::ofstream(machine.root() / kConfigFileName) << "C JQ jq\nA KRO kro\n";
  std::array<char, 12 * 4> list{};
  std::uint16_t length = list.size();
  ASSERT_EQ(CallStandIn(10, list.data(), length), 0);
  // 48 bytes went in and 2 entries come out. An entry takes 12 bytes, so the second starts at 12
  // and its tenth byte is at 21.
  ASSERT_EQ(length, 2);
  EXPECT_EQ(list[0], 'C');
  EXPECT_EQ(list[9], 'H');
  EXPECT_EQ(list[12], 'A');
  EXPECT_EQ(list[21], 'H');
  // Room for one entry: one is listed.
  length = 12;
  ASSERT_EQ(CallStandIn(10, list.data(), length), 0);
  EXPECT_EQ(length, 1);

  std::array<char, 18> status{'A'};
  length = status.size();
  ASSERT_EQ(CallStandIn(22, status.data(), length), 0);
  EXPECT_EQ(status[9], 'D');
  status = {'B'};
  EXPECT_EQ(CallStandIn(22, status.data(), length), 1);
  // Connect and reserve work for a configured session only; a session that is not connected
  // takes no keys.
  std::array<char, 1> b{'B'};
  length = 1;
  EXPECT_EQ(CallStandIn(1, b.data(), length), 1);
  std::uint16_t none = 0;
  // This has to come before the connect of A below, while no session is connected.
  EXPECT_EQ(CallStandIn(3, nullptr, none), 1);
  std::array<char, 1> a{'a'};
  length = 1;
  EXPECT_EQ(CallStandIn(1, a.data(), length), 0);
  EXPECT_EQ(CallStandIn(11, nullptr, none), 0);
}

}  // namespace
}  // namespace outside::termlink
