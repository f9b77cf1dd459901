// The User Name page alone: fill, store, Undo and cards read on the reader's thread.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <atomic>
#include <thread>

#include "editor/windows/card_reader.h"
#include "editor/windows/user_name_page.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// A reader whose "card" is handed in by the test; reads arrive on a thread of its own.
class FakeReader : public CardReader {
 public:
  explicit FakeReader(std::string card) : card_(std::move(card)) {}
  ~FakeReader() override { stopReading(); }
  bool open(std::uint16_t) override { return true; }
  bool close() override { return true; }
  bool startReading(std::uint16_t, CardDataListener& listener) override {
    thread_ = std::thread([this, &listener] {
      if (!stop_)
        listener.cardData(card_);
    });
    return true;
  }
  bool stopReading() override {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    return true;
  }
  // Record 2 as the low nibbles in hexadecimal; enough for the page.
  bool extractRecord(std::string_view data, std::uint8_t id, std::string& out) const override {
    out.clear();
    if (data.size() < 2 || static_cast<std::uint8_t>(data[1]) != id)
      return false;
    for (char c : data.substr(2))
      out += "0123456789ABCDEF"[static_cast<unsigned char>(c) & 0x0F];
    out += '\0';
    return true;
  }

 private:
  std::string card_;
  std::thread thread_;
  std::atomic<bool> stop_ = false;
};

class UserNamePageTest : public EditorTest {
 protected:
  void TearDown() override {
    SetCardReaderFactory({});
    EditorTest::TearDown();
  }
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
  user.setCardCode(std::string("12\0", 3));
  auto page = makePage();
  page->fill(&user);
  EXPECT_EQ(page->control<QLineEdit>(control_id::kUserName)->text(), "ANNA");
  EXPECT_EQ(page->control<QLineEdit>(control_id::kPasswordRepeat)->text(), "OLD");
  EXPECT_TRUE(Button(*page, control_id::kCardKept)->isChecked());
  EXPECT_TRUE(Button(*page, control_id::kCardKept)->isEnabled());
  EXPECT_TRUE(Button(*page, control_id::kCardNone)->isEnabled());
  EXPECT_FALSE(Button(*page, control_id::kCardNew)->isEnabled());

  Type(*page, control_id::kUserName, "anna b");
  Type(*page, control_id::kPassword, "neu");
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
  SetCardReaderFactory(
      [] { return std::make_unique<FakeReader>(std::string("\x03\x02\xA1\xB2", 4)); });
  UserObject user;
  user.setName("ANNA");
  auto page = makePage();
  page->fill(&user);
  ASSERT_TRUE(WaitUntil([&] { return Button(*page, control_id::kCardNew)->isChecked(); }));
  EXPECT_TRUE(Button(*page, control_id::kCardNew)->isEnabled());
  EXPECT_EQ(page->pendingCardCode(), std::string("12\0", 3));

  page->command(control_id::kUndo);
  EXPECT_FALSE(Button(*page, control_id::kCardNew)->isEnabled());
  EXPECT_TRUE(Button(*page, control_id::kCardNone)->isChecked());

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

}  // namespace
}  // namespace editor::app::windows::testing
