// Host transfers through the emulator stand-in TLKSRV32.DLL: the texts the engine hands to the
// emulator, its repeats and code tables, the names it refuses, and catalogs and packages read
// from host sessions by the real processing program. The stand-in writes every call it takes to
// termlink.log in the machine root; the tests read that journal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/host_receive.h"
#include "foundation/variables.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/testing/built_files.h"
#include "shared/engine_protocol.h"
#include "shared/termlink.h"
#include "window_stand_in.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::WindowStandIn;
using CEL = CatalogEntryLayout;

constexpr const char* kWorkDirectory = "C:\\TRV\\SYSTEM\\$VKOINST";

std::string Ebcdic(std::string_view text) {
  return platform::nls::FromUtf8(text, 37);
}

class HostTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TARVO_HOST_WAIT_MS", "0", 1);
    ::unsetenv("VKOIHOSTCODEPAGE");
    ::unsetenv("VKOIPCCODEPAGE");
    InstallEmulator();
  }
  void TearDown() override { ::unsetenv("TARVO_HOST_WAIT_MS"); }

  void InstallEmulator() {
    const auto target = w.machine().hostPath("C:\\TRV\\DLL\\TLKSRV32.DLL");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(platform::testing::BuiltFile("TLKSRV32.DLL"), target);
  }

  void Sessions(std::string_view config) {
    std::ofstream(w.machine().root() / "termlink.cfg", std::ios::binary) << config;
  }

  // A file of the host computer below the machine's "hosts" folder.
  void HostFile(const std::filesystem::path& relative, std::string_view bytes) {
    const auto path = w.machine().root() / "hosts" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The calls of one function the stand-in took, as "DATA -> CODE".
  std::vector<std::string> Calls(int function) {
    std::vector<std::string> calls;
    std::ifstream in(w.machine().root() / "termlink.log", std::ios::binary);
    const std::string prefix = std::to_string(function) + " ";
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix))
        calls.push_back(line.substr(prefix.size()));
    }
    return calls;
  }

  void ForgetCalls() { std::filesystem::remove(w.machine().root() / "termlink.log"); }

  void SetCountry(std::uint16_t country) {
    platform::MachineConfig config;
    ASSERT_EQ(platform::LoadMachineConfig(w.machine().root(), config), platform::Error::None);
    config.country = country;
    ASSERT_EQ(platform::SaveMachineConfig(config), platform::Error::None);
  }

  // The transfer request of a catalog, package or single-file read from a host session.
  void Request(std::string_view localName, std::string_view session, std::string_view source,
               std::uint16_t type) {
    const TransferRequest r = w.block().transferRequest();
    r.setLocalPath(std::string(kWorkDirectory) + "\\" + std::string(localName));
    r.setLocalName(localName);
    r.setSession(session);
    r.setSourceType(static_cast<std::int16_t>(type));
    r.setSourceName(source);
    w.block().record().setU16(5878, type);
  }

  platform::PortMessage Expect(std::uint32_t message, std::uint32_t param1 = 0) {
    platform::PortMessage got;
    EXPECT_TRUE(w.Receive(got)) << "no message " << message;
    EXPECT_EQ(got.message, message);
    EXPECT_EQ(got.param1, param1) << "message " << message;
    return got;
  }

  WindowStandIn w;
};

// In this process: the engine's own receive functions against the stand-in, country 1.
class HostReceive : public HostTransfer {
 protected:
  void SetUp() override {
    HostTransfer::SetUp();
    ASSERT_EQ(LoadTermlink(), 0);
    Sessions("A ZRO hosts/zro\nB KRO hosts/kro\nC JQ hosts/jq\n");
  }
  QuestionState questions;
};

TEST_F(HostReceive, TransferTextsByHostTypeKindAndCodePages) {
  HostFile("zro/LIB/SUB/MEMBER.TYPE", Ebcdic("HELLO\nWORLD\n"));
  HostFile("kro/HLQ.PKG/MEM", "\x01\x25\xC1");
  HostFile("jq/PROFILE.EXEC", Ebcdic("X\n"));
  struct Case {
    std::uint16_t type;
    FetchKind kind;
    std::string_view hostFile;
    std::string_view session;
    const char* hostCodePage;
    const char* pcCodePage;
    std::string_view text;
    std::string arrived;
  };
  const Case cases[] = {
      {3, FetchKind::Text, "LIB.SUB.MEMBER.TYPE", "A", nullptr, nullptr,
       "C:\\T\\X.PKG A:MEMBER TYPE (FILE=LIB ASCII CRLF H(037) L=LIB S=SUB INW1",
       "HELLO\r\nWORLD\r\n"},
      {3, FetchKind::Binary, "LIB.SUB.MEMBER.TYPE", "A", nullptr, nullptr,
       "C:\\T\\X.PKG A:MEMBER TYPE (FILE=LIB BINARY NOCRLF L=LIB S=SUB INW1",
       Ebcdic("HELLO\nWORLD\n")},
      // A KRO data set stands between apostrophes; a binary file there has no options at all.
      {2, FetchKind::Binary, "HLQ.PKG(MEM)", "B", nullptr, nullptr,
       "C:\\T\\X.PKG B:'HLQ.PKG(MEM)' ", "\x01\x25\xC1"},
      {2, FetchKind::Text, "HLQ.PKG(MEM)", "B", "500", nullptr,
       "C:\\T\\X.PKG B:'HLQ.PKG(MEM)' ASCII CRLF H(500)", ""},
      {1, FetchKind::Text, "PROFILE EXEC A", "C", nullptr, "850",
       "C:\\T\\X.PKG C:PROFILE EXEC A (ASCII CRLF H(037) P(850)", "X\r\n"},
      {1, FetchKind::Binary, "PROFILE EXEC A", "C", nullptr, nullptr,
       "C:\\T\\X.PKG C:PROFILE EXEC A ", Ebcdic("X\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ForgetCalls();
    w.machine().writeFile("C:\\T\\X.PKG", "");
    c.hostCodePage ? ::setenv("VKOIHOSTCODEPAGE", c.hostCodePage, 1)
                   : ::unsetenv("VKOIHOSTCODEPAGE");
    c.pcCodePage ? ::setenv("VKOIPCCODEPAGE", c.pcCodePage, 1) : ::unsetenv("VKOIPCCODEPAGE");
    const std::uint16_t result =
        c.type == 3
            ? ReceiveFromZroHost(questions, "C:\\T\\X.PKG", c.hostFile, c.session, c.kind)
            : ReceiveFromHost(questions, "C:\\T\\X.PKG", c.hostFile, c.session, c.type, c.kind);
    EXPECT_EQ(result, 0);
    const auto receives = Calls(91);
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(receives[0], std::string(c.text) + (c.type == 3 ? " -> 1" : " -> 3"));
    if (!c.arrived.empty()) {
      EXPECT_EQ(w.machine().readFile("C:\\T\\X.PKG"), c.arrived);
    }
    // The whole session round: reset, parameters, connect, reserve, clear key, disconnect,
    // receive, connect and reserve again, reset.
    EXPECT_EQ(Calls(21).size(), 2u);
    EXPECT_EQ(Calls(1).size(), 2u);
    EXPECT_EQ(Calls(11).size(), 2u);
    EXPECT_EQ(Calls(3), std::vector<std::string>{c.type == 2 ? "@y -> 0" : "@C -> 0"});
  }
}

TEST(HostOptions, ByCountryAndCodePages) {
  const HostCodePages none;
  const HostCodePages japanese{"930", true, "932"};
  const HostCodePages pcOnly{"037", false, "932"};
  const ZroName zro = SplitZroName("LIB.SUB.MEMBER.TYPE");
  EXPECT_EQ(zro.hostFile, "MEMBER TYPE");
  // The binary form of the Asian countries has no words between its first part and the library:
  // two blanks.
  EXPECT_EQ(ZroReceiveOptions(zro, FetchKind::Binary, 81, none), "[(FILE=LIB  L=LIB S=SUB INW1");
  EXPECT_EQ(ZroReceiveOptions(zro, FetchKind::Text, 81, none),
            "[(FILE=LIB JISCII CRLF L=LIB S=SUB INW1");
  EXPECT_EQ(ZroReceiveOptions(zro, FetchKind::Text, 86, japanese),
            "[(FILE=LIB ASCII CRLF H(930) P(932) L=LIB S=SUB INW1");
  EXPECT_EQ(HostReceiveOptions(1, FetchKind::Text, 81, none), "[(JISCII CRLF");
  EXPECT_EQ(HostReceiveOptions(1, FetchKind::Text, 81, japanese), "[(JISCII CRLF H(930) P(932)");
  // Without a host code page the PC's is not named either.
  EXPECT_EQ(HostReceiveOptions(1, FetchKind::Text, 81, pcOnly), "[(JISCII CRLF");
  EXPECT_EQ(HostReceiveOptions(1, FetchKind::Text, 1, pcOnly), "(ASCII CRLF H(037) P(932)");
  EXPECT_EQ(HostReceiveOptions(2, FetchKind::Text, 82, japanese), "[ASCII CRLF H(930) P(932)");
  EXPECT_EQ(HostReceiveOptions(2, FetchKind::Binary, 88, japanese), "[");
  EXPECT_EQ(HostReceiveOptions(1, FetchKind::Binary, 81, none), "[(");
  EXPECT_EQ(HostReceiveOptions(2, FetchKind::Binary, 1, japanese), "");

  struct Split {
    std::string_view name, library, sublibrary, hostFile;
  };
  const Split splits[] = {
      {"LIB.SUB.MEMBER", "LIB", "SUB", "MEMBER"},
      {"LIB.SUB.M.T.X", "LIB", "SUB", "M T.X"},
      {"LIB.MEMBER", "LIB", "", "MEMBER"},
      {"MEMBER", "", "", "MEMBER"},
  };
  for (const Split& s : splits) {
    const ZroName n = SplitZroName(s.name);
    EXPECT_EQ(n.library, s.library) << s.name;
    EXPECT_EQ(n.sublibrary, s.sublibrary) << s.name;
    EXPECT_EQ(n.hostFile, s.hostFile) << s.name;
  }
}

TEST_F(HostReceive, TimeoutVariableSetsTheLastParameter) {
  struct Case {
    std::optional<std::string_view> value;
    std::string_view kroEnd;
  };
  const Case cases[] = {{"5", "TIMEOUT=5"}, {"j", "TIMEOUT=J"},   {"  5", "TIMEOUT=5"},
                        {"X", "TIMEOUT=1"}, {"   ", "TIMEOUT=1"}, {std::nullopt, "TIMEOUT=1"}};
  for (const Case& c : cases) {
    ASSERT_EQ(foundation::SetVariable("VKOITIMEOUT", c.value), 1);
    EXPECT_EQ(SessionParameters(2),
              "STRLEN,SRCHALL,IPAUSE,QUIET,NOEAB,AUTORESET," + std::string(c.kroEnd));
  }
  ASSERT_EQ(foundation::SetVariable("VKOITIMEOUT", "L"), 1);
  EXPECT_EQ(SessionParameters(1), "STRLEN,SRCHFROM,IPAUSE,QUIET,NOEAB,NORESET,TIMEOUT=L");
  // The parameters reach the emulator, and a clear key is not sent when VKOICLEARHOST says no.
  ASSERT_EQ(foundation::SetVariable("VKOICLEARHOST", "no"), 1);
  EXPECT_EQ(ReceiveFromHost(questions, "C:\\T\\X", "NONE EXEC A", "C", 1, FetchKind::Text), 114);
  EXPECT_EQ(Calls(9),
            std::vector<std::string>{"STRLEN,SRCHFROM,IPAUSE,QUIET,NOEAB,NORESET,TIMEOUT=L -> 0"});
  EXPECT_TRUE(Calls(3).empty());
  ASSERT_EQ(foundation::SetVariable("VKOITIMEOUT", std::nullopt), 1);
  ASSERT_EQ(foundation::SetVariable("VKOICLEARHOST", std::nullopt), 1);
}

// Scripted answers of the emulator: how often each call is made and what the caller is told.
TEST_F(HostReceive, RetriesAndCodes) {
  HostFile("zro/L/S/M.T", "x");
  w.machine().writeFile("C:\\T\\M.T", "");
  struct Case {
    std::string_view script;
    std::uint16_t result;
    std::int32_t lastCode;  // the code the next question shows; -1 when it stays unchanged
    int function;
    std::size_t calls;
  };
  const Case cases[] = {
      {"1=1*", 152, -1, 1, 12},   // connect refused: the message of its code
      {"11=1*", 153, -1, 11, 7},  // reserve refused
      {"9=5*", 111, -1, 1, 0},    // parameters refused: no connect at all
      {"2=9*", 0, -1, 2, 30},     // a disconnect that never ends does not stop the receive
      {"91=4*", 151, 9, 91, 7},   // busy: six repeats, then a code that ZRO does not know
      {"91=760,5,1", 0, -1, 91, 3},
      {"91=0", 151, 9, 91, 1},  // a ZRO code 0 is no emulator code
      {"91=12", 114, 34, 91, 1},
      {"1=0,1*", 0, -1, 1, 13},  // the file arrived; the reconnect after it fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Sessions("A ZRO hosts/zro\nA " + std::string(c.script) + "\n");
    ForgetCalls();
    questions.lastTransferRc = -1;
    EXPECT_EQ(ReceiveFromZroHost(questions, "C:\\T\\M.T", "L.S.M.T", "A", FetchKind::Binary),
              c.result);
    EXPECT_EQ(questions.lastTransferRc, c.lastCode);
    EXPECT_EQ(Calls(c.function).size(), c.calls);
  }
}

TEST_F(HostReceive, NamesAndTextsThatCannotReachTheEmulator) {
  struct Case {
    std::uint16_t type;
    std::string hostFile;
    std::string_view session;
    std::uint16_t result;
  };
  const std::string longName = "LIB.SUB." + std::string(590, 'M');
  const Case cases[] = {
      {2, "HLQ.PKG(MEM)", "(", 152},  {1, "PROFILE EXEC A", "AB", 152},
      {1, "PROFILE EXEC A", "", 152}, {2, "HLQ.PKG(MEM)' X", "B", 114},
      {2, "HLQ[1]", "B", 114},        {1, "PROFILE(X) EXEC", "C", 114},
      {1, "PROFILE [EXEC", "C", 114}, {1, "PRO\x01 EXEC A", "C", 114},
      {3, "L(.S.M.T", "A", 114},      {3, "L.S.M.T(X", "A", 114},
      {3, "L.S .M.T", "A", 114},      {3, "L=1.S.M.T", "A", 114},
      {3, longName, "A", 151},  // the text would not fit its field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostFile + " over " + std::string(c.session));
    ForgetCalls();
    const std::uint16_t result = c.type == 3 ? ReceiveFromZroHost(questions, "C:\\T\\X", c.hostFile,
                                                                  c.session, FetchKind::Text)
                                             : ReceiveFromHost(questions, "C:\\T\\X", c.hostFile,
                                                               c.session, c.type, FetchKind::Text);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(Calls(91).empty());
  }
  EXPECT_EQ(questions.lastTransferRc, 0);

  // A code page that does not fit its field refuses the transfer before the emulator is called.
  ForgetCalls();
  ::setenv("VKOIPCCODEPAGE", "1234567890", 1);
  EXPECT_EQ(ReceiveFromHost(questions, "C:\\T\\X", "PROFILE EXEC A", "C", 1, FetchKind::Text), 151);
  EXPECT_TRUE(Calls(21).empty());
}

TEST(HostCodes, MessagesOfTheEmulatorAndZroCodes) {
  const std::pair<std::uint16_t, std::uint16_t> messages[] = {
      {0, 0},     {1, 152},   {22, 152},  {100, 152}, {4, 153},  {110, 153}, {5, 172},   {102, 113},
      {14, 171},  {19, 155},  {115, 150}, {308, 163}, {17, 188}, {105, 156}, {29, 161},  {99, 114},
      {117, 112}, {113, 129}, {121, 130}, {336, 169}, {3, 151},  {9, 151},   {760, 151},
  };
  for (const auto& [code, message] : messages)
    EXPECT_EQ(TransferErrorMessage(code), message) << code;
  const std::pair<std::uint16_t, std::uint16_t> zro[] = {
      {1, 3}, {86, 14}, {3, 15}, {91, 34}, {90, 19}, {0, 9}, {4, 9},
  };
  for (const auto& [code, mapped] : zro)
    EXPECT_EQ(MapHostTransferCode(code), mapped) << code;
}

// Through the processing program: a catalog from a session of each host type, a package, and
// the question that a busy host ends in.
TEST_F(HostTransfer, CatalogsFromEachHostType) {
  Sessions("A JQ hosts/jq\nB KRO hosts/kro\nC ZRO hosts/zro\n");
  const std::string catalog =
      "CATALOG NAME='Host', DESCRIPTION='From the host'\n"
      "PACKAGE NAME='Editor', NUMBER='5', FEATURE='0000', VRM='010000', PACKAGEFILE='ED.PKG', "
      "SIZE=100\n";
  HostFile("jq/SHOP.CATALOG", Ebcdic(catalog));
  HostFile("kro/INST.CATALOGS/SHOP", Ebcdic(catalog));
  HostFile("zro/INST/CATS/SHOP.ICF", Ebcdic(catalog));
  struct Case {
    std::uint16_t type;
    std::string_view session;
    std::string_view source;
    std::string_view receive;
  };
  const Case cases[] = {
      {1, "A", "SHOP CATALOG A",
       "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG A:SHOP CATALOG A (ASCII CRLF H(037) -> 3"},
      {2, "B", "INST.CATALOGS(SHOP)",
       "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG B:'INST.CATALOGS(SHOP)' ASCII CRLF H(037) -> 3"},
      {3, "C", "INST.CATS.SHOP.ICF",
       "C:\\TRV\\SYSTEM\\$VKOINST\\VKOICAT.PKG C:SHOP ICF (FILE=LIB ASCII CRLF H(037) L=INST "
       "S=CATS INW1 -> 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ForgetCalls();
    w.block().catalogEntry(0).record().setText(CEL::kName, "");
    Request("VKOICAT.PKG", c.session, c.source, c.type);
    ASSERT_EQ(w.Start(ACTION_LOAD_CATALOG, w.dialog()), 0);
    Expect(INSTM_CATALOG_LOADED);
    EXPECT_EQ(Calls(91), std::vector<std::string>{std::string(c.receive)});
    EXPECT_EQ(w.block().catalogEntry(0).name(), "Editor");
    EXPECT_EQ(w.block().record().text({5550, 61}), "Host");
    EXPECT_EQ(w.block().transferFile(), "");
  }

  // A package of the catalog's product, from the KRO session.
  const foundation::FixedRecord e = w.block().catalogEntry(0).record();
  e.setText(CEL::kVersion, "010");
  w.block().setSelectedIndex(0);
  w.block().record().setText({5191, 61}, "Editor");
  HostFile("kro/INST.PACKAGES/ED", Ebcdic("COMPONENT NAME='Base', ID='B', SIZE=1000\n"
                                          "FILE NAME='A.DLL', PWS='C:\\ED\\A.DLL', SIZE=300\n"));
  Request("ED.PKG", "B", "INST.PACKAGES(ED)", 2);
  ASSERT_EQ(w.Start(ACTION_LOAD_PACKAGE, w.dialog()), 0);
  Expect(INSTM_CATALOG_LOADED);
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\ED.PKG"),
            "COMPONENT NAME='Base', ID='B', SIZE=1000\r\n"
            "FILE NAME='A.DLL', PWS='C:\\ED\\A.DLL', SIZE=300\r\n");
}

TEST_F(HostTransfer, BusyHostEndsInAQuestionShowingItsCode) {
  Sessions("B KRO hosts/kro\nB 91=4*\n");
  Request("X.PKG", "B", "HLQ.PKG(X)", 2);
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_REQUEST, 153);
  EXPECT_EQ(w.block().requestBlock().insert(0), "B");
  EXPECT_EQ(w.block().requestBlock().insert(3), "4");
  EXPECT_EQ(Calls(91).size(), 7u);
  w.Answer(ANSWER_CANCEL);
  Expect(INSTM_FILE_FETCHED, 1);
}

TEST_F(HostTransfer, JapaneseCountryNamesItsCodePages) {
  SetCountry(81);
  ::setenv("VKOIHOSTCODEPAGE", "930", 1);
  ::setenv("VKOIPCCODEPAGE", "932", 1);
  Sessions("A JQ hosts/jq\nB ZRO hosts/zro\n");
  HostFile("jq/README.TEXT", "x");
  HostFile("zro/LIB/SUB/README.TEXT", "x");
  Request("README.TXT", "A", "README TEXT A", 1);
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_FILE_FETCHED, 0);
  Request("README.TXT", "B", "LIB.SUB.README.TEXT", 3);
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_FILE_FETCHED, 0);
  EXPECT_EQ(Calls(91),
            (std::vector<std::string>{
                "C:\\TRV\\SYSTEM\\$VKOINST\\README.TXT A:README TEXT A [(JISCII CRLF H(930) "
                "P(932) -> 3",
                "C:\\TRV\\SYSTEM\\$VKOINST\\README.TXT B:README TEXT [(FILE=LIB JISCII CRLF "
                "H(930) P(932) L=LIB S=SUB INW1 -> 1"}));
}

TEST_F(HostTransfer, WithoutTheEmulatorAHostFetchFailsAndAction11FindsItLater) {
  std::filesystem::remove(w.machine().hostPath("C:\\TRV\\DLL\\TLKSRV32.DLL"));
  Sessions("B KRO hosts/kro\n");
  HostFile("kro/HLQ.PKG/X", Ebcdic("x"));
  Request("X.PKG", "B", "HLQ.PKG(X)", 2);
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_REQUEST, 151);
  w.Answer(ANSWER_CANCEL);
  Expect(INSTM_FILE_FETCHED, 1);
  EXPECT_TRUE(Calls(91).empty());

  // Action 11 answers nothing; the reset it sends to the emulator it found shows it is done.
  InstallEmulator();
  ASSERT_EQ(w.Start(ACTION_CONNECT_HOST, w.dialog()), 0);
  for (int wait = 0; wait < 200 && Calls(21).empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Calls(21), std::vector<std::string>{" -> 0"});
  ASSERT_EQ(w.Start(ACTION_FETCH_FILE, w.dialog()), 0);
  Expect(INSTM_FILE_FETCHED, 0);
  EXPECT_EQ(w.machine().readFile("C:\\TRV\\SYSTEM\\$VKOINST\\X.PKG"), "x");
}

}  // namespace
}  // namespace installer::engine
