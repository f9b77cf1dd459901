/*
 * Checks the byte layout of the DMI install and uninstall requests, then runs registration and
 * removal against a temporary machine. A built DMIAPI.DLL copied onto that machine plays the
 * service, and its REGISTRY.TXT is read back to see what a call did. The fixture carries one
 * binding through all calls of a test and catches error log lines in memory. A test has to call
 * installService before it can expect an id.
 */
#include "engine/dmi_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_file.h"
#include "platform/testing/built_files.h"
#include "platform/testing/temp_machine.h"

using namespace installer::shared;

namespace installer::engine {
namespace {

using platform::testing::TempMachine;

constexpr const char* kRegistry = "C:\\TRV\\DMI\\REGISTRY.TXT";
constexpr const char* kErrorLog = "C:\\TRV\\INSTALL\\INST_L1.LOG";

// Each pair is a byte offset and a 32-bit value; offset + 4 must not exceed size, as nothing
// checks it. Bytes not named stay zero, so a comparison also proves that the gaps in a request are
// zero.
std::vector<std::byte> Bytes(std::initializer_list<std::pair<std::size_t, std::uint32_t>> words,
                             std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (const auto& [offset, value] : words) {
    // Low byte first: 0x444D4931 is stored as 31 49 4D 44, which reads "1IMD" as text.
    for (std::size_t i = 0; i < 4; ++i)
      bytes[offset + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

TEST(DmiRequest, InstallRequestLayout) {
  const std::string path = "C:\\PRODUCTS\\ABCD.MIF";
  // The expected block has the path length 20 and the total size 106 written out, so a path of
  // another length would invalidate both.
  ASSERT_EQ(path.size(), 20u);
  std::vector<std::byte> expected = Bytes(
      {{0, 0x444D4931}, {4, 1026}, {8, 106}, {36, 1}, {68, 1}, {72, 2}, {76, 80}, {80, 20}}, 106);
  // The characters fill bytes 84 to 103; bytes 104 and 105 stay zero and complete the 106.
  for (std::size_t i = 0; i < path.size(); ++i)
    expected[84 + i] = static_cast<std::byte>(path[i]);

  const std::vector<std::byte> request = MakeDmiInstallRequest(path);
  EXPECT_EQ(request, expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data()), 4), "1IMD");
}

TEST(DmiRequest, UninstallRequestLayout) {
  // The id has four different bytes, so a wrong byte order would show: it is stored as 04 03 02 01
  // in the last word, at offset 64.
  EXPECT_EQ(MakeDmiUninstallRequest(0x01020304),
            Bytes({{0, 0x444D4931}, {4, 1027}, {8, 68}, {36, 1}, {64, 0x01020304}}, 68));
}

std::string ReadHostFile(const std::filesystem::path& path) {
  // Binary mode keeps the DLL's bytes unchanged. A file that cannot be opened yields an empty
  // string, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LogLine {
  std::string file;
  std::string text;
};

class DmiRegistrationTest : public ::testing::Test {
 protected:
  void installService() {
    machine.writeFile("C:\\TRV\\DLL\\DMIAPI.DLL",
                      ReadHostFile(platform::testing::BuiltFile("DMIAPI.DLL")));
  }
  int registerMif(std::string_view path, std::uint32_t& id) {
    return RegisterDmiComponent(binding, settings, writer, 0, path, id);
  }
  int unregister(std::uint32_t id) { return UnregisterDmiComponent(binding, id); }

  TempMachine machine;
  DmiBinding binding;
  MessageSettings settings{"C:\\VKOI\\", kErrorLog};
  std::vector<LogLine> log;
  // Copies both views, so the entries stay valid after the call that produced them.
  HistoryLineWriter writer = [this](std::string_view file, std::string_view text) {
    log.push_back({std::string(file), std::string(text)});
  };
};

TEST_F(DmiRegistrationTest, WithoutTheServiceNothingHappensAndEachCallTriesAgain) {
  machine.writeFile("C:\\PRODUCTS\\A.MIF", "MIF\r\n");
  // 77 is a marker: a missing service counts as success, so only the unchanged id shows that
  // nothing was registered.
  std::uint32_t id = 77;
  EXPECT_EQ(registerMif("C:\\PRODUCTS\\A.MIF", id), 0);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(unregister(77), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(machine.exists(kRegistry));

  // The same binding is used again, so an earlier failure to find the DLL must not be remembered.
  installService();
  EXPECT_EQ(registerMif("C:\\PRODUCTS\\A.MIF", id), 0);
  EXPECT_EQ(id, 1u);
}

TEST_F(DmiRegistrationTest, RegisterThenUnregister) {
  installService();
  machine.writeFile("C:\\PRODUCTS\\A.MIF", "A\r\n");
  machine.writeFile("D:\\B\\B.MIF", "B\r\n");
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  EXPECT_EQ(registerMif("C:\\PRODUCTS\\A.MIF", first), 0);
  EXPECT_EQ(registerMif("D:\\B\\B.MIF", second), 0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(machine.readFile(kRegistry), "NEXT 3\r\n1 C:\\PRODUCTS\\A.MIF\r\n2 D:\\B\\B.MIF\r\n");

  EXPECT_EQ(unregister(first), 0);
  // NEXT stays at 3 after a removal, so a freed id is not handed out again.
  EXPECT_EQ(machine.readFile(kRegistry), "NEXT 3\r\n2 D:\\B\\B.MIF\r\n");
  EXPECT_EQ(unregister(first), 1);  // no longer registered
  EXPECT_EQ(unregister(second), 0);
  EXPECT_EQ(machine.readFile(kRegistry), "NEXT 3\r\n");
  EXPECT_TRUE(log.empty());
}

TEST_F(DmiRegistrationTest, RefusalWritesMessage239ToTheErrorLog) {
  installService();
  struct Case {
    const char* what;
    std::string messageFile;
    const char* expected;
  };
  std::string withText;
  const std::vector<platform::MessageEntry> entries{
      {239, "VKOIE239: The DMI service refused the component: %1.%2\r\n"}};
  ASSERT_EQ(platform::EncodeMessageFile(entries, withText), platform::Error::None);
  // The order matters: the second case leaves its message file on the machine, so the case without
  // one has to run first. Without the file only the message's name is logged; with it, %1 becomes
  // the code in eight hex digits, %2 adds nothing and the final line break is dropped.
  const Case cases[] = {
      {"no message file", "", "VKOIE239"},
      {"message file", withText, "VKOIE239: The DMI service refused the component: 0x00000005."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.messageFile.empty())
      machine.writeFile("C:\\VKOI\\VKOIMSG.MSG", c.messageFile);
    log.clear();
    std::uint32_t id = 9;
    // The stand-in refuses a MIF file that it cannot read with code 5.
    EXPECT_EQ(registerMif("C:\\PRODUCTS\\MISSING.MIF", id), 1);
    // A refusal must leave the caller's id alone.
    EXPECT_EQ(id, 9u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].file, kErrorLog);
    EXPECT_EQ(log[0].text, c.expected);
  }
}

TEST_F(DmiRegistrationTest, MifIsRewrittenWithVariables) {
  installService();
  ::setenv("H5BDMITESTDIR", "C:\\PROD\\X", 1);
  // The input mixes bare LF with CR LF, and the rewritten file has CR LF throughout. Backslashes
  // from a variable's value are doubled, while the one already in the file before A stays single.
  // Unset names and a lone percent sign pass through unchanged.
  machine.writeFile("C:\\PRODUCTS\\A.MIF",
                    "Path = \"%H5BDMITESTDIR%\\A\"\nTwice %H5BDMITESTDIR%%H5BDMITESTDIR%\r\n"
                    "Unset <%H5BDMIUNSET%> 100% done\n");
  std::uint32_t id = 0;
  EXPECT_EQ(registerMif("C:\\PRODUCTS\\A.MIF", id), 0);
  EXPECT_EQ(machine.readFile("C:\\PRODUCTS\\A.MIF"),
            "Path = \"C:\\\\PROD\\\\X\\A\"\r\nTwice C:\\\\PROD\\\\XC:\\\\PROD\\\\X\r\n"
            "Unset <%H5BDMIUNSET%> 100% done\r\n");
  ::unsetenv("H5BDMITESTDIR");
}

}  // namespace
}  // namespace installer::engine
