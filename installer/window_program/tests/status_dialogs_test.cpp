// The product status dialogs with their directory rows and keys, the service level dialog with
// its list and printout, and the helpers the restore and delete dialogs share with them.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "install_dialogs_fixture.h"
#include "language/package_context.h"
#include "platform/ini_profile.h"
#include "platform/machine.h"
#include "platform/win/user_actions.h"
#include "shared/message_ids.h"
#include "shared/service_history.h"
#include "window_program/service_fields.h"
#include "window_program/status_dialogs.h"

namespace installer::window_program::testing {
namespace {

// The call must run before the tests do, which the initializer of this otherwise unread constant
// ensures. GoogleTest takes ownership of the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

namespace service_level_dialog = window::service_level_dialog;
using window::DID_CANCEL;
using window::DID_OK;
using window::status_dialog::ID_COMPONENT_LIST;
using window::status_dialog::ID_FIRST_FIELD;
using window::status_dialog::ID_PRODUCT_NAME;
using window::status_dialog::ID_SCROLL_BAR;
using window::status_dialog::ID_SECOND_FIELD;
using window::status_dialog::ID_SERVICE_LEVEL;
using window::status_dialog::ID_THIRD_FIELD;

// The INI section of the product under test. Its tail repeats the name, number and feature that
// WriteProduct stores, so these have to change together.
constexpr char kApp[] = "VKOINST_Product_77_0000";

// Builds one level dated in March 2024. Only the day varies, so two levels of a test differ in
// date exactly when their days differ. The text is copied without a length check and must fit the
// level's array.
shared::ServiceLevel Level(std::string_view text, std::uint16_t sourceType, std::uint8_t day) {
  shared::ServiceLevel level;
  std::copy(text.begin(), text.end(), level.level.begin());
  level.dateTime[shared::ServiceDateTimeLayout::kDay] = day;
  level.dateTime[shared::ServiceDateTimeLayout::kMonth] = 3;
  // The year takes two bytes, low byte first: 2024 is 0x07E8, stored as E8 and then 07.
  level.dateTime[shared::ServiceDateTimeLayout::kYear] = 2024 & 0xFF;
  level.dateTime[shared::ServiceDateTimeLayout::kYear + 1] = 2024 >> 8;
  level.sourceType = sourceType;
  return level;
}

// Builds one component's record. A display of 0 keeps it out of the component lists, and a backup
// of 1 lets it appear in the list for a restore.
shared::ServiceRecord Record(std::string_view name, std::uint8_t display,
                             std::vector<shared::ServiceLevel> levels, std::uint16_t backup = 0) {
  shared::ServiceRecord record;
  std::copy(name.begin(), name.end(), record.name.begin());
  record.display = display;
  record.backupSaved = backup;
  // More than one level counts as updated. This has to be worked out before the next line moves
  // the levels away.
  record.updated = levels.size() > 1 ? 1 : 0;
  record.levels = std::move(levels);
  return record;
}

class StatusDialogTest : public InstallDialogTest {
 protected:
  // The product's records as an install writes them: `aux` AUX directories besides FILE and WORK.
  void WriteProduct(int aux, bool work = true) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(block().iniPath()), platform::Error::None);
    // Texts are stored with a closing zero byte, which the lambda adds so that the calls below can
    // pass plain strings.
    auto text = [&](std::string_view key, std::string value) {
      ASSERT_EQ(ini.write(kApp, key, value + '\0'), platform::Error::None);
    };
    text("ApplicationName", "Product");
    text("ProgramNumber", "77");
    text("Version", "010203");
    text("Feature", "0000");
    text("FileLabel", "Program files");
    text("FilePath", "C:\\PRODUCT");
    text("WorkLabel", "Work files");
    // Without a work directory the key is still written, but with an empty text. Together with no
    // AUX directories that leaves the product a single row.
    text("WorkPath", work ? "C:\\PRODUCT\\WORK" : "");
    std::string paths, labels;
    // Both lists always get 18 entries, so path n and label n stay at the same position. With aux
    // = 2 the paths are C:\AUX1 and C:\AUX2, each closed by a zero byte, then 16 empty entries of
    // one zero byte.
    for (int n = 1; n <= 18; ++n) {
      paths += (n <= aux ? "C:\\AUX" + std::to_string(n) : "") + '\0';
      labels += "Aux " + std::to_string(n) + '\0';
    }
    ASSERT_EQ(ini.write(kApp, "AuxPaths", paths), platform::Error::None);
    ASSERT_EQ(ini.write(kApp, "AuxLabels", labels), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  void WriteHistory(const shared::ServiceHistory& history) {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(block().iniPath()), platform::Error::None);
    // Replaces the history stored for the product. A test may do this while a status dialog is
    // open, because the service level dialog picks up the new records when it is next opened.
    std::ignore = shared::WriteServiceHistory(ini, kApp, history);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }

  // An updated product: the base component at two levels, one more component, and one that the
  // component lists do not show.
  shared::ServiceHistory UpdatedHistory() {
    // The source types cover both outcomes of the origin column: 4 and 2 have a name, while 0 and
    // 5 of the second component are shown as unknown.
    return {Record("Base", 1, {Level("XR00001", 4, 1), Level("XR00002", 2, 9)}, 1),
            Record("Tools", 1, {Level("XR00001", 0, 1), Level("XR00003", 5, 2)}),
            Record("Hidden", 0, {Level("XR00001", 1, 1)})};
  }

  win::WindowHandle OpenStatus(std::uint16_t id = DLG_STATUS) { return Open(id, MaintLevel); }

  // Finds the dialog by its identifier and yields kNoWindow when none is open, so tests use it
  // both to fetch the dialog and to prove that it did not open.
  win::WindowHandle ServiceDialog() { return win::FindTopLevelWindow(DLG_SERVICE_LEVEL); }

  // Reads the date, origin and level columns of the list. A cell that cannot be read becomes "?",
  // so it cannot pass for an empty one. Callers empty the message queue first, as the rows need
  // not be there as soon as the dialog opens.
  static std::vector<std::vector<std::string>> Rows(win::WindowHandle dialog) {
    const win::WindowHandle list = Control(dialog, service_level_dialog::ID_LIST);
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < win::ContainerRowCount(list); ++r) {
      rows.emplace_back();
      for (int c = 0; c < 3; ++c)
        rows.back().push_back(win::ContainerCellText(list, r, c).value_or("?"));
    }
    return rows;
  }

  // Gives the test machine a spool directory. The current settings are copied and only the spool
  // changes; the result is saved and then reloaded, so that printing in this process uses it.
  std::filesystem::path ConfigureSpool() {
    const std::filesystem::path spool = machine_.root() / "spool";
    std::filesystem::create_directories(spool);
    platform::MachineConfig config = *platform::CurrentMachine();
    config.spool = spool;
    EXPECT_EQ(platform::SaveMachineConfig(config), platform::Error::None);
    platform::ReloadMachine();
    return spool;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Relies on the three directory fields having consecutive identifiers: position 2 reads
  // ID_FIRST_FIELD + 2, the third field.
  static std::string Field(win::WindowHandle dialog, int position) {
    return win::TextOf(Control(dialog, static_cast<std::uint16_t>(ID_FIRST_FIELD + position)));
  }
  static void Scroll(win::WindowHandle dialog, win::ScrollCommand command, int position = 0) {
    // The message is sent and not posted, so the callers can read the fields right afterwards.
    // Position and command share one parameter; the tests give a position only when they track the
    // slider.
    std::ignore = win::SendToWindow(
        dialog, win::msg::kVerticalScroll, ID_SCROLL_BAR,
        win::MakeParam(static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(command)));
  }
};

TEST_F(StatusDialogTest, ShowsTheProductFieldsAndItsOnlyDirectory) {
  // No AUX directories and no work directory: the one row left fills the first field, and neither
  // the scroll bar nor the keys may move it.
  WriteProduct(0, false);
  const win::WindowHandle dialog = OpenStatus();
  const std::pair<std::uint16_t, std::string> fields[] = {
      {ID_PRODUCT_NAME, "Product"},
      {window::status_dialog::ID_PRODUCT_NUMBER, "77"},
      {window::status_dialog::ID_PRODUCT_VERSION, "01.02.03"},
      {window::status_dialog::ID_PRODUCT_FEATURE, "0000"},
      {window::status_dialog::ID_FIRST_LABEL, "Program files"},
      {ID_FIRST_FIELD, "C:\\PRODUCT"}};
  for (const auto& [id, text] : fields)
    EXPECT_EQ(win::TextOf(Control(dialog, id)), text) << id;
  EXPECT_FALSE(win::IsVisible(Control(dialog, ID_SECOND_FIELD)));
  EXPECT_FALSE(win::IsVisible(Control(dialog, ID_THIRD_FIELD)));
  for (const auto command : {win::ScrollCommand::LineDown, win::ScrollCommand::PageDown}) {
    Scroll(dialog, command);
    EXPECT_EQ(Field(dialog, 0), "C:\\PRODUCT");
  }
  ASSERT_EQ(win::FocusWindow(Control(dialog, ID_FIRST_FIELD)), platform::Error::None);
  ASSERT_EQ(win::PressKey(Control(dialog, ID_FIRST_FIELD), win::VirtualKey::Down),
            platform::Error::None);
  EXPECT_EQ(Field(dialog, 0), "C:\\PRODUCT");
  EXPECT_TRUE(Shown().empty());
}

TEST_F(StatusDialogTest, TwentyRowsMoveByKeysAndByTheScrollBar) {
  WriteProduct(18);
  // Row n shows FILE, WORK, then AUX(n - 1).
  auto rowPath = [](int n) {
    return n == 0   ? std::string("C:\\PRODUCT")
           : n == 1 ? std::string("C:\\PRODUCT\\WORK")
                    : "C:\\AUX" + std::to_string(n - 1);
  };
  struct KeyCase {
    int top;  // before the key
    int field;
    win::VirtualKey key;
    int newTop;
    int focused;
  };
  // A key moves the focused row, top + field, by 1 or by 2 for a page, and the rows scroll only as
  // far as needed to show it. PageDown at top 0, field 1 aims at row 3, so the top becomes 1 and
  // the focus goes to field 2. With 20 rows and three fields the top ends at 17: Down on row 19
  // changes nothing.
  const KeyCase keys[] = {
      {0, 0, win::VirtualKey::PageDown, 0, 2}, {0, 1, win::VirtualKey::PageDown, 1, 2},
      {0, 2, win::VirtualKey::Down, 1, 2},     {17, 2, win::VirtualKey::Down, 17, 2},
      {0, 0, win::VirtualKey::Up, 0, 0},       {2, 0, win::VirtualKey::Up, 1, 0},
      {2, 1, win::VirtualKey::Up, 2, 0},       {5, 1, win::VirtualKey::PageUp, 4, 0},
      {5, 2, win::VirtualKey::PageUp, 5, 0},   {16, 1, win::VirtualKey::PageDown, 17, 2},
      {0, 1, win::VirtualKey::Down, 0, 2},
  };
  for (const KeyCase& c : keys) {
    SCOPED_TRACE(::testing::Message() << "top " << c.top << ", field " << c.field << ", key "
                                      << static_cast<int>(c.key));
    // Each case has a dialog of its own, closed at the end of the loop body, so no focus or
    // position carries over from the case before.
    const win::WindowHandle dialog = OpenStatus();
    Scroll(dialog, win::ScrollCommand::SliderTrack, c.top);
    const win::WindowHandle field =
        Control(dialog, static_cast<std::uint16_t>(ID_FIRST_FIELD + c.field));
    ASSERT_EQ(win::FocusWindow(field), platform::Error::None);
    ASSERT_EQ(win::PressKey(field, c.key), platform::Error::None);
    EXPECT_EQ(Field(dialog, 0), rowPath(c.newTop));
    // The third field proves that all the fields moved together: at top 17 it shows row 19, which
    // is AUX18.
    EXPECT_EQ(Field(dialog, 2), rowPath(c.newTop + 2));
    // The focus is compared only once the queue is empty, so that a focus change still waiting
    // there counts as well.
    win::ProcessPendingMessages();
    EXPECT_EQ(win::WindowIdOf(win::FocusedWindow()), ID_FIRST_FIELD + c.focused);
    EXPECT_EQ(win::ScrollPositionOf(Control(dialog, ID_SCROLL_BAR)), c.newTop);
    Command(dialog, DID_OK);
  }

  // The bar moves the top itself, by one row for a line and two for a page, and stops at 0 and 17.
  // PageDown from 16 would give 18 and is held at 17; PageUp from 1 is held at 0.
  const std::tuple<int, win::ScrollCommand, int> bar[] = {
      {0, win::ScrollCommand::LineDown, 1},   {0, win::ScrollCommand::PageDown, 2},
      {16, win::ScrollCommand::PageDown, 17}, {1, win::ScrollCommand::PageUp, 0},
      {17, win::ScrollCommand::LineDown, 17}, {0, win::ScrollCommand::LineUp, 0},
  };
  // One dialog is enough for these cases, since each first tracks the slider to its own starting
  // row.
  const win::WindowHandle dialog = OpenStatus();
  for (const auto& [top, command, newTop] : bar) {
    Scroll(dialog, win::ScrollCommand::SliderTrack, top);
    Scroll(dialog, command);
    EXPECT_EQ(Field(dialog, 0), rowPath(newTop)) << top << " " << static_cast<int>(command);
  }
}

TEST_F(StatusDialogTest, DirectoriesThatCannotBeReadLeaveNoRowsOfAnEarlierProduct) {
  WriteProduct(18);
  // A dialog with all twenty rows comes first, so that there are rows which the second dialog
  // could wrongly show again.
  Command(OpenStatus(), 1);
  {
    platform::IniProfile ini;
    ASSERT_EQ(ini.open(block().iniPath()), platform::Error::None);
    // Only the AUX paths go. The rest of the section stays, so reading the product succeeds while
    // reading its directories fails.
    ASSERT_EQ(ini.deleteKey(kApp, "AuxPaths"), platform::Error::None);
    ASSERT_EQ(ini.close(), platform::Error::None);
  }
  const win::WindowHandle dialog = OpenStatus();
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageFileNotUsable});
  EXPECT_EQ(win::TextOf(Control(dialog, ID_PRODUCT_NAME)), "Product")
      << "the product fields still show";
  // Were the earlier rows still held, tracking to row 5 would bring back C:\AUX4 and the line
  // after it C:\AUX5.
  Scroll(dialog, win::ScrollCommand::SliderTrack, 5);
  Scroll(dialog, win::ScrollCommand::LineDown);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Field(dialog, i), "");
  Command(dialog, ID_SERVICE_LEVEL);  // opens the levels of what was read: none
  ASSERT_NE(ServiceDialog(), win::kNoWindow);
  win::ProcessPendingMessages();
  EXPECT_TRUE(Rows(ServiceDialog()).empty());
}

TEST_F(StatusDialogTest, TheServiceLevelsOfAnUpdatedProductsComponents) {
  WriteProduct(0);
  WriteHistory(UpdatedHistory());
  const win::WindowHandle dialog = OpenStatus(DLG_STATUS_COMPONENTS);
  const win::WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  ASSERT_EQ(win::ListItemCount(list), 2) << "only displayed components";
  EXPECT_EQ(win::ListItemText(list, 0).value_or(""), "Base");
  EXPECT_EQ(win::ListItemText(list, 1).value_or(""), "Tools");
  // No component is chosen yet, so there is nothing whose levels the button could show.
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));

  ASSERT_EQ(win::ChooseListItem(list, 0), platform::Error::None);
  ASSERT_TRUE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));
  Command(dialog, ID_SERVICE_LEVEL);
  const win::WindowHandle levels = ServiceDialog();
  ASSERT_NE(levels, win::kNoWindow);
  win::ProcessPendingMessages();
  // The button stays off while the service level dialog is open, which keeps a second one from
  // being opened beside it.
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));
  EXPECT_EQ(win::TextOf(Control(levels, service_level_dialog::ID_PRODUCT_NAME)), "Product");
  EXPECT_EQ(win::TextOf(Control(levels, service_level_dialog::ID_COMPONENT_NAME)), "Base");
  using Row = std::vector<std::string>;
  // The date texts are taken from the dialog, so the row comparison does not depend on how a date
  // is written. The two checks after it make sure that the dates differ and that the first
  // contains its day.
  const auto date = [&](int row) {
    return win::ContainerCellText(Control(levels, service_level_dialog::ID_LIST), row, 0)
        .value_or("");
  };
  EXPECT_EQ(Rows(levels),
            (std::vector<Row>{{date(0), "Drive", "XR00001"}, {date(1), "KRO", "XR00002"}}));
  EXPECT_NE(date(0), date(1));
  EXPECT_NE(date(0).find("01"), std::string::npos);

  ASSERT_EQ(win::ChooseListItem(list, 1), platform::Error::None);  // refills the open list
  // Choosing a component normally turns the button on, but not while the levels are showing; it
  // returns only when their dialog closes.
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));
  EXPECT_EQ(win::TextOf(Control(levels, service_level_dialog::ID_COMPONENT_NAME)), "Tools");
  const std::vector<std::vector<std::string>> tools = Rows(levels);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0][1], "Unknown") << "source type 0";
  EXPECT_EQ(tools[1][1], "Unknown") << "source type 5";

  Command(levels, DID_OK);
  EXPECT_FALSE(win::IsLiveWindow(levels));
  EXPECT_TRUE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));
}

TEST_F(StatusDialogTest, ClosingTheStatusDialogClosesItsServiceLevelDialogFirst) {
  WriteProduct(0);
  // The plain status dialog has no component list and shows the levels of the record named like
  // the product. That the record is hidden from component lists does not matter here.
  WriteHistory({Record("Product", 0, {Level("XR00001", 4, 1)})});
  const win::WindowHandle dialog = OpenStatus();
  Command(dialog, ID_SERVICE_LEVEL);
  const win::WindowHandle levels = ServiceDialog();
  ASSERT_NE(levels, win::kNoWindow);
  win::ProcessPendingMessages();
  // The two component controls do not exist in this form of the dialog, so looking them up finds
  // no window at all, rather than a hidden one.
  EXPECT_EQ(Control(levels, service_level_dialog::ID_COMPONENT_NAME), win::kNoWindow)
      << "the component is the product";
  EXPECT_EQ(Control(levels, service_level_dialog::ID_COMPONENT_LABEL), win::kNoWindow);
  EXPECT_EQ(Rows(levels).size(), 1u);
  Command(dialog, DID_OK);
  EXPECT_FALSE(win::IsLiveWindow(levels));
}

TEST_F(StatusDialogTest, AServiceLevelDialogThatCannotOpenIsHeardAndItsButtonStaysOff) {
  WriteProduct(0);
  const win::WindowHandle dialog = OpenStatus();
  std::vector<win::Sound> sounds;
  // The listener writes to a local vector, so the previous one has to be put back before the test
  // ends.
  const win::SoundListener previous =
      win::SetSoundListener([&](const win::Sound& sound) { sounds.push_back(sound); });
  // Emptied only after the status dialog is open, so that just the service level dialog fails to
  // load.
  Program().resources = platform::res::ResourceLibrary{};  // dialog 5600 cannot be loaded
  Command(dialog, ID_SERVICE_LEVEL);
  win::SetSoundListener(previous);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].frequencyHz, 1500u);
  EXPECT_EQ(sounds[0].durationMs, 100u);
  EXPECT_FALSE(win::IsEnabled(Control(dialog, ID_SERVICE_LEVEL)));
  EXPECT_EQ(ServiceDialog(), win::kNoWindow);
}

TEST_F(StatusDialogTest, PrintedRowsAreEightyCharactersAndEndInCrLf) {
  WriteProduct(0);
  shared::ServiceHistory history = UpdatedHistory();
  // Replaces the second level of Base, so the printout covers source type 3, shown as ZRO, and a
  // level that nearly reaches the limit of its data but not of its column.
  history[0].levels[1] = Level("XR9999999999999999999", 3, 28);  // the longest level there is
  WriteHistory(history);
  const std::filesystem::path spool = ConfigureSpool();
  const win::WindowHandle dialog = OpenStatus(DLG_STATUS_COMPONENTS);
  ASSERT_EQ(win::ChooseListItem(Control(dialog, ID_COMPONENT_LIST), 0), platform::Error::None);
  Command(dialog, ID_SERVICE_LEVEL);
  const win::WindowHandle levels = ServiceDialog();
  win::ProcessPendingMessages();
  Command(levels, service_level_dialog::ID_PRINT);
  EXPECT_TRUE(Shown().empty());
  // The first job in the new spool directory gets the number 1. The file is compared as raw bytes,
  // line ends included.
  const std::string printed = ReadFile(spool / "JOB00001.PRN");
  const std::string head = "\r\n\r\nProduct:    Product\r\nComponent:  Base\r\n\r\n\r\n";
  ASSERT_EQ(printed.substr(0, head.size()), head);
  std::vector<std::string> lines;
  // Cuts the rest of the file into rows and steps over the two bytes of each line end. A last row
  // without one stops the test, so it cannot go unnoticed.
  for (std::size_t at = head.size(); at < printed.size();) {
    const std::size_t end = printed.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every row ends in CR LF";
    lines.push_back(printed.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines)
    EXPECT_EQ(line.size(), 80u) << line;
  // The column widths and their two gaps make up the row: 10 + 2 + 12 + 2 + 54 = 80.
  EXPECT_EQ(lines[0],
            PadField("DATE", 10) + "  " + PadField("ORIGIN", 12) + "  " + PadField("LEVEL", 54));
  // The first ten characters are the date, whose form is left open, so the comparison starts
  // behind them.
  EXPECT_EQ(lines[1].substr(10), "  " + PadField("Drive", 12) + "  " + PadField("XR00001", 54));
  EXPECT_EQ(lines[2].substr(10),
            "  " + PadField("ZRO", 12) + "  " + PadField("XR9999999999999999999", 54));
  EXPECT_NE(lines[1].substr(0, 10), lines[2].substr(0, 10)) << "the dates of the two levels";
}

TEST_F(StatusDialogTest, PrintWithoutSpoolerOrWithoutRows) {
  WriteProduct(0);
  WriteHistory({Record("Product", 0, {Level("XR00001", 4, 1)}), Record("Other", 1, {})});
  const win::WindowHandle dialog = OpenStatus();
  Command(dialog, ID_SERVICE_LEVEL);
  win::WindowHandle levels = ServiceDialog();
  win::ProcessPendingMessages();
  Command(levels, service_level_dialog::ID_PRINT);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessagePrintFailed}) << "no spooler";

  // Drops the box just checked, so that the empty list expected at the end speaks for the second
  // print alone.
  boxes_.clear();
  const std::filesystem::path spool = ConfigureSpool();
  // Closing the dialog turns the button of the status dialog on again, and the next opening reads
  // the history written in between.
  Command(levels, DID_OK);
  // A product without levels under its name: nothing to print, nothing told.
  WriteHistory({Record("Other", 1, {Level("XR00001", 4, 1)})});
  Command(dialog, ID_SERVICE_LEVEL);
  levels = ServiceDialog();
  win::ProcessPendingMessages();
  ASSERT_TRUE(Rows(levels).empty());
  Command(levels, service_level_dialog::ID_PRINT);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

TEST_F(StatusDialogTest, ComponentListsByAction) {
  WriteHistory({Record("Shown", 1, {Level("A", 4, 1)}),
                Record("Backed up", 1, {Level("A", 4, 1)}, 1),
                Record("Hidden backed up", 0, {Level("A", 4, 1)}, 1)});
  // Update, delete and status list whatever is displayed. Restore also asks for a saved backup, so
  // "Shown" drops out, while "Hidden backed up" stays out because it is not displayed. The action
  // 16 lists nothing and still returns 0.
  const std::pair<std::uint16_t, std::vector<std::string>> cases[] = {
      {language::ActionModeValue(language::ActionMode::Update), {"Shown", "Backed up"}},
      {language::ActionModeValue(language::ActionMode::Delete), {"Shown", "Backed up"}},
      {language::ActionModeValue(language::ActionMode::Status), {"Shown", "Backed up"}},
      {language::ActionModeValue(language::ActionMode::Restore), {"Backed up"}},
      {16, {}}};
  const win::WindowHandle dialog = OpenStatus(DLG_STATUS_COMPONENTS);
  const win::WindowHandle list = Control(dialog, ID_COMPONENT_LIST);
  for (const auto& [action, names] : cases) {
    ASSERT_EQ(win::ClearList(list), platform::Error::None);
    EXPECT_EQ(FillServiceComponentList(list, action), 0);
    std::vector<std::string> listed;
    for (int i = 0; i < win::ListItemCount(list); ++i)
      listed.push_back(win::ListItemText(list, i).value_or(""));
    EXPECT_EQ(listed, names) << action;
  }
  // Forgets the boxes told up to here, so that the checks below see only the one for the empty
  // history.
  boxes_.clear();
  WriteHistory({});
  // The last case left the list empty, so this entry gets index 0. It is there to show that a
  // failed fill leaves the list as it was.
  ASSERT_EQ(win::InsertListItem(list, win::kInsertEnd, "kept"), 0);
  // The return value is 0 here too: only the message box tells that the history could not be used.
  EXPECT_EQ(FillServiceComponentList(list, language::ActionModeValue(language::ActionMode::Status)),
            0);
  EXPECT_EQ(Shown(), std::vector<std::uint16_t>{shared::kMessageFileNotUsable})
      << "an empty history";
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find("file VKOIS.INI cannot"), std::string::npos) << boxes_[0].text;
  EXPECT_EQ(win::ListItemCount(list), 1);
}

TEST(FormatVersion, FormatsTheFirstSixCharactersAndEndsThere) {
  // Fewer than six characters come back unchanged, as "0102" and the five of "1.2.3" do. From six
  // on, the first six are split into pairs and the rest is dropped, so "0102030405" gives
  // "01.02.03".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"010203", "01.02.03"},  {"010000", "01.00.00"},     {"0102", "0102"},
      {"0102030", "01.02.03"}, {"0102030405", "01.02.03"}, {"", ""},
      {"1.2.3", "1.2.3"},
  };
  for (const auto& [version, shown] : cases)
    EXPECT_EQ(FormatVersion(version), shown) << version;
}

}  // namespace
}  // namespace installer::window_program::testing
