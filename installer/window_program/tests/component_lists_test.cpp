// The component lists of the install and delete dialogs: the list and the selection copied into
// the component records, the components REQUIRES adds to an install and to a delete with the
// questions asked about them, the size of a selection and the descriptions text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "platform/res/resource_blob.h"
#include "platform/testing/built_files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/inst_message.h"
#include "window/kit_context.h"
#include "window_program/component_lists.h"
#include "window_program/program_state.h"

using namespace installer::shared;

namespace installer::window_program {
namespace {

namespace win = platform::win;

// One window system serves the whole test program: it is created before the first test and
// destroyed after the last, outside the fixtures.
class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt reads the platform name when its application object is created, so this has to come
    // first. The offscreen platform needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    system_ = std::make_unique<win::WindowSystem>();
  }
  // Released here, while the program still runs normally, and not left to the destruction of
  // static objects.
  void TearDown() override { system_.reset(); }

 private:
  std::unique_ptr<win::WindowSystem> system_;
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment, so it is not deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

constexpr char kNoDescriptions[] =
    "Descriptions are not available for the components of this product.";

// Read in binary, so the bytes reach the test machine unchanged. A file that cannot be opened
// gives an empty string.
std::string HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Builds a library with the two strings the descriptions text uses: the mark that underlines are
// made of and the notice. The strings are encoded and loaded back as a blob. EXPECT is used
// because ASSERT cannot return from a function that has a result.
platform::res::ResourceLibrary StringLibrary() {
  const std::vector<platform::res::CompiledResource> strings = {
      {platform::res::ResourceType::String, window::STR_UNDERLINE, "-"},
      {platform::res::ResourceType::String, window::STR_NO_DESCRIPTIONS, kNoDescriptions},
  };
  std::string blob;
  EXPECT_TRUE(platform::res::EncodeResourceBlob(strings, blob));
  platform::res::ResourceLibrary library;
  EXPECT_EQ(library.loadBlob(std::move(blob)), platform::Error::None);
  return library;
}

// Leaves each message to the default handling, so the list changes only through the calls a test
// makes.
win::MessageResult DialogProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                              win::Param p2) {
  return win::DefaultDialogProc(window, message, p1, p2);
}

// A component as a test describes it; by default it is displayed, not installed and not selected.
// needs holds ids separated by blanks, not names.
struct Component {
  std::string name;
  std::string id;
  std::string needs;
  bool displayed = true;
  bool installed = false;
  bool selected = false;
  std::string description;
  std::int32_t size = 0;
};

// A box that was shown, kept in the order of asking, so that tests can check how often and about
// what the user was asked.
struct Question {
  std::uint16_t number;
  std::string text;
};

// Add fills the component records, the functions under test work on those records and the list
// box, and Selection reads the result from the records. Boxes are answered from answers_ and noted
// in asked_.
class ComponentListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built message file goes into the directory that the options name as the program's, so
    // the questions carry their real texts and numbers.
    machine_.writeFile("C:\\VKOI\\VKOIMSG.MSG",
                       HostFile(platform::testing::BuiltFile("VKOIMSG.MSG")));
    ASSERT_TRUE(foundation::FixedRecord(options_).setText(
        CommandLineOptionsLayout::kProgramDirectory, "C:\\VKOI\\"));
    // Starts from an empty context, so no setting of an earlier test remains; the options follow
    // after it.
    window::WindowKit() = window::KitContext{};
    window::WindowKit().options = options_;
    Program().resources = StringLibrary();
    Program().block = InstBlock(blockBytes_);
    // The processors refer to the same block as the program, so a change made through one is seen
    // by the other.
    Program().processors.block = Program().block;

    win::DialogTemplate dialog;
    dialog.id = window::DLG_DIRECTORIES_COMPONENTS;
    dialog.title = "Components";
    dialog.rect = {10, 10, 220, 120};
    win::ControlTemplate list;
    list.kind = win::ControlClass::ListBox;
    list.id = window::directories_dialog::ID_COMPONENT_LIST;
    // Without multiple selection, choosing a second item would drop the first, and selections such
    // as {0, 2} could not be made.
    list.style = win::style::kVisible | win::style::kListMultipleSelection;
    list.rect = {6, 48, 206, 56};
    dialog.controls = {list};
    dialog_ = win::CreateDialogWindow(win::kNoWindow, dialog, DialogProc);
    ASSERT_NE(dialog_, win::kNoWindow);
    list_ = win::ControlOf(dialog_, window::directories_dialog::ID_COMPONENT_LIST);

    std::ignore = win::SetBoxResponder([this](const win::BoxRequest& box) {
      asked_.push_back({box.windowId, box.text});
      // Once the prepared answers are used up, the reply is Yes; a test lists answers only if it
      // needs a refusal.
      if (answers_.empty())
        return win::BoxAnswer::Yes;
      const win::BoxAnswer answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
  }
  void TearDown() override {
    // The responder refers to this fixture, so it is taken out before the fixture goes away.
    std::ignore = win::SetBoxResponder({});
    platform::BestEffort(win::DestroyWindowTree(dialog_));
    Program().resources = platform::res::ResourceLibrary{};
    Program().block = InstBlock{};
    Program().processors.block = InstBlock{};
    // The context, the resources and the blocks are global; they are emptied so that the next test
    // finds nothing of this one.
    window::WindowKit() = window::KitContext{};
  }

  // Fills the next free record, so records are numbered in the order of adding: the first is
  // component(0). Every field is written, including empty texts and zero flags.
  void Add(const Component& c) {
    const ComponentRecord r = block_.component(count_++);
    using L = ComponentRecordLayout;
    ASSERT_TRUE(r.record().setText(L::kName, c.name));
    ASSERT_TRUE(r.record().setText(L::kId, c.id));
    ASSERT_TRUE(r.record().setText(L::kRequires, c.needs));
    ASSERT_TRUE(r.record().setText(L::kDescription, c.description));
    r.record().setU8(L::kDisplay, c.displayed ? 1 : 0);
    r.record().setI32(L::kSizeBytes, c.size);
    r.setInstalled(c.installed ? 1 : 0);
    r.setSelected(c.selected ? 1 : 0);
  }
  // The records whose selected flag is set.
  std::set<std::string> Selection() const {
    // A set of names: two selected records with the same name would count once, so tests with
    // duplicates also look at the records by number.
    std::set<std::string> names;
    for (std::size_t k = 0; k < count_; ++k) {
      if (block_.component(k).selected() != 0)
        names.emplace(block_.component(k).name());
    }
    return names;
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < win::ListItemCount(list_); ++i)
      items.push_back(win::ListItemText(list_, i).value_or("?"));
    return items;
  }
  // Adds to the present selection and does not clear it first.
  void SelectItems(std::initializer_list<int> items) {
    for (int i : items)
      ASSERT_EQ(win::SelectListItem(list_, i), platform::Error::None);
  }

  platform::testing::TempMachine machine_;
  std::vector<std::byte> options_ = std::vector<std::byte>(CommandLineOptionsLayout::kSize);
  std::vector<std::byte> blockBytes_ = std::vector<std::byte>(InstBlockLayout::kSize);
  std::vector<std::byte> componentBytes_ = std::vector<std::byte>(ComponentBlockLayout::kSize);
  // Declared after the bytes it is built on, because members are initialized in the order of their
  // declaration.
  ComponentBlock block_{componentBytes_};
  std::size_t count_ = 0;
  win::WindowHandle dialog_ = win::kNoWindow;
  win::WindowHandle list_ = win::kNoWindow;
  std::vector<Question> asked_;
  std::vector<win::BoxAnswer> answers_;
};

// Each word is looked for separately, so their order and the text between them do not matter.
bool Mentions(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.find(word) == std::string::npos)
      return false;
  }
  return true;
}

TEST_F(ComponentListsTest, ListOffersWhatIsNotChosenAndTheSelectionGoesToTheFirstOfAName) {
  // Base is left out because it is already selected and Engine because it is not displayed. The
  // items are then 0 for Tools, 1 for the Docs of record 3 and 2 for the Docs of record 4.
  Add({.name = "Base", .id = "B", .installed = true, .selected = true});
  Add({.name = "Tools", .id = "T"});
  Add({.name = "Engine", .id = "E", .displayed = false});
  Add({.name = "Docs", .id = "D1"});
  Add({.name = "Docs", .id = "D2"});
  FillComponentList(list_, block_, count_);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Tools", "Docs", "Docs"}));

  // Item 2 is the second Docs, yet record 3 gets the flag: an item is matched to its record by
  // name, and the first match takes it.
  SelectItems({0, 2});
  ReadComponentSelection(list_, block_, count_);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Tools", "Docs"}));
  EXPECT_EQ(block_.component(0).selected(), 0);  // cleared: not in the list
  EXPECT_EQ(block_.component(3).selected(), 1);
  EXPECT_EQ(block_.component(4).selected(), 0);
}

TEST_F(ComponentListsTest, AllItemsSelectedOnlyForOneUnbrokenRunFromFirstToLast) {
  struct Case {
    std::vector<int> selected;
    int expected;
  };
  // Out of five items, {0, 1, 2} stops too early, {1, 2, 3, 4} starts too late and {0, 1, 3, 4}
  // has a gap at 2. Just the full run from 0 to 4 counts.
  const Case cases[] = {
      {{0, 1, 2}, 0}, {{0, 1, 2, 3, 4}, 1}, {{1, 2, 3, 4}, 0}, {{0, 1, 3, 4}, 0}, {{}, 0},
  };
  for (const char* name : {"A", "B", "C", "D", "E"})
    ASSERT_NE(win::InsertListItem(list_, win::kInsertEnd, name), win::kNoItem);
  for (const Case& c : cases) {
    // Deselecting kNoItem clears the whole selection, so no case inherits items from the one
    // before.
    ASSERT_EQ(win::SelectListItem(list_, win::kNoItem, false), platform::Error::None);
    for (int i : c.selected)
      ASSERT_EQ(win::SelectListItem(list_, i), platform::Error::None);
    EXPECT_EQ(AllItemsSelected(list_), c.expected) << ::testing::PrintToString(c.selected);
  }
  ASSERT_EQ(win::ClearList(list_), platform::Error::None);
  // An empty list does not count as fully selected, although no item in it is unselected.
  EXPECT_EQ(AllItemsSelected(list_), 0);
}

TEST_F(ComponentListsTest, RequiredDisplayedComponentIsAskedOnceAndHiddenOneFollowsSilently) {
  // The list of ids has a double blank, an id that no component has and an installed component.
  // None of these adds anything or leads to a question; only B does.
  Add({.name = "Alpha", .id = "A", .needs = "B  NOPE I", .selected = true});
  Add({.name = "Beta", .id = "B", .needs = "C"});
  Add({.name = "Core", .id = "C", .displayed = false});
  Add({.name = "Installed", .id = "I", .installed = true});

  EXPECT_EQ(ResolveRequiredComponents(dialog_, block_, count_), 0);
  // Beta was added by the check itself, and its own requirement is followed in turn. Core is
  // hidden, so it joins without a question, which leaves one question for two added components.
  EXPECT_EQ(Selection(), (std::set<std::string>{"Alpha", "Beta", "Core"}));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].number, kMessageRequiredComponent);
  EXPECT_TRUE(Mentions(asked_[0].text, {"VKOIQ184", "Alpha requires the component Beta"}))
      << asked_[0].text;
}

TEST_F(ComponentListsTest, RefusedRequirementEndsTheCheckAndNoOwnerNeverAsks) {
  // The hidden Helper comes first in the list and is added before Beta is asked about. After the
  // refusal the result is 1, and Core is never reached.
  Add({.name = "Alpha", .id = "A", .needs = "H B", .selected = true});
  Add({.name = "Beta", .id = "B", .needs = "C"});
  Add({.name = "Core", .id = "C", .displayed = false});
  Add({.name = "Helper", .id = "H", .displayed = false});

  answers_ = {win::BoxAnswer::No};
  EXPECT_EQ(ResolveRequiredComponents(dialog_, block_, count_), 1);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Alpha", "Helper"}));  // what came first stays
  EXPECT_EQ(asked_.size(), 1u);

  asked_.clear();
  // Taken out again so that the second call has to add it itself. Without an owner window the
  // hidden helper still follows, but Beta is passed over unasked and the result is 0.
  block_.component(3).setSelected(0);
  EXPECT_EQ(ResolveRequiredComponents(win::kNoWindow, block_, count_), 0);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Alpha", "Helper"}));
  EXPECT_TRUE(asked_.empty());
}

// The check runs against the direction of REQUIRES here: Beta is to be deleted, and the installed
// Alpha needs it. Agreeing adds Alpha to the delete.
TEST_F(ComponentListsTest, DeletingARequiredComponentAsksAboutItsInstalledDependant) {
  Add({.name = "Alpha", .id = "A", .needs = "B", .installed = true});
  Add({.name = "Beta", .id = "B", .installed = true, .selected = true});

  EXPECT_EQ(CheckDeleteDependencies(dialog_, block_, count_), 0);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Alpha", "Beta"}));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].number, kMessageDependantComponent);
  EXPECT_TRUE(Mentions(asked_[0].text, {"VKOIQ216", "component Alpha requires the component Beta"}))
      << asked_[0].text;
}

TEST_F(ComponentListsTest, RefusedDependantBlocksTheDeleteAndEndsTheProcessor) {
  Add({.name = "Alpha", .id = "A", .needs = "B", .installed = true});
  Add({.name = "Beta", .id = "B", .installed = true, .selected = true});
  Program().block.setEngineReady(1);  // an engine that is already gone

  // The refusal leaves the selection as it was, returns 1 to stop the delete and clears the ready
  // flag, even with no engine left to answer.
  answers_ = {win::BoxAnswer::No};
  EXPECT_EQ(CheckDeleteDependencies(dialog_, block_, count_), 1);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Beta"}));
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Program().block.engineReady(), 0);
}

TEST_F(ComponentListsTest, HiddenRequirementGoesWithTheDeleteUnlessAnInstalledOneNeedsIt) {
  Add({.name = "Deleted", .id = "D", .needs = "H", .installed = true, .selected = true});
  Add({.name = "Helper", .id = "H", .displayed = false, .installed = true});
  // Nothing else that is installed needs the helper, and the user never saw it in a list, so it is
  // deleted along without a question.
  EXPECT_EQ(CheckDeleteDependencies(dialog_, block_, count_), 0);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Deleted", "Helper"}));

  // A component that stays needs the helper too: the helper stays, and the check ends.
  block_.component(1).setSelected(0);
  // Staying becomes record 2, installed but not selected. Its need for the helper outweighs that
  // of the component being deleted, so the helper is not added.
  Add({.name = "Staying", .id = "S", .needs = "H", .installed = true});
  EXPECT_EQ(CheckDeleteDependencies(dialog_, block_, count_), 0);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Deleted"}));
  EXPECT_TRUE(asked_.empty());

  // What the staying helper requires stays with it, without a question about the helper that
  // could only be asked again and again.
  ASSERT_TRUE(block_.component(1).record().setText(ComponentRecordLayout::kRequires, "X"));
  // Extra starts out selected for the delete but is required by the helper that stays, so the
  // check takes it out of the selection again.
  Add({.name = "Extra", .id = "X", .installed = true, .selected = true});
  // Five times Yes and then No: if the question did come up repeatedly, the sixth answer would end
  // it. With the responder's default of Yes the test could run forever.
  answers_.assign(5, win::BoxAnswer::Yes);
  answers_.push_back(win::BoxAnswer::No);
  EXPECT_EQ(CheckDeleteDependencies(dialog_, block_, count_), 0);
  EXPECT_EQ(Selection(), (std::set<std::string>{"Deleted"}));
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ComponentListsTest, TotalSizeOfTheSelectionDoesNotWrap) {
  Add({.name = "One", .selected = true, .size = 2'000'000'000});
  Add({.name = "Two", .selected = true, .size = 2'000'000'000});
  Add({.name = "Three", .size = 7});
  // Each size fits into 32 bits, but their sum of 4,000,000,000 exceeds the signed limit of
  // 2,147,483,647, so the total needs a wider type. Three is not selected and adds nothing.
  EXPECT_EQ(TotalSelectedSize(block_, count_), 4'000'000'000);
}

TEST_F(ComponentListsTest, DescriptionsOfTheSelectedItemsWithUnderlinedNames) {
  Add({.name = "Alpha", .description = "The first part."});
  Add({.name = "Beta"});
  Add({.name = "Gamma component", .description = "The third part."});
  FillComponentList(list_, block_, count_);
  SelectItems({0, 1, 2});

  // Old content shows that the text is replaced and not appended to.
  std::string text = "old";
  ASSERT_EQ(BuildComponentDescriptions(dialog_, block_, count_, text), 0);
  std::vector<std::string> lines;
  // Splits at the line ends. The last piece has none, so its end is the text's size, and stepping
  // two further ends the loop. A line end at the very end of the text would give an extra empty
  // line.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Two blocks of name, underline and description with an empty line between them make seven. Beta
  // is selected too but has no description, so it gets no block.
  ASSERT_EQ(lines.size(), 7u) << text;
  EXPECT_EQ(lines[0], "Alpha");
  EXPECT_EQ(lines[2], "The first part.");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Gamma component");
  EXPECT_EQ(lines[6], "The third part.");
  // Each underline repeats the mark as often as its width fits into the name's.
  const int markWidth = win::TextWidthIn(dialog_, "-");
  // The mark's width is a divisor below, so it must not be zero.
  ASSERT_GT(markWidth, 0);
  for (std::size_t n : {1u, 5u}) {
    const std::string& underline = lines[n];
    EXPECT_EQ(underline.find_first_not_of('-'), std::string::npos) << underline;
    // The division rounds down: a name 47 units wide and a mark 4 units wide would give 11 marks,
    // never one that sticks out beyond the name.
    EXPECT_EQ(underline.size(),
              static_cast<std::size_t>(win::TextWidthIn(dialog_, lines[n - 1]) / markWidth));
    EXPECT_GT(underline.size(), lines[n - 1].size() / 2);
  }
}

TEST_F(ComponentListsTest, DescriptionsTextIsEmptyOrTheNoticeWhenThereIsNothingToDescribe) {
  Add({.name = "Alpha", .description = "The first part."});
  Add({.name = "Beta"});
  FillComponentList(list_, block_, count_);
  std::string text = "old";
  ASSERT_EQ(BuildComponentDescriptions(dialog_, block_, count_, text), 0);
  EXPECT_EQ(text, "");  // nothing selected
  // Beta has no description, but Alpha still has one, so the product counts as described and the
  // text is empty rather than the notice.
  SelectItems({1});
  ASSERT_EQ(BuildComponentDescriptions(dialog_, block_, count_, text), 0);
  EXPECT_EQ(text, "");  // a selected component without description

  // With Alpha's description gone no component has any. The notice now appears for the same
  // selection that gave an empty text before.
  ASSERT_TRUE(block_.component(0).record().setText(ComponentRecordLayout::kDescription, ""));
  ASSERT_EQ(BuildComponentDescriptions(dialog_, block_, count_, text), 0);
  EXPECT_EQ(text, kNoDescriptions);
}

}  // namespace
}  // namespace installer::window_program
