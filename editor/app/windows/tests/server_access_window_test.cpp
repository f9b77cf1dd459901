// The server access window: the server type read from the stored domain's prefix, the fields
// that follow the type, and what button 1 stores.
#include <QLineEdit>
#include <QRadioButton>
#include <filesystem>

#include "editor/windows/server_access_window.h"
#include "editor/windows/setup_windows.h"
#include "editor_test_support.h"

namespace editor::app::windows::testing {
namespace {

// Checks how the server access window turns a stored domain such as NT:OFFICE into a server type
// and a bare domain name, and how it puts them together again for the store. Tests seed or inherit
// the settings, run the window with a callback that inspects or operates its controls, and then
// read the settings back. The callback runs while the window is up, before the closing button
// given to runSetupWindow: 1 stores and 2 cancels.
constexpr ResourceId kFrame = 1025;
constexpr ResourceId kName = 802, kPassword = 803, kDomain = 804;
constexpr ResourceId kWithout = 805, kNetwork = 806, kNt = 807;

// Finds the control by the object name derived from its resource id. The id must belong to a line
// edit in this window, as the pointer is dereferenced directly.
QLineEdit& Field(QWidget& window, ResourceId id) {
  return *window.findChild<QLineEdit*>(Canvas::ObjectName(id));
}
QRadioButton& Radio(QWidget& window, ResourceId id) {
  return *window.findChild<QRadioButton*>(Canvas::ObjectName(id));
}

class ServerAccessTest : public EditorTest {
 protected:
  // The base fixture is set up first. The settings are created afresh for each test, so no
  // prelogon values are stored at the start.
  void SetUp() override {
    EditorTest::SetUp();
    ServerAccessWindow::Register();
    makeEditorIni();
    ReplaceSettings();
  }

  // A reader that leaves the value alone yields "<absent>", which keeps a missing setting apart
  // from one stored as an empty string.
  static std::string Stored(bool (SettingsStore::*read)(std::string&) const) {
    std::string value = "<absent>";
    (Settings().*read)(value);
    return value;
  }
};

TEST_F(ServerAccessTest, TheStoredPrefixChoosesTheServerType) {
  // The type needs a known prefix with its colon: NT:OFFICE selects NT and shows OFFICE, and WQ:
  // selects the network with an empty domain. XY:OFFICE and NT without a colon fall back to no
  // server.
  const struct {
    const char* domain;  // nullptr: absent
    ResourceId chosen;
    const char* domainShown;
  } cases[] = {
      {nullptr, kWithout, ""},     {"NT:OFFICE", kNt, "OFFICE"}, {"WQ:", kNetwork, ""},
      {"XY:OFFICE", kWithout, ""}, {"", kWithout, ""},           {"NT", kWithout, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain ? c.domain : "absent");
    // The absent case has to stay first, because nothing in this loop removes a domain once a
    // later case has stored it.
    if (c.domain) {
      ASSERT_TRUE(Settings().setPrelogonDomain(c.domain));
      ASSERT_TRUE(Settings().setPrelogonUser("GUEST"));
    }
    EXPECT_EQ(runSetupWindow(
                  kFrame,
                  [&](ModalFrame& frame) {
                    for (const ResourceId id : {kWithout, kNetwork, kNt})
                      EXPECT_EQ(Radio(frame, id).isChecked(), id == c.chosen) << id;
                    const bool withServer = c.chosen != kWithout;
                    for (const ResourceId id : {kName, kPassword, kDomain})
                      EXPECT_EQ(Field(frame, id).isEnabled(), withServer) << id;
                    EXPECT_EQ(Field(frame, kDomain).text(), c.domainShown);
                    // GUEST is stored for XY:OFFICE too, yet the field stays empty: without a
                    // server the account is hidden even if there is one.
                    EXPECT_EQ(Field(frame, kName).text(), withServer ? "GUEST" : "");
                  },
                  2),
              2);
  }
}

// The four runs build on each other, each starting from what the earlier ones stored, so their
// order matters.
TEST_F(ServerAccessTest, ButtonOneStoresTheChosenForm) {
  // NT server with the fields typed; the password field never shows its text.
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             // The type is chosen before anything is typed, since switching the
                             // type refills the fields, as the third run shows.
                             Radio(frame, kNt).click();
                             EXPECT_NE(Field(frame, kPassword).echoMode(), QLineEdit::Normal);
                             Type(frame, kName, "PRELOGON");
                             Type(frame, kPassword, "Secret1");
                             Type(frame, kDomain, "DOM");
                           }),
            1);
  EXPECT_EQ(Stored(&SettingsStore::prelogonDomain), "NT:DOM");
  EXPECT_EQ(Stored(&SettingsStore::prelogonUser), "PRELOGON");
  EXPECT_EQ(Stored(&SettingsStore::prelogonPassword), "Secret1") << "stored as typed";
  // The file that holds the password is its owner's alone.
  const auto permissions = std::filesystem::status(machine_.hostPath(kEditorIni)).permissions();
  // Masks out the owner's bits: mode 0600 leaves nothing, while 0640 would leave the group's read
  // bit and fail.
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);

  // Without server: only the domain is emptied; a later choice shows the account again, and
  // switching away and back drops what was typed.
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             Radio(frame, kWithout).click();
                             EXPECT_EQ(Field(frame, kName).text(), "");
                             EXPECT_FALSE(Field(frame, kName).isEnabled());
                           }),
            1);
  EXPECT_EQ(Stored(&SettingsStore::prelogonDomain), "");
  EXPECT_EQ(Stored(&SettingsStore::prelogonUser), "PRELOGON");
  EXPECT_EQ(Stored(&SettingsStore::prelogonPassword), "Secret1");
  EXPECT_EQ(runSetupWindow(kFrame,
                           [](ModalFrame& frame) {
                             // The account comes back from the store, because the run before
                             // emptied the domain alone.
                             Radio(frame, kNetwork).click();
                             EXPECT_EQ(Field(frame, kName).text(), "PRELOGON");
                             Type(frame, kName, "TYPED");
                             Radio(frame, kWithout).click();
                             Radio(frame, kNetwork).click();
                             EXPECT_EQ(Field(frame, kName).text(), "PRELOGON");
                             // Empty because the stored domain is empty, so there is no name to
                             // show after a prefix.
                             EXPECT_EQ(Field(frame, kDomain).text(), "");
                           }),
            1);
  // With no domain typed the prefix is stored by itself, which is the form the first test reads
  // back as the network type.
  EXPECT_EQ(Stored(&SettingsStore::prelogonDomain), "WQ:");

  // Cancel writes nothing.
  EXPECT_EQ(runSetupWindow(
                kFrame, [](ModalFrame& frame) { Radio(frame, kWithout).click(); }, 2),
            2);
  EXPECT_EQ(Stored(&SettingsStore::prelogonDomain), "WQ:");
}

}  // namespace
}  // namespace editor::app::windows::testing
