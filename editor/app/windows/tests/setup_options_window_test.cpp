// The setup options and password settings windows: what they show of the stored values, what OK
// stores, and the spin buttons that follow their radio buttons.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <optional>

#include "editor/windows/editor_resources.h"
#include "editor/windows/setup_options_window.h"
#include "editor/windows/setup_windows.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// Exercises the setup options and password settings windows against a real settings store. A
// callback checks or operates the controls while a window is up, a button closes it, and the
// stored values are read back afterwards. Both windows pair radio buttons with a spin box that is
// enabled for one choice and falls to 0 for the other. Further tests cover cancelling, a write
// that fails and text the code page cannot hold, where the window stays usable for a second try.
constexpr ResourceId kOptions = 1018, kPasswords = 1023;

// A missing control is recorded with its id before the pointer is used, so the log tells which one
// it was.
template <typename Control>
Control& Find(QWidget& window, ResourceId id) {
  auto* control = window.findChild<Control*>(Canvas::ObjectName(id));
  EXPECT_NE(control, nullptr) << id;
  return *control;
}

// Goes through the common base class, so it serves radio buttons and check boxes alike.
bool Checked(QWidget& window, ResourceId id) {
  return Find<QAbstractButton>(window, id).isChecked();
}

class SetupOptionsTest : public EditorTest {
 protected:
  // Registration comes before any run, since the windows are asked for by frame id. The store is
  // new for each test, so language and duplicate mode start out absent.
  void SetUp() override {
    EditorTest::SetUp();
    SetupOptionsWindow::Register();
    PasswordSettingsWindow::Register();
    makeEditorIni();
    ReplaceSettings();
  }

  static std::string Text(bool (SettingsStore::*read)(std::string&) const) {
    std::string value = "<absent>";
    (Settings().*read)(value);
    return value;
  }
  // The -1 stands for an absent number and cannot be confused with a stored one here, as the tests
  // store 0 or more.
  static std::int32_t Integer(bool (SettingsStore::*read)(std::int32_t&) const) {
    std::int32_t value = -1;
    (Settings().*read)(value);
    return value;
  }
};

TEST_F(SetupOptionsTest, OptionsShownFromTheStoreAndStoredByOk) {
  const struct {
    const char* name;
    // Without a value nothing is written, so the setting keeps what the store already has. The
    // rows share one store, which is why the row with nothing stored comes first.
    std::optional<std::string> language;
    std::optional<std::int32_t> mode;
    std::int32_t timeout;
    // shown
    bool english, german;
    // At most one of the three radio buttons is checked. Mode 3 has no button, so none is checked
    // and OK stores 0.
    ResourceId modeShown;  // 0: none
    bool waits;
    int seconds;
    // stored by OK unchanged
    std::string languageStored;
    // OK without a change can still alter the store, as it writes what the controls show: a
    // timeout of 20 is shown as 15 and stored as 15, and OTHERLIB, matching neither language
    // button, is replaced by TALVIREN.
    std::int32_t modeStored, timeoutStored;
  } cases[] = {
      {"nothing stored", {}, {}, 0, true, false, 397, false, 0, "TALVIREN", 0, 0},
      {"German, replace, 5 s", "TALVIREG", 1, 5, false, true, 398, true, 5, "TALVIREG", 1, 5},
      {"English, update", "TALVIREN", 2, 0, true, false, 399, false, 0, "TALVIREN", 2, 0},
      {"other library, mode 3, 20 s", "OTHERLIB", 3, 20, false, false, 0, true, 15, "TALVIREN", 0,
       15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.language) {
      ASSERT_TRUE(Settings().setLanguage(*c.language));
    }
    if (c.mode) {
      ASSERT_TRUE(Settings().setDuplicateMode(*c.mode));
    }
    // Written in each row, unlike the two settings above, so the timeout is present even in the
    // first one.
    ASSERT_TRUE(Settings().setLanTimeout(c.timeout));
    EXPECT_EQ(runSetupWindow(kOptions,
                             [&](ModalFrame& frame) {
                               EXPECT_EQ(Checked(frame, 392), c.english);
                               EXPECT_EQ(Checked(frame, 393), c.german);
                               for (const ResourceId id : {397, 398, 399})
                                 EXPECT_EQ(Checked(frame, id), id == c.modeShown) << id;
                               // 387 and 388 exclude each other: a timeout of 0 checks 388 and
                               // disables the seconds, while any other value in the table checks
                               // 387 and enables them.
                               EXPECT_EQ(Checked(frame, 387), c.waits);
                               EXPECT_EQ(Checked(frame, 388), !c.waits);
                               auto& seconds = Find<QSpinBox>(frame, 386);
                               EXPECT_EQ(seconds.isEnabled(), c.waits);
                               EXPECT_EQ(seconds.value(), c.seconds);
                               EXPECT_EQ(seconds.maximum(), 15);
                               EXPECT_EQ(Find<QLineEdit>(frame, 396).text(), "");
                             }),
              1);
    EXPECT_EQ(Text(&SettingsStore::language), c.languageStored);
    EXPECT_EQ(Integer(&SettingsStore::duplicateMode), c.modeStored);
    EXPECT_EQ(Integer(&SettingsStore::lanTimeout), c.timeoutStored);
    // OK stores the empty field as an empty string, so the setting is present afterwards rather
    // than absent.
    EXPECT_EQ(Text(&SettingsStore::baseResource), "");
  }
}

TEST_F(SetupOptionsTest, SpinButtonFollowsItsChoiceAndKeepsToItsRange) {
  EXPECT_EQ(runSetupWindow(kOptions,
                           [](ModalFrame& frame) {
                             auto& seconds = Find<QSpinBox>(frame, 386);
                             // Nothing is stored, so the count is 0 and outside the range for this
                             // choice. The click raises it to 1, the click on 388 sets it back to
                             // 0, and the next one gives 1 again.
                             Find<QRadioButton>(frame, 387).click();
                             EXPECT_TRUE(seconds.isEnabled());
                             EXPECT_EQ(seconds.value(), 1) << "For from 0 starts at 1";
                             Find<QRadioButton>(frame, 388).click();
                             EXPECT_FALSE(seconds.isEnabled());
                             EXPECT_EQ(seconds.value(), 0);
                             Find<QRadioButton>(frame, 387).click();
                             // Text that is no number, or too large, stays within 1..15.
                             auto* text = seconds.findChild<QLineEdit*>();
                             ASSERT_NE(text, nullptr);
                             // Setting the text directly gets past the spin box's check of typed
                             // keys, and interpretText then makes it evaluate the text at once.
                             text->setText("x");
                             seconds.interpretText();
                             EXPECT_EQ(seconds.value(), 1);
                             text->selectAll();
                             TypeKeys(*text, "99");
                             seconds.interpretText();
                             // The spin box may refuse the second 9 or cut the number down to its
                             // maximum, so the test checks the limit here and the range after
                             // storing, not one exact value.
                             EXPECT_LE(seconds.value(), 15);
                             Type(frame, 396, "BASIC.RC");
                             Find<QRadioButton>(frame, 393).click();
                             Find<QRadioButton>(frame, 399).click();
                           }),
            1);
  const std::int32_t stored = Integer(&SettingsStore::lanTimeout);
  EXPECT_GE(stored, 1);
  EXPECT_LE(stored, 15);
  EXPECT_EQ(Text(&SettingsStore::baseResource), "BASIC.RC");
  EXPECT_EQ(Text(&SettingsStore::language), "TALVIREG");
  EXPECT_EQ(Integer(&SettingsStore::duplicateMode), 2);
}

TEST_F(SetupOptionsTest, CancelWritesNothing) {
  // Both windows run in turn on the same store, so the checks below cover the two together.
  for (const ResourceId frameId : {kOptions, kPasswords}) {
    frameScripts_[frameId].push_back([](ModalFrame& frame) { Press(frame, 2); });
    EXPECT_EQ(RunSetupWindow(frameId, nullptr), 2);
  }
  EXPECT_EQ(Text(&SettingsStore::language), "<absent>");
  EXPECT_EQ(Integer(&SettingsStore::duplicateMode), -1);
  std::uint32_t bit = 7;
  // The flag may be unreadable or read as clear, and both count as nothing written. Just a
  // successful read with the bit set fails, which is why the starting 7 does no harm.
  EXPECT_FALSE(Settings().testFlag(kFlagCardAndPasswordNotRequired, bit) && bit != 0);
}

// A write that fails is said, and the window keeps what was chosen for another try.
TEST_F(SetupOptionsTest, FailedWriteIsReportedAndKeepsTheWindowOpen) {
  const std::string ini(kEditorIni);
  // The read-only attribute makes the first OK fail on the file while the store itself stays in
  // place.
  ASSERT_FALSE(platform::Failed(platform::SetPathAttributes(ini, platform::attr::kReadOnly)));
  bool stayedOpen = false;
  frameScripts_[kOptions].push_back([&](ModalFrame& frame) {
    Find<QRadioButton>(frame, 393).setChecked(true);
    Press(frame, 1);
    stayedOpen = frame.isVisible();
    // The attribute is cleared while the window is still up, so the second OK can write the same
    // choice without it being made again.
    ASSERT_FALSE(platform::Failed(platform::SetPathAttributes(ini, 0)));
    Press(frame, 1);
  });
  EXPECT_EQ(RunSetupWindow(kOptions, nullptr), 1);
  EXPECT_TRUE(stayedOpen);
  // Exactly one message: the first OK reports the failure and the second succeeds silently.
  ASSERT_EQ(messages_.size(), 1u);
  // The namespace is needed because the fixture's own Text, which reads a setting, hides the
  // function that looks up message texts.
  EXPECT_EQ(messages_[0].text, windows::Text(text_id::kSettingsNotSaved));
  EXPECT_EQ(Text(&SettingsStore::language), "TALVIREG");
}

// "日本.RC" would be stored as "??.RC" in code page 850.
TEST_F(SetupOptionsTest, RcFileTheCodePageCannotHoldIsRefused) {
  frameScripts_[kOptions].push_back([&](ModalFrame& frame) {
    // The six escaped bytes are two characters in UTF-8, and code page 850 has neither. They are
    // dropped and the plain .RC stays in the field.
    Type(frame, 396, QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC.RC"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Find<QLineEdit>(frame, 396).text(), ".RC");
    // Type replaces what the field holds, so the remaining .RC does not end up in the stored name.
    Type(frame, 396, "JAPAN.RC");
    Press(frame, 1);
  });
  EXPECT_EQ(RunSetupWindow(kOptions, nullptr), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, windows::Text(text_id::kTextNotInCodePage));
  EXPECT_EQ(Text(&SettingsStore::baseResource), "JAPAN.RC");
}

TEST_F(SetupOptionsTest, PasswordSettings) {
  // Nothing stored: "Never", the day count off, card and password required.
  EXPECT_EQ(runSetupWindow(kPasswords,
                           [](ModalFrame& frame) {
                             // 328 is the "Never" choice, which goes with a disabled day count of
                             // 0. 329 is checked when card and password are required.
                             EXPECT_TRUE(Checked(frame, 328));
                             EXPECT_FALSE(Find<QSpinBox>(frame, 326).isEnabled());
                             EXPECT_EQ(Find<QSpinBox>(frame, 326).value(), 0);
                             EXPECT_TRUE(Checked(frame, 329));
                           }),
            1);
  EXPECT_EQ(Integer(&SettingsStore::passwordValidity), 0);
  // Starts at 1 so that the 0 expected below can only come from the store.
  std::uint32_t bit = 1;
  EXPECT_TRUE(Settings().testFlag(kFlagCardAndPasswordNotRequired, bit));
  EXPECT_EQ(bit, 0u);

  // Unchecking sets bit 0 alone; "All" stores the days.
  ASSERT_TRUE(Settings().setFlag(kFlagAdministratorExists, true));
  // The administrator flag set just before shares the value with the flag changed here, so it
  // shows whether OK preserves the other bits.
  EXPECT_EQ(runSetupWindow(kPasswords,
                           [](ModalFrame& frame) {
                             // The check box is the inverse of the flag: clearing it says that
                             // card and password are not required and sets the bit.
                             Find<QCheckBox>(frame, 329).click();
                             Find<QRadioButton>(frame, 327).click();
                             // The count leaves 0 for the lowest allowed value as soon as the
                             // choice needs one, like the seconds in the options window.
                             EXPECT_EQ(Find<QSpinBox>(frame, 326).value(), 1);
                             Find<QSpinBox>(frame, 326).setValue(90);
                           }),
            1);
  EXPECT_EQ(Integer(&SettingsStore::passwordValidity), 90);
  EXPECT_TRUE(Settings().testFlag(kFlagCardAndPasswordNotRequired, bit));
  EXPECT_EQ(bit, 1u);
  EXPECT_TRUE(Settings().testFlag(kFlagAdministratorExists, bit));
  // testFlag hands back the bit in its place rather than 1 for true: bit 0 reads as 1 and bit 2 as
  // 4.
  EXPECT_EQ(bit, 4u);

  // Reopens the window to check the way back from the store: 90 days select 327, and the set bit
  // shows as a cleared check box.
  EXPECT_EQ(runSetupWindow(kPasswords,
                           [](ModalFrame& frame) {
                             EXPECT_TRUE(Checked(frame, 327));
                             EXPECT_EQ(Find<QSpinBox>(frame, 326).value(), 90);
                             EXPECT_FALSE(Checked(frame, 329));
                           }),
            1);
}

}  // namespace
}  // namespace editor::app::windows::testing
