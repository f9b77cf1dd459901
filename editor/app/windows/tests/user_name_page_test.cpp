// The User Name page alone: fill, store, Undo and cards read on the reader's thread.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <thread>
#include <type_traits>

#include "editor/windows/card_reader.h"
#include "editor/windows/user_name_page.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// A reader whose "card" is handed in by the test; reads arrive on a thread of its own.
class FakeReader : public CardReader {
 public:
  explicit FakeReader(std::string card) : card_(std::move(card)) {}
  // Destroying a std::thread that is still joinable ends the program, so the destructor stops and
  // joins first.
  ~FakeReader() override { stopReading(); }
  bool open(std::uint16_t) override { return true; }
  bool close() override { return true; }
  // The thread keeps a reference to the listener, so the listener must live until stopReading has
  // returned. Each start hands in the card once. The stop flag is never set back, so a reader that
  // was stopped delivers nothing more.
  bool startReading(std::uint16_t, CardDataListener& listener) override {
    thread_ = std::thread([this, &listener] {
      if (!stop_)
        listener.cardData(card_);
    });
    return true;
  }
  // The flag goes up before the join, and once this returns no cardData call is running. A second
  // call, such as the destructor's, finds nothing to join and does no harm.
  bool stopReading() override {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    return true;
  }
  // Record 2 as the low nibbles in hexadecimal; enough for the page.
  bool extractRecord(std::string_view data, std::uint8_t id, std::string& out) const override {
    // Cleared first, so a refused record leaves no old text behind.
    out.clear();
    // The second byte is compared with the wanted id; the first one is not looked at.
    if (data.size() < 2 || static_cast<std::uint8_t>(data[1]) != id)
      return false;
    // For the bytes 03 02 A1 B2 and id 2 the low nibbles of A1 and B2 give "12".
    for (char c : data.substr(2))
      out += "0123456789ABCDEF"[static_cast<unsigned char>(c) & 0x0F];
    // The closing zero is part of the code, so "12" is three bytes long and the tests compare it
    // with an explicit length of 3.
    out += '\0';
    return true;
  }

 private:
  std::string card_;
  std::thread thread_;
  // Atomic because the thread that stops the reader sets it while the reader's thread reads it.
  std::atomic<bool> stop_ = false;
};

class UserNamePageTest : public EditorTest {
 protected:
  using EditorTest::EditorTest;
  // The factory is global and would otherwise hand the fake reader to the pages of later tests.
  void TearDown() override {
    SetCardReaderFactory({});
    EditorTest::TearDown();
  }
  // The page is a local of the test and holder_ a member of the fixture, so the page is destroyed
  // before its parent. A second call replaces the holder, so the page made earlier must be gone by
  // then.
  std::unique_ptr<UserNamePage> makePage() {
    holder_ = std::make_unique<QWidget>();
    return std::make_unique<UserNamePage>(holder_.get(), UserNameTaken{});
  }
  static QRadioButton* Button(UserNamePage& page, ResourceId id) {
    return page.control<QRadioButton>(id);
  }
  std::unique_ptr<QWidget> holder_;
};

TEST_F(UserNamePageTest, FillShowsTheUserAndStoreWritesUpperCase) {
  UserObject user;
  user.setName("ANNA");
  user.setPassword("OLD");
  // The length is given because a string built from the literal alone would stop before the zero.
  user.setCardCode(std::string("12\0", 3));
  auto page = makePage();
  page->fill(&user);
  EXPECT_EQ(page->control<QLineEdit>(control_id::kUserName)->text(), "ANNA");
  EXPECT_EQ(page->control<QLineEdit>(control_id::kPasswordRepeat)->text(), "OLD");
  // A user with a card code starts on Kept, with None as the alternative. New stays off until a
  // card has been read.
  EXPECT_TRUE(Button(*page, control_id::kCardKept)->isChecked());
  EXPECT_TRUE(Button(*page, control_id::kCardKept)->isEnabled());
  EXPECT_TRUE(Button(*page, control_id::kCardNone)->isEnabled());
  EXPECT_FALSE(Button(*page, control_id::kCardNew)->isEnabled());

  Type(*page, control_id::kUserName, "anna b");
  Type(*page, control_id::kPassword, "neu");
  // The two entries differ in case only and still pass validate(); the password is stored as
  // "NEU".
  Type(*page, control_id::kPasswordRepeat, "NEU");
  ASSERT_TRUE(page->validate());
  page->store();
  std::string value;
  EXPECT_TRUE(user.name(value));
  EXPECT_EQ(value, "ANNA B");
  EXPECT_TRUE(user.password(value));
  EXPECT_EQ(value, "NEU");
  EXPECT_TRUE(user.cardCode(value)) << "Kept leaves the card code";

  Button(*page, control_id::kCardNone)->setChecked(true);
  page->store();
  EXPECT_FALSE(user.cardCode(value));
}

TEST_F(UserNamePageTest, ACardReadSelectsNewAndUndoGoesBack) {
  // The factory has to be in place before the page is made and filled.
  SetCardReaderFactory(
      [] { return std::make_unique<FakeReader>(std::string("\x03\x02\xA1\xB2", 4)); });
  UserObject user;
  user.setName("ANNA");
  auto page = makePage();
  page->fill(&user);
  // The card arrives on another thread at some time after fill, so the test waits for its effect
  // instead of checking at once.
  ASSERT_TRUE(WaitUntil([&] { return Button(*page, control_id::kCardNew)->isChecked(); }));
  EXPECT_TRUE(Button(*page, control_id::kCardNew)->isEnabled());
  EXPECT_EQ(page->pendingCardCode(), std::string("12\0", 3));

  page->command(control_id::kUndo);
  EXPECT_FALSE(Button(*page, control_id::kCardNew)->isEnabled());
  EXPECT_TRUE(Button(*page, control_id::kCardNone)->isChecked());

  // Undo switched the button off but kept the code that was read: selecting New from code, which
  // works on a disabled button too, still stores "12" with its zero.
  Button(*page, control_id::kCardNew)->setChecked(true);
  page->store();
  std::string code;
  EXPECT_TRUE(user.cardCode(code));
  EXPECT_EQ(code, std::string("12\0", 3));
}

TEST_F(UserNamePageTest, WithoutAReaderThePageWorks) {
  UserObject user;
  auto page = makePage();
  page->fill(&user);
  EXPECT_TRUE(Button(*page, control_id::kCardNone)->isChecked());
  EXPECT_FALSE(Button(*page, control_id::kCardNew)->isEnabled());
  EXPECT_FALSE(Button(*page, control_id::kCardKept)->isEnabled());
  // A nameless new user keeps its field as typed on Undo.
  Type(*page, control_id::kUserName, "X");
  page->command(control_id::kUndo);
  EXPECT_EQ(page->control<QLineEdit>(control_id::kUserName)->text(), "X");
}

class UserNamePageOnDoubleByteMachine : public UserNamePageTest {
 protected:
  // 932 is the code page of the machine; the drives are the usual ones.
  UserNamePageOnDoubleByteMachine() : UserNamePageTest(UsualDrives(), 932) {}
};

// A password is stored in 31 bytes of the code page: on a double-byte machine the fields take
// whole characters up to that, however the text comes in.
TEST_F(UserNamePageOnDoubleByteMachine, PasswordFieldsTakeWholeCharactersUpTo31Bytes) {
  const QString wide = QString::fromUtf8("\xE3\x81\x82");  // two bytes in code page 932
  const std::string wideBytes = "\x82\xA0";
  const auto repeated = [](const auto& text, int times) {
    // decltype(text) is a const reference, so both are stripped to get a string that can grow. The
    // helper serves QString and std::string alike.
    std::remove_cvref_t<decltype(text)> out;
    for (int i = 0; i < times; ++i)
      out += text;
    return out;
  };
  struct Case {
    const char* what;
    QString entered;
    bool pasted;
    std::string stored;
  };
  // 16 wide characters would need 32 bytes, so 15 stay, making 30, and the last byte is left
  // unused rather than filled with half a character. With "a" in front, 1 + 30 is exactly 31.
  // After 30 letters a wide character would reach 32 and is dropped, while "q" still makes 31.
  // Latin letters are stored in upper case.
  const std::vector<Case> cases = {
      {"16 double-byte characters typed", repeated(wide, 16), false, repeated(wideBytes, 15)},
      {"20 double-byte characters pasted", repeated(wide, 20), true, repeated(wideBytes, 15)},
      {"one byte and 16 double-byte characters", "a" + repeated(wide, 16), false,
       "A" + repeated(wideBytes, 15)},
      {"a single-byte character still fits after a double-byte one did not",
       QString(30, QLatin1Char('p')) + wide + "q", false, std::string(30, 'P') + "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserObject user;
    user.setName("KANRI");
    auto page = makePage();
    page->fill(&user);
    // Both fields get the same input, since validate() compares them.
    for (ResourceId id : {control_id::kPassword, control_id::kPasswordRepeat}) {
      auto* field = page->control<QLineEdit>(id);
      if (c.pasted)
        field->insert(c.entered);
      else
        TypeKeys(*field, c.entered);
    }
    ASSERT_TRUE(page->validate());
    page->store();
    std::string password;
    EXPECT_TRUE(user.password(password));
    EXPECT_EQ(password, c.stored);
  }
}

}  // namespace
}  // namespace editor::app::windows::testing
