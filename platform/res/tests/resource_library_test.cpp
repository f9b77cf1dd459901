/*
 * Runs the library class against real built files placed in a temporary machine, and against blobs
 * encoded on the spot. The first tests load by path and compare what each typed loader returns;
 * the later ones check that a failed load leaves the object empty and that one damaged resource
 * does not affect its neighbours. Records are often reused between calls, so that content left
 * from an earlier success would show.
 */
#include "platform/res/resource_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/nls.h"
#include "platform/res/resource_codec.h"
#include "platform/testing/built_files.h"
#include "testing/temp_machine.h"

namespace platform::res {
namespace {

// The test framework makes a new fixture for each test, so every test starts with its own machine
// and installs the files it needs.
class ResourceLibraryTest : public ::testing::Test {
 protected:
  void Install(std::string_view builtFile, std::string_view tarvoPath) {
    testing::InstallBuiltFile(machine, builtFile, tarvoPath);
  }

  testing::TempMachine machine;
};

// Every text a user sees, in load order, so two libraries can be compared text by text.
std::vector<std::string> VisibleTexts(const ResourceLibrary& library) {
  std::vector<std::string> texts;
  for (std::uint16_t id : {1, 2}) {
    std::string s;
    EXPECT_EQ(library.loadString(id, s), ResourceError::None);
    texts.push_back(s);
  }
  win::MenuTemplate menu;
  EXPECT_EQ(library.loadMenu(10, menu), ResourceError::None);
  for (const auto& pulldown : menu.items) {
    texts.push_back(pulldown.text);
    for (const auto& item : pulldown.submenu) {
      // Entries without text, such as separators, are left out: they would be equal in both
      // languages and fail the comparison that wants every text to differ.
      if (!item.text.empty())
        texts.push_back(item.text);
    }
  }
  win::DialogTemplate dialog;
  EXPECT_EQ(library.loadDialog(30, dialog), ResourceError::None);
  // The title goes in second to last, and the language test finds it by that position. Anything
  // added behind it changes the index there.
  texts.push_back(dialog.title);
  texts.push_back(dialog.controls.at(0).text);
  return texts;
}

TEST_F(ResourceLibraryTest, LoadsByTarvoPathAndLooksUpByTypeAndId) {
  Install("TESTRES.DLL", "C:\\TRV\\TESTRES.DLL");
  ResourceLibrary library;
  // The path is given in lower case with forward slashes, yet it finds the file, and path()
  // answers with the full upper-case form.
  ASSERT_EQ(library.load("c:/trv/testres.dll"), Error::None);
  EXPECT_EQ(library.path(), "C:\\TRV\\TESTRES.DLL");

  std::string text;
  EXPECT_EQ(library.loadString(1, text), ResourceError::None);
  EXPECT_EQ(text, "Hello");
  // String 3 exists and is empty, while string 4 does not exist. The text is empty after both, so
  // only the returned code tells them apart.
  EXPECT_EQ(library.loadString(3, text), ResourceError::None);
  EXPECT_EQ(text, "");
  EXPECT_EQ(library.loadString(4, text), ResourceError::NotFound);

  win::MenuTemplate menu;
  ASSERT_EQ(library.loadMenu(10, menu), ResourceError::None);
  EXPECT_EQ(menu.id, 10);
  EXPECT_EQ(menu.items.at(0).submenu.at(2).attributes, win::menu_attribute::kDisabled);

  win::AcceleratorTable keys;
  ASSERT_EQ(library.loadAccelerators(10, keys), ResourceError::None);
  EXPECT_EQ(keys.id, 10);
  EXPECT_EQ(keys.entries.size(), 2u);

  win::DialogTemplate dialog;
  ASSERT_EQ(library.loadDialog(30, dialog), ResourceError::None);
  EXPECT_EQ(dialog.id, 30);
  EXPECT_EQ(dialog.rect, (win::DialogRect{10, 20, 120, 60}));
  // The icon field carries the icon of its id from the same library.
  Image icon;
  ASSERT_EQ(library.loadIcon(20, icon), ResourceError::None);
  EXPECT_EQ(icon.width, 2u);
  const win::ControlTemplate& field = dialog.controls.at(1);
  // The two can be compared directly because the dialog loader copies the icon's bytes undecoded
  // and the image record keeps its whole PNG file.
  EXPECT_EQ(std::string(field.imageData.begin(), field.imageData.end()), icon.png);

  // Kinds are kept apart: there is no menu 30 and no bitmap 20.
  EXPECT_EQ(library.loadMenu(30, menu), ResourceError::NotFound);
  // `menu` still held the items of menu 10, so the failed look-up must have cleared it.
  EXPECT_TRUE(menu.items.empty());
  EXPECT_EQ(library.loadBitmap(20, icon), ResourceError::NotFound);
  EXPECT_TRUE(library.contains(ResourceType::Dialog, 30));
  // 20 is the id of an icon, and the type is part of the key.
  EXPECT_FALSE(library.contains(ResourceType::Dialog, 20));
}

TEST_F(ResourceLibraryTest, LanguageLibraryReplacesEveryVisibleText) {
  Install("TESTRES.DLL", "C:\\TRV\\TESTRES.DLL");
  Install("TESTRESL.DLL", "C:\\TRV\\TESTRESL.DLL");
  ResourceLibrary base;
  ResourceLibrary language;
  // Both libraries stay loaded side by side, each answering from its own blob under the same ids.
  ASSERT_EQ(base.load("C:\\TRV\\TESTRES.DLL"), Error::None);
  ASSERT_EQ(language.load("C:\\TRV\\TESTRESL.DLL"), Error::None);

  const auto before = VisibleTexts(base);
  const auto after = VisibleTexts(language);
  // Stops before the loop, which uses one index for both lists. A language library that lacks a
  // menu item would end here.
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_NE(before[i], after[i]) << before[i];
  // Texts stay code-page bytes: the title holds the code page's "ü" and "ß".
  EXPECT_EQ(nls::ToUtf8(after[after.size() - 2], 850), "Begrüßung");

  // The ids, and so the program's code, stay the same.
  win::DialogTemplate a, b;
  ASSERT_EQ(base.loadDialog(30, a), ResourceError::None);
  ASSERT_EQ(language.loadDialog(30, b), ResourceError::None);
  ASSERT_EQ(a.controls.size(), b.controls.size());
  for (std::size_t i = 0; i < a.controls.size(); ++i)
    EXPECT_EQ(a.controls[i].id, b.controls[i].id);
}

TEST_F(ResourceLibraryTest, DuplicateControlIdsAreKeptInTemplateOrder) {
  Install("TESTRES.DLL", "C:\\TRV\\TESTRES.DLL");
  ResourceLibrary library;
  ASSERT_EQ(library.load("C:\\TRV\\TESTRES.DLL"), Error::None);
  win::DialogTemplate dialog;
  ASSERT_EQ(library.loadDialog(31, dialog), ResourceError::None);
  ASSERT_EQ(dialog.controls.size(), 2u);
  EXPECT_EQ(dialog.controls[0].id, 5);
  EXPECT_EQ(dialog.controls[1].id, 5);
  // Both controls have id 5, so only the text shows which of them came first.
  EXPECT_EQ(dialog.controls[0].text, "first");
}

TEST_F(ResourceLibraryTest, LoadFailuresLeaveNothingLoaded) {
  ResourceLibrary library;
  std::string text;
  // Before any load the answer is NotLoaded, not NotFound: nothing can be said yet about whether
  // the id exists.
  EXPECT_EQ(library.loadString(1, text), ResourceError::NotLoaded);
  EXPECT_EQ(library.load("C:\\TRV\\ABSENT.DLL"), Error::FileNotFound);
  EXPECT_FALSE(library.isLoaded());

  // This file exists but is no library, so it fails with another code than the absent one. The
  // same object is used for each attempt, with no reset in between.
  machine.writeFile("C:\\TRV\\TEXT.DLL", "not a library");
  EXPECT_EQ(library.load("C:\\TRV\\TEXT.DLL"), Error::BadExeFormat);
  EXPECT_FALSE(library.isLoaded());

  // Here the bytes are already owned by the library when parsing fails, and they have to be given
  // up again.
  EXPECT_EQ(library.loadBlob("TRES but nothing else"), Error::InvalidData);
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.loadString(1, text), ResourceError::NotLoaded);
}

TEST_F(ResourceLibraryTest, DamagedResourceInsideAGoodBlobIsReportedOnItsOwn) {
  std::string goodMenu;
  ASSERT_TRUE(EncodeMenu({0, {{1, "~File", win::menu_style::kText, 0, {}}}}, goodMenu));
  const CompiledResource resources[] = {
      {ResourceType::Menu, 1, goodMenu},
      {ResourceType::Menu, 2, goodMenu.substr(0, goodMenu.size() - 1)},
      {ResourceType::Dialog, 3, "\xff\xff"},
      {ResourceType::Icon, 4, "no png"},
      {ResourceType::String, 5, "still here"},
  };
  std::string blob;
  ASSERT_TRUE(EncodeResourceBlob(resources, blob));
  ResourceLibrary library;
  // Succeeds although three of the resources are broken: loading checks the blob's own structure,
  // and a resource's content is judged only when it is asked for. The string is passed by value,
  // so the library works on its own copy.
  ASSERT_EQ(library.loadBlob(blob), Error::None);

  win::MenuTemplate menu;
  EXPECT_EQ(library.loadMenu(1, menu), ResourceError::None);
  EXPECT_EQ(library.loadMenu(2, menu), ResourceError::Damaged);
  // Menu 1 had just filled this record, so an empty list proves that the failed decoding removed
  // it.
  EXPECT_TRUE(menu.items.empty());
  win::DialogTemplate dialog;
  EXPECT_EQ(library.loadDialog(3, dialog), ResourceError::Damaged);
  Image image;
  EXPECT_EQ(library.loadIcon(4, image), ResourceError::Damaged);
  std::string text;
  EXPECT_EQ(library.loadString(5, text), ResourceError::None);
  EXPECT_EQ(text, "still here");

  // A moved library keeps answering from the same bytes.
  ResourceLibrary moved = std::move(library);
  // This works because the move hands over the heap string itself, leaving its characters where
  // the parsed blob expects them.
  EXPECT_EQ(moved.loadString(5, text), ResourceError::None);
  EXPECT_EQ(text, "still here");
}

}  // namespace
}  // namespace platform::res
