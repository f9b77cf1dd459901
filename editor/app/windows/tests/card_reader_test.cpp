// The card reader over the stand-in reader library: opening and checking the device, reads, the
// reading thread and its end, and a card swiped while a User Name page is open.
#include <QRadioButton>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "editor/windows/library_card_reader.h"
#include "editor/windows/user_name_page.h"
#include "editor_test_support.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/testing/built_files.h"

namespace editor::app::windows::testing {
namespace {

using namespace std::string_literals;

constexpr std::string_view kLibrary = "C:\\TRV\\DLL\\MAGCALLS.DLL";
constexpr std::string_view kDevice = "C:\\TRV\\MAGCARD";

// Collects the cards it is given. The lock is needed because cardData() runs on the reading thread
// while the test polls cards(), which for the same reason returns a copy.
class Listener : public CardDataListener {
 public:
  void cardData(std::string_view data) override {
    std::lock_guard lock(lock_);
    cards_.emplace_back(data);
  }
  std::vector<std::string> cards() const {
    std::lock_guard lock(lock_);
    return cards_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> cards_;
};

class CardReaderTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    installLibrary("MAGCALLS.DLL");
    configure("");
    // Loaded after the library is installed, and a condition for every call count: calls() asks
    // this copy.
    ASSERT_FALSE(platform::Failed(counter_.load(kLibrary)));
  }
  void TearDown() override {
    // Removes the factory a test may have installed, so that later tests do not get its reader.
    SetCardReaderFactory({});
    counter_.unload();
    EditorTest::TearDown();
  }

  void installLibrary(std::string_view builtName) {
    // Whichever built file is named ends up under the one path the reader loads, so a test can
    // swap in a different library.
    platform::testing::InstallBuiltFile(machine_, builtName, kLibrary);
  }
  void configure(std::string_view settings) {
    machine_.writeFile(std::string(kDevice) + "\\DEVICE.CFG", settings);
  }
  // Cards are written whole, as the machine tool does.
  void swipe(std::string_view bytes) {
    // Each swipe gets a new number, CARD1.CRD, then CARD2.CRD, so cards can queue up without
    // overwriting each other.
    const std::string card = std::string(kDevice) + "\\CARD" + std::to_string(++cards_) + ".CRD";
    ASSERT_FALSE(platform::Failed(platform::ReplaceFileAtomically(card, bytes)));
  }
  // Looks at the latest card only; an earlier one may have been taken or not.
  bool cardWaiting() const {
    return machine_.exists(std::string(kDevice) + "\\CARD" + std::to_string(cards_) + ".CRD");
  }

  // How often the library in the machine had an entry called; the test holds the library loaded
  // so the count outlives the readers.
  int calls(const char* entry) {
    int (*count)(const char*) = nullptr;
    // Gives -1 when the counting entry cannot be found, which no expected count equals.
    if (platform::Failed(counter_.entry("MAGSTANDINCALLS", count)))
      return -1;
    return count(entry);
  }

  platform::DynamicLibrary counter_;
  int cards_ = 0;
};

TEST_F(CardReaderTest, OpenChecksTheStatusWordAgainstTheMode) {
  struct Case {
    const char* settings;
    bool opens;
    int closes;  // MAGCLOSE calls of the open
  };
  // The status must contain 0x20 and no fault bit: 0x0030 and 0x0020 pass, 0x1020 has 0x20 but
  // also a fault, and 0x0010 lacks 0x20. A device that opened with a bad status must be closed
  // again, hence the one MAGCLOSE.
  const std::vector<Case> cases = {
      {"status=0x0030\n", true, 0},  {"status=0x0020\n", true, 0},
      {"status=0x1020\n", false, 1},                                 // a fault bit
      {"status=0x8030\n", false, 1}, {"status=0x0010\n", false, 1},  // 0x20 missing
      {"open=21\n", false, 0},                                       // not opened: nothing to close
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    configure(c.settings);
    // The library stays loaded across the cases and its counts add up, so each case compares
    // against the count before it.
    const int closedBefore = calls("MAGCLOSE");
    LibraryCardReader reader;
    ASSERT_TRUE(reader.usable());
    Listener listener;
    EXPECT_EQ(reader.open(UserNamePage::kReaderOpenMode), c.opens);
    EXPECT_EQ(calls("MAGCLOSE") - closedBefore, c.closes);
    EXPECT_EQ(reader.deviceHandle() != 0, c.opens);
    // After a refused open, starting, stopping and closing must all report failure too.
    EXPECT_EQ(reader.startReading(UserNamePage::kReadMode, listener), c.opens);
    EXPECT_EQ(reader.stopReading(), c.opens);
    EXPECT_EQ(reader.close(), c.opens);
    EXPECT_EQ(reader.deviceHandle(), 0);
  }
}

TEST_F(CardReaderTest, WithoutTheLibraryOrOneOfItsEntriesTheReaderIsUnusable) {
  // The empty name stands for no library at all; the other is a library that lacks an entry.
  for (const char* library : {"", "MAGNORST.DLL"}) {
    SCOPED_TRACE(library);
    // The test's own hold on the old library has to end before the file is deleted or replaced.
    counter_.unload();
    std::ignore = platform::DeleteFile(kLibrary);  // the case says what is there
    if (*library != 0) {
      installLibrary(library);
      ASSERT_FALSE(platform::Failed(counter_.load(kLibrary)));
    }
    LibraryCardReader reader;
    Listener listener;
    // A failed read must leave the caller's string alone, so it starts with a recognisable value.
    std::string data = "kept";
    EXPECT_FALSE(reader.usable());
    EXPECT_FALSE(reader.open(UserNamePage::kReaderOpenMode));
    EXPECT_FALSE(reader.startReading(UserNamePage::kReadMode, listener));
    EXPECT_FALSE(reader.readCard(UserNamePage::kReadMode, data));
    EXPECT_EQ(data, "kept");
    EXPECT_FALSE(reader.stopReading());
    EXPECT_FALSE(reader.close());
    // Without a library there is nothing loaded to ask for a count.
    if (*library != 0) {
      EXPECT_EQ(calls("MAGOPEN"), 0) << "nothing reaches a library that lacks an entry";
    }
  }
}

TEST_F(CardReaderTest, AReadDeliversWhatTheDeviceReadHeldToTheBuffer) {
  // The s suffix keeps the final zero byte, at which a plain literal would end when turned into a
  // string.
  const std::string tenBytes = "\x03\x02\xA1\xB2\x02\x05\x06\x01\x07\x00"s;
  const std::string long600(600, '\x01');
  struct Case {
    const char* what;
    const char* settings;
    std::string card;
    bool read;
    std::string data;
  };
  // The expected data follow from a buffer of 500 bytes. A 600-byte card is cut to 500; a length
  // of 600 with ten bytes read gives those ten and 490 zeros; a length of 4 gives the first four
  // bytes. Failed and rejected reads leave "before" in place.
  const std::vector<Case> cases = {
      {"a card", "", tenBytes, true, tenBytes},
      {"1548 with ten bytes", "readresult=1548\n", tenBytes, true, tenBytes},
      {"a card longer than the buffer", "", long600, true, long600.substr(0, 500)},
      {"a length word past the buffer", "length=600\n", tenBytes, true,
       tenBytes + std::string(490, '\0')},
      {"a shorter length word", "length=4\n", tenBytes, true, tenBytes.substr(0, 4)},
      {"a failed read", "readresult=7\n", tenBytes, false, "before"},
      {"rejected data", "", "\x03\x40\x01\x02"s, false, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.settings);
    LibraryCardReader reader;
    ASSERT_TRUE(reader.open(UserNamePage::kReaderOpenMode));
    swipe(c.card);
    std::string data = "before";
    EXPECT_EQ(reader.readCard(UserNamePage::kReadMode, data), c.read);
    EXPECT_EQ(data, c.data);
    // Holds for the failed and rejected cases as well: the card is used up even if no data come
    // back.
    EXPECT_FALSE(cardWaiting()) << "the read took the card";
  }
}

TEST_F(CardReaderTest, TheThreadHandsOnEachCardAndNothingAfterTheStop) {
  LibraryCardReader reader;
  Listener listener;
  ASSERT_TRUE(reader.open(UserNamePage::kReaderOpenMode));
  ASSERT_TRUE(reader.startReading(UserNamePage::kReadMode, listener));
  EXPECT_FALSE(reader.startReading(UserNamePage::kReadMode, listener)) << "one thread a reader";
  swipe("\x03\x02\xA1\xB2"s);
  swipe("\x40\x40"s);  // rejected: never heard of
  swipe("\x02\x02\x05"s);
  // Waiting for the third card to be taken as well as for two deliveries shows that the rejected
  // card between them did not stop the thread.
  ASSERT_TRUE(WaitUntil([&] { return listener.cards().size() == 2 && !cardWaiting(); }));
  EXPECT_EQ(listener.cards(), (std::vector<std::string>{"\x03\x02\xA1\xB2"s, "\x02\x02\x05"s}));

  // The thread waits in a read now; the stop ends it there.
  EXPECT_TRUE(reader.stopReading());
  // At least one, as the stop may have to abort more than once.
  EXPECT_GE(calls("MAGABORT"), 1);
  // Counted after the stop, so any increase below would be a read made by a thread that should
  // have ended.
  const int reads = calls("MAGREADDATA");
  swipe("\x02\x02\x09"s);
  // Gives a thread still running time to take the card; without the pause the checks could pass
  // too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls("MAGREADDATA"), reads);
  EXPECT_TRUE(cardWaiting());
  EXPECT_EQ(listener.cards().size(), 2u);

  // Open again after the stop: reading goes on.
  ASSERT_TRUE(reader.startReading(UserNamePage::kReadMode, listener));
  // No new swipe is needed: the card left waiting after the stop becomes the third.
  ASSERT_TRUE(WaitUntil([&] { return listener.cards().size() == 3; }));
}

TEST_F(CardReaderTest, ADeviceThatFailsAtOnceIsNotReadInATightLoop) {
  configure("readfail=22\n");
  LibraryCardReader reader;
  Listener listener;
  ASSERT_TRUE(reader.open(UserNamePage::kReaderOpenMode));
  ASSERT_TRUE(reader.startReading(UserNamePage::kReadMode, listener));
  // Long enough for several attempts. At least two reads show that the thread tries again after a
  // failure, and fewer than 40 in 400 ms mean that it pauses more than about 10 ms between them on
  // average.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(reader.stopReading());
  const int reads = calls("MAGREADDATA");
  EXPECT_GE(reads, 2);
  // Reading again at once would have made thousands of reads.
  EXPECT_LT(reads, 40);
  EXPECT_TRUE(listener.cards().empty());
}

TEST_F(CardReaderTest, AReaderDestroyedWhileReadingLeavesNothingRunning) {
  Listener listener;
  {
    LibraryCardReader reader;
    ASSERT_TRUE(reader.open(UserNamePage::kReaderOpenMode));
    ASSERT_TRUE(reader.startReading(UserNamePage::kReadMode, listener));
    // Lets the thread get into a read, so the destructor meets it at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The test calls neither stopReading() nor close(), so this one close comes from the destructor.
  EXPECT_EQ(calls("MAGCLOSE"), 1);
  const int reads = calls("MAGREADDATA");
  swipe("\x02\x02\x05"s);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls("MAGREADDATA"), reads);
  EXPECT_TRUE(listener.cards().empty());
}

TEST_F(CardReaderTest, ASwipedCardBecomesTheUserNamePagesNewCardCode) {
  // Must come before the page is built, since the page asks for its reader in its constructor.
  LibraryCardReader::Install();
  UserObject user;
  user.setName("ANNA");
  user.setCardCode("99\0"s);
  // Declared before the page, so the page is destroyed first and the holder does not try to delete
  // a child that lives on the stack.
  QWidget holder;
  {
    UserNamePage page(&holder, UserNameTaken{});
    page.fill(&user);
    auto* fresh = page.control<QRadioButton>(control_id::kCardNew);
    // The user already has a code, so fill() chose Kept, and New stays off until a card comes.
    EXPECT_FALSE(fresh->isEnabled());
    swipe("\x00\x03\x01\x5F\x3C\x04\x02\xA1\xB2\xC3"s);
    // The button changes through a queued call, so the test has to wait for it. The same call
    // enables the button before checking it, which is why the next line needs no wait.
    ASSERT_TRUE(WaitUntil([&] { return fresh->isChecked(); }));
    EXPECT_TRUE(fresh->isEnabled());
    EXPECT_EQ(page.pendingCardCode(), "123\0"s);
    // Passes because both password fields are equally empty, the user is no administrator, and no
    // name check was given.
    ASSERT_TRUE(page.validate());
    page.store();
  }
  std::string code;
  EXPECT_TRUE(user.cardCode(code));
  EXPECT_EQ(code, "123\0"s);
  // Counted after the inner block, whose end destroyed the page and with it the reader.
  EXPECT_EQ(calls("MAGCLOSE"), 1) << "the page closes its reader";
}

}  // namespace
}  // namespace editor::app::windows::testing
