// The installer message box: texts from the real message file, the answers an unattended run
// gives by itself, the boxes a person answers, the error-log lines, the hand-over to the
// unattended driver and the overall result code.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/res/resource_blob.h"
#include "platform/testing/built_files.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/inst_message.h"
#include "window/kit_context.h"

using namespace installer::foundation;
using namespace installer::language;
using namespace installer::shared;

namespace installer::window {
namespace {

namespace win = platform::win;

// One window system for the whole program, as in the window program.
class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { system_ = std::make_unique<win::WindowSystem>(); }
  void TearDown() override { system_.reset(); }

 private:
  std::unique_ptr<win::WindowSystem> system_;
};
// GoogleTest takes ownership of the environment and deletes it. This line runs during static
// initialisation, but SetUp waits for RUN_ALL_TESTS, so the window system exists before the first
// test and not already at load time.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

// The two offsets count from different starts: the error log's from the options area inside the
// installer block, the program directory's from the kit's separate options record.
constexpr std::size_t kOptionsErrorLog = 12326;
constexpr std::size_t kOptionsProgramDirectory = 11558;
constexpr char kErrorLog[] = "C:\\ERRORS.LOG";

// Binary mode keeps the line ends and any control bytes as they are. A file that cannot be opened
// gives an empty string here, so the failure shows only later, in the tests that compare texts.
std::string HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The caller must leave room for the text and one more byte, as nothing here checks the record's
// size.
void PutText(std::span<std::byte> record, std::size_t offset, std::string_view text) {
  std::memcpy(record.data() + offset, text.data(), text.size());
  record[offset + text.size()] = std::byte{0};
}

// Empty lines are dropped and a trailing carriage return is cut, so the tests count only lines
// with content.
std::vector<std::string> Lines(const std::string& contents) {
  std::vector<std::string> lines;
  std::istringstream in(contents);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one.
platform::res::ResourceLibrary StringLibrary() {
  const std::vector<platform::res::CompiledResource> strings = {
      {platform::res::ResourceType::String, 310, "Installer"},
      {platform::res::ResourceType::String, 802, "   Response==> YES"},
      {platform::res::ResourceType::String, 803, "   Response==> NO"},
      {platform::res::ResourceType::String, 804, "   Response==> CANCEL"},
  };
  std::string blob;
  EXPECT_TRUE(platform::res::EncodeResourceBlob(strings, blob));
  platform::res::ResourceLibrary library;
  EXPECT_EQ(library.loadBlob(std::move(blob)), platform::Error::None);
  return library;
}

class InstMessageTest : public ::testing::Test {
 protected:
  // The kit is one object for the whole program, while the buffers, the block and the library
  // belong to the fixture and are new for each test. The message file and the program directory
  // must agree, because texts are looked up in that directory.
  void SetUp() override {
    machine_.writeFile("C:\\VKOI\\VKOIMSG.MSG",
                       HostFile(platform::testing::BuiltFile("VKOIMSG.MSG")));
    PutText(options_, kOptionsProgramDirectory, "C:\\VKOI\\");
    PutText(block_.commandLineOptions(), kOptionsErrorLog, kErrorLog);
    KitContext& kit = WindowKit();
    // Starting from a default kit drops what an earlier test set, such as the main frame.
    kit = KitContext{};
    kit.options = options_;
    kit.block = block_;
    kit.resources = &library_;
    // Recording the call in place of running the real end step lets a test check who was handed
    // over and for which message.
    kit.unattendedEndStep = [this](win::WindowHandle owner, int message) {
      handedOver_.push_back({owner, message});
    };
  }
  void TearDown() override {
    // This must happen before the members are destroyed: the kit holds a pointer to library_ and a
    // callback that captures this, and a responder captures locals of a test that has already
    // returned.
    WindowKit() = KitContext{};
    (void)win::SetBoxResponder({});
  }

  // Tests call this after SetUp has filled the kit and do not assign the options again, so they
  // rely on the kit reading this same buffer.
  void SetNonInteractive() { options_[11556] = std::byte{1}; }
  void SetNoMessages() { options_[14374] = std::byte{1}; }
  // A log that was never created counts as no lines, so a test can ask for the lines without
  // checking for the file first.
  std::vector<std::string> LogLines() {
    return machine_.exists(kErrorLog) ? Lines(machine_.readFile(kErrorLog))
                                      : std::vector<std::string>{};
  }

  struct HandOver {
    win::WindowHandle owner;
    int message;
    bool operator==(const HandOver&) const = default;
  };

  platform::testing::TempMachine machine_;
  std::vector<std::byte> options_ = std::vector<std::byte>(KitOptionsLayout::kSize);
  std::vector<std::byte> blockBytes_ = std::vector<std::byte>(InstBlockLayout::kSize);
  // Members are initialised in the order of declaration, so blockBytes_ has to stay above block_,
  // which is built over it.
  InstBlock block_{blockBytes_};
  platform::res::ResourceLibrary library_ = StringLibrary();
  std::vector<HandOver> handedOver_;
};

// Two blanks must stand before the text and at least one character before those. For the 17
// characters of "   Response==> NO" the line therefore needs 20 or more, so a line with the bare
// text alone fails.
bool EndsWith(const std::string& line, const std::string& text) {
  return line.size() > text.size() + 2 &&
         line.compare(line.size() - text.size() - 2, std::string::npos, "  " + text) == 0;
}

TEST_F(InstMessageTest, LoadsTextsFromTheProgramDirectoryWithInserts) {
  // Only the second insert is filled, and it is the one that message 188 shows.
  const std::string text = LoadMessageText(188, {"", "D:\\README.TXT", "", ""});
  EXPECT_EQ(text.rfind("VKOIE188: The file D:\\README.TXT cannot be opened", 0), 0u) << text;
  EXPECT_FALSE(text.ends_with("\r\n"));
  // Number 99 has no text in the file, so the answer is the bare identifier with the number padded
  // by a blank to three places.
  EXPECT_EQ(LoadMessageText(99, {}), "VKOIE 99");
  // A limit of 10 gives nine characters, just as the six-byte buffer below gives five and keeps
  // its last byte for the terminating NUL.
  EXPECT_EQ(LoadMessageText(188, {}, 10), "VKOIE188:");

  std::array<char, 6> buffer{};
  LoadMessageText(188, {}, buffer);
  EXPECT_STREQ(buffer.data(), "VKOIE");

  WindowKit().options = {};  // no program directory: found by name alone, nowhere here
  EXPECT_EQ(LoadMessageText(188, {}), "VKOIE188");
}

TEST_F(InstMessageTest, UnattendedAnswersAndLogLinesByStyle) {
  struct Case {
    std::uint16_t style;
    std::uint16_t answer;
    const char* responseLine;  // nullptr: none
  };
  // In this table an answer of OK has no response line, while Yes and Cancel each have one.
  const Case cases[] = {
      {0, MBID_OK, nullptr},
      {1, MBID_OK, nullptr},
      {2, MBID_CANCEL, "   Response==> CANCEL"},
      {3, MBID_CANCEL, "   Response==> CANCEL"},
      {4, MBID_YES, "   Response==> YES"},
      {5, MBID_YES, "   Response==> YES"},
      {6, MBID_CANCEL, "   Response==> CANCEL"},
      {7, MBID_CANCEL, "   Response==> CANCEL"},
      {8, MBID_CANCEL, "   Response==> CANCEL"},
      {STYLE_HELP_ERROR_CANCEL, MBID_CANCEL, "   Response==> CANCEL"},
      {STYLE_HELP_ERROR_RETRY_CANCEL, MBID_CANCEL, "   Response==> CANCEL"},
      {STYLE_HELP_ERROR_OK, MBID_OK, nullptr},
      {STYLE_HELP_QUESTION_YES_NO, MBID_YES, "   Response==> YES"},
      {STYLE_HELP_WARNING_OK_CANCEL, MBID_OK, nullptr},
      {STYLE_ERROR_CANCEL, MBID_CANCEL, "   Response==> CANCEL"},
      {STYLE_INFORMATION_OK, MBID_OK, nullptr},
  };
  SetNonInteractive();
  // The responder would answer OK, so a box shown by mistake is caught by this flag and also by
  // the cases that expect Yes or Cancel.
  bool shown = false;
  (void)win::SetBoxResponder([&](const win::BoxRequest&) {
    shown = true;
    return win::BoxAnswer::Ok;
  });
  const std::string text = LoadMessageText(188, {"", "X.TXT", "", ""});
  // The log is not emptied between the cases, so this is a running total over all of them.
  std::size_t expectedLines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    handedOver_.clear();
    EXPECT_EQ(ShowInstMessage(42, 188, "", "X.TXT", "", "", c.style), c.answer);
    EXPECT_EQ(UnattendedAnswer(c.style), c.answer);
    const std::vector<std::string> lines = LogLines();
    expectedLines += c.responseLine != nullptr ? 2 : 1;
    // The checks below index into the lines, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), expectedLines);
    // Index of this case's message text. Styles 0 and 1 add one line each, at 0 and 1; style 2
    // brings the total to 4, so its text is at 4 - 2 = 2 and its response at 3.
    const std::size_t textLine = expectedLines - (c.responseLine != nullptr ? 2 : 1);
    EXPECT_TRUE(EndsWith(lines[textLine], text)) << lines[textLine];
    if (c.responseLine != nullptr) {
      EXPECT_TRUE(EndsWith(lines.back(), c.responseLine)) << lines.back();
    }
    // Only a cancel hands over (188 is neither an end message nor a "No" question).
    const std::vector<HandOver> expected =
        c.answer == MBID_CANCEL ? std::vector<HandOver>{{42, 188}} : std::vector<HandOver>{};
    EXPECT_EQ(handedOver_, expected);
  }
  EXPECT_FALSE(shown);
  EXPECT_EQ(block_.resultCode(), 0x1604);  // 188's group
}

TEST_F(InstMessageTest, APersonAnswersTheBox) {
  std::vector<win::BoxRequest> requests;
  // The responder captures this by reference, so assigning a new value changes the next answer
  // without installing another responder.
  win::BoxAnswer reply = win::BoxAnswer::No;
  (void)win::SetBoxResponder([&](const win::BoxRequest& request) {
    requests.push_back(request);
    return reply;
  });

  EXPECT_EQ(ShowInstMessage(7, 125, "", "", "", "", STYLE_HELP_QUESTION_YES_NO), MBID_NO);
  ASSERT_EQ(requests.size(), 1u);
  // No main frame is set yet, so the caption comes from string 310 of the library.
  EXPECT_EQ(requests[0].caption, "Installer");
  EXPECT_EQ(requests[0].windowId, 125);
  // The box gets the caller's style with 0x4000 added.
  EXPECT_EQ(requests[0].style, STYLE_HELP_QUESTION_YES_NO | 0x4000);
  EXPECT_EQ(requests[0].text, LoadMessageText(125, {}));
  EXPECT_EQ(handedOver_, (std::vector<HandOver>{{7, 125}}));  // "No" to 125 ends the run
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(EndsWith(lines[1], "   Response==> NO"));

  // The main frame's title replaces the caption; "Yes" to 125 goes on, "Yes" to 133 hands over.
  win::FrameSpec spec;
  spec.title = "Installer - Main";
  const win::FrameWindows main = win::CreateFrameWindow(spec);
  ASSERT_NE(main.frame, win::kNoWindow);
  WindowKit().mainFrame = main.frame;
  reply = win::BoxAnswer::Yes;
  // The earlier "No" left an entry, which would hide whether "Yes" hands over.
  handedOver_.clear();
  EXPECT_EQ(ShowInstMessage(7, 125, "", "", "", "", STYLE_HELP_QUESTION_YES_NO), MBID_YES);
  EXPECT_EQ(requests.back().caption, "Installer - Main");
  EXPECT_TRUE(handedOver_.empty());
  EXPECT_EQ(ShowInstMessage(7, 133, "", "", "", "", STYLE_HELP_QUESTION_YES_NO), MBID_YES);
  EXPECT_EQ(handedOver_, (std::vector<HandOver>{{7, 133}}));

  // An OK box logs its text only.
  reply = win::BoxAnswer::Ok;
  const std::size_t before = LogLines().size();
  // The answer follows the person's reply and not the style: the unattended table gives Cancel for
  // this same style.
  EXPECT_EQ(ShowInstMessage(7, 154, "", "", "", "", STYLE_ERROR_CANCEL | 0), MBID_OK);
  EXPECT_EQ(LogLines().size(), before + 1);
  platform::BestEffort(win::DestroyWindowTree(main.frame));
}

TEST_F(InstMessageTest, EndMessagesUnderTheNoMessagesOption) {
  SetNoMessages();
  // The responder answers Cancel, so the OK expected from message 135 cannot have come from a box.
  bool shown = false;
  (void)win::SetBoxResponder([&](const win::BoxRequest&) {
    shown = true;
    return win::BoxAnswer::Cancel;
  });
  block_.setResultCode(0x0800);  // a code of no class: reset by an end message
  EXPECT_EQ(ShowInstMessage(9, 135, "1 min", "PROD", "", "", STYLE_INFORMATION_OK), MBID_OK);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(LogLines().empty());
  // An end message hands over even though its answer is OK and neither a box nor a log line was
  // made.
  EXPECT_EQ(handedOver_, (std::vector<HandOver>{{9, 135}}));
  EXPECT_EQ(block_.resultCode(), 0);

  // Other messages are still shown under the option.
  EXPECT_EQ(ShowInstMessage(9, 188, "", "", "", "", STYLE_HELP_ERROR_CANCEL), MBID_CANCEL);
  EXPECT_TRUE(shown);
}

TEST_F(InstMessageTest, APackagesSuccessTextReplacesTheEndMessage) {
  SetNonInteractive();
  ASSERT_EQ(SetVariable("VKOIWHERE", "C:\\PROD"), 1);
  // The variable is replaced when the message is shown, so the log holds the directory and not the
  // name between percent signs.
  block_.record().setText(PackageContextLayout::kInstallMessage, "Installed in %VKOIWHERE%.");
  EXPECT_EQ(ShowInstMessage(0, 135, "1 min", "PROD", "", "", STYLE_INFORMATION_OK), MBID_OK);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(EndsWith(lines[0], "Installed in C:\\PROD.")) << lines[0];
  // The update's own text is empty: the message file's text stands.
  EXPECT_EQ(ShowInstMessage(0, 136, "1 min", "PROD", "", "", STYLE_INFORMATION_OK), MBID_OK);
  EXPECT_TRUE(EndsWith(LogLines().back(), LoadMessageText(136, {"1 min", "PROD", "", ""})));
}

TEST_F(InstMessageTest, NothingIsLoggedWithoutAnErrorLogOrABlock) {
  SetNonInteractive();
  // SetUp wrote the log's name through the options area; seen from the whole record, its offset is
  // the sum of both offsets.
  block_.record().setText(TextField{InstBlockLayout::kCommandLineOptions + kOptionsErrorLog, 256},
                          "");
  EXPECT_EQ(ShowInstMessage(0, 188, "", "", "", "", STYLE_HELP_ERROR_CANCEL), MBID_CANCEL);
  // The result code is kept in the block whether or not there is a log to write to.
  EXPECT_EQ(block_.resultCode(), 0x1604);
  // Only the kit loses its block; block_ still holds the old code, so the last check can show that
  // it was not touched.
  WindowKit().block = InstBlock();
  EXPECT_EQ(ShowInstMessage(0, 107, "", "", "", "", STYLE_HELP_QUESTION_YES_NO), MBID_YES);
  EXPECT_FALSE(machine_.exists(kErrorLog));
  EXPECT_EQ(block_.resultCode(), 0x1604);  // no block: no result code kept (107 would give 0x0800)
}

TEST_F(InstMessageTest, ResultCodeRules) {
  SetNonInteractive();
  // An ending under VKOIRUSH=SYS with a success-class code becomes 0xFE00.
  ASSERT_EQ(SetVariable("VKOIRUSH", "SYS"), 1);
  // The steps below build on each other: each starts from the code that the one before it left, so
  // their order matters.
  block_.setResultCode(0);
  (void)ShowInstMessage(0, 135, "", "", "", "", STYLE_INFORMATION_OK);
  EXPECT_EQ(block_.resultCode(), 0xFE00);
  // An error-class code stays under SYS.
  (void)ShowInstMessage(0, 188, "", "", "", "", STYLE_HELP_ERROR_CANCEL);
  EXPECT_EQ(block_.resultCode(), 0x1604);
  (void)ShowInstMessage(0, 217, "", "", "", "", STYLE_INFORMATION_OK);
  // Message 217 leaves 0x1604 alone here, yet the same call turns it into 0 once VKOIRUSH is
  // cleared, so the variable alone makes the difference.
  EXPECT_EQ(block_.resultCode(), 0x1604);

  // Without SYS an end message clears a code of no class; other messages leave it.
  ASSERT_EQ(ClearVariable("VKOIRUSH"), 1);
  (void)ShowInstMessage(0, 154, "", "", "", "", STYLE_ERROR_CANCEL);
  EXPECT_EQ(block_.resultCode(), 0x1604);
  (void)ShowInstMessage(0, 217, "", "", "", "", STYLE_INFORMATION_OK);
  EXPECT_EQ(block_.resultCode(), 0);
  block_.setResultCode(0xFE10);  // a code in a class stays
  (void)ShowInstMessage(0, 143, "", "", "", "", STYLE_INFORMATION_OK);
  EXPECT_EQ(block_.resultCode(), 0xFE10);
}

}  // namespace
}  // namespace installer::window
