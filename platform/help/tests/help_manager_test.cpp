/*
 * Drives help instances through real help files on a temporary machine and checks the panel shown,
 * the error returned and the notices sent. The fixture supplies a file with three panels, a small
 * help table and a sink that records its notices and answers the keys query. The tests cover
 * successful requests, requests that cannot be met, unreadable files and the links between windows
 * and instances.
 */
#include "platform/help/help_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "platform/help/help_window.h"
#include "testing/temp_machine.h"

namespace platform::help {
namespace {

constexpr WindowHandle kDialog = 0x1234;

struct Notice {
  WindowHandle window;
  HelpNotice notice;
  std::uint16_t code;
};

class HelpManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; locals
    // of this function would be gone too soon.
    static int argc = 1;
    static char name[] = "help_manager_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
      application_ = std::make_unique<QApplication>(argc, argv);
  }
  // The application ends before the program's statics do.
  static void TearDownTestSuite() { application_.reset(); }

  void SetUp() override {
    machine.writeFile("C:\\TRV\\VKOIHPLB.HLP",
                      ".panel 5039 Install\nInstalls the product.\n"
                      ".panel 5040 OK\nStarts the installation.\n"
                      ".panel 5029 Keys\nF1 shows help.\n");
  }

  std::unique_ptr<HelpInstance> Create(const std::string& file, HelpError& error) {
    res::HelpTable table;
    // Window 400 has general panel 5039, control 1 leads to 5040 and control 390 to 5014, which
    // the file lacks. Window 402 is listed but has no general panel.
    table.entries = {{400, 5039, {{1, 5040}, {390, 5014}}}, {402, 0, {}}};
    auto instance =
        HelpInstance::Create(table, "Help for Installation and Maintenance", file, error);
    // The sink refers to this fixture, so an instance must not outlive its test. It is set after
    // creation, and a failure to read the file therefore shows up in `notices` at the first
    // request.
    instance->setNoticeSink([this](WindowHandle window, HelpNotice notice, std::uint16_t code) {
      notices.push_back({window, notice, code});
      return notice == HelpNotice::QueryKeysHelp ? 5029u : 0u;
    });
    return instance;
  }

  static std::unique_ptr<QApplication> application_;
  testing::TempMachine machine;
  std::vector<Notice> notices;
};

std::unique_ptr<QApplication> HelpManagerTest::application_;

TEST_F(HelpManagerTest, ControlPanelElseTheWindowsExtendedHelp) {
  HelpError error = HelpError::NoWindow;
  auto instance = Create("C:\\TRV\\VKOIHPLB.HLP", error);
  EXPECT_EQ(error, HelpError::None);

  EXPECT_EQ(instance->requestHelp(kDialog, 400, 1), HelpError::None);
  // The help window exists only after a request has succeeded, so it is checked before it is used.
  ASSERT_NE(instance->window(), nullptr);
  EXPECT_EQ(instance->window()->shownPanel(), 5040);
  EXPECT_EQ(instance->window()->heading(), "OK");
  EXPECT_EQ(instance->window()->text(), "Starts the installation.");
  EXPECT_EQ(instance->window()->windowTitle(), "Help for Installation and Maintenance");

  // A control without its own panel gets the window's extended help.
  EXPECT_EQ(instance->requestHelp(kDialog, 400, 456), HelpError::None);
  EXPECT_EQ(instance->window()->shownPanel(), 5039);
  EXPECT_TRUE(notices.empty());

  EXPECT_EQ(instance->showKeysHelp(kDialog), HelpError::None);
  EXPECT_EQ(instance->window()->shownPanel(), 5029);
  // The earlier requests sent nothing, so the single notice is the query that asked the sink for
  // panel 5029.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].notice, HelpNotice::QueryKeysHelp);

  EXPECT_EQ(instance->showIndex(kDialog), HelpError::None);
  // The index lists the titles in file order, not by id: 5029 comes last here.
  EXPECT_EQ(instance->window()->text(), "Install\nOK\nKeys");
  EXPECT_EQ(instance->showUsingHelp(kDialog), HelpError::None);
  EXPECT_EQ(instance->window()->shownPanel(), kUsingHelpPanel);
}

TEST_F(HelpManagerTest, WhatCannotBeShownIsReportedToTheAskingWindow) {
  HelpError error = HelpError::None;
  auto instance = Create("C:\\TRV\\VKOIHPLB.HLP", error);

  // No extended help: window 402 has panel 0, window 999 is not in the table.
  EXPECT_EQ(instance->requestHelp(kDialog, 402, 1), HelpError::None);
  EXPECT_EQ(instance->showGeneralHelp(kDialog, 999), HelpError::None);
  // A panel the file lacks (the table names 5014 for control 390).
  EXPECT_EQ(instance->requestHelp(kDialog, 400, 390), HelpError::PanelNotFound);
  // One notice for each of the three requests, in order; the two without general help still
  // returned None.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].notice, HelpNotice::NoExtendedHelp);
  EXPECT_EQ(notices[1].notice, HelpNotice::NoExtendedHelp);
  EXPECT_EQ(notices[2].notice, HelpNotice::Error);
  EXPECT_EQ(notices[2].code, static_cast<std::uint16_t>(HelpError::PanelNotFound));
  EXPECT_EQ(notices[2].window, kDialog);
  // None of the requests found a panel, so no window was created.
  EXPECT_EQ(instance->window(), nullptr);
}

TEST_F(HelpManagerTest, MissingOrDamagedFileGivesAnInstanceThatReportsIt) {
  machine.writeFile("C:\\TRV\\BROKEN.HLP", "text before any panel\n");
  // The second name has no directory and is looked for beside the running program; the last file
  // exists but has text before its first panel.
  const struct {
    const char* file;
    HelpError error;
  } cases[] = {
      {"C:\\TRV\\ABSENT.HLP", HelpError::FileNotFound},
      {"ABSENT.HLP", HelpError::FileNotFound},
      {"C:\\TRV\\BROKEN.HLP", HelpError::FileDamaged},
  };
  for (const auto& c : cases) {
    // The fixture lives through the whole loop, so notices of the previous case would spoil the
    // count below.
    notices.clear();
    HelpError error = HelpError::None;
    auto instance = Create(c.file, error);
    ASSERT_NE(instance, nullptr) << c.file;
    EXPECT_EQ(error, c.error) << c.file;
    // The table leads to panel 5040, but the remembered file error is returned before the panel is
    // looked up.
    EXPECT_EQ(instance->requestHelp(kDialog, 400, 1), c.error) << c.file;
    ASSERT_EQ(notices.size(), 1u) << c.file;
    EXPECT_EQ(notices[0].notice, HelpNotice::Error);
    EXPECT_EQ(notices[0].code, static_cast<std::uint16_t>(c.error));
  }
}

TEST_F(HelpManagerTest, AssociationsEndWithTheirInstance) {
  HelpError error = HelpError::None;
  auto first = Create("C:\\TRV\\VKOIHPLB.HLP", error);
  auto second = Create("C:\\TRV\\VKOIHPLB.HLP", error);
  first->associate(1);
  first->associate(2);
  EXPECT_EQ(HelpInstance::InstanceOf(1), first.get());
  // Window 2 passes from the first instance to the second, while window 1 stays with the first.
  second->associate(2);
  EXPECT_EQ(HelpInstance::InstanceOf(2), second.get());
  HelpInstance::Dissociate(2);
  EXPECT_EQ(HelpInstance::InstanceOf(2), nullptr);
  // Window 1 was never dissociated, so its entry can only go through the destructor.
  first.reset();
  EXPECT_EQ(HelpInstance::InstanceOf(1), nullptr);
}

}  // namespace
}  // namespace platform::help
