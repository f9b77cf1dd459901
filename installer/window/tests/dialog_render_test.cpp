// Renders the install dialog (400), the directories dialog (401, with its field frames) and the
// install progress dialog (403) of the built resource library to PNG files, filled with sample
// values the way their dialog procedures fill them, so that the documentation shows what the
// program looks like. The files land in the test's build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/res/resource_library.h"
#include "platform/testing/built_files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "testing/temp_machine.h"
#include "window/field_frame.h"

namespace installer::window {
namespace {

namespace win = platform::win;

// One control's sample. A literal in text is used as it is; with nullptr, string names the
// resource to load. {515, "C:\\SAMPLE"} leaves string at 0, which is then not read, while {512,
// nullptr, 830} shows string 830 of the library.
struct SampleText {
  std::uint16_t control;
  const char* text;  // nullptr: the resource string below
  std::uint16_t string = 0;
};

// The dialog id serves twice: loadDialog finds the template by it, and it becomes part of the file
// name, so 401 ends up in dialog-401.png.
struct Render {
  std::uint16_t dialog;
  std::vector<SampleText> samples;
};

// Adds nothing to the default handling, so the texts in the picture come from the templates and
// the sample loop rather than from a dialog procedure.
win::MessageResult RenderProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                              win::Param p2) {
  return win::DefaultDialogProc(window, message, p1, p2);
}

TEST(DialogRender, InstallDirectoriesAndProgressDialogs) {
  platform::testing::TempMachine machine;
  const std::filesystem::path installed = machine.hostPath("C:\\VKOI\\VKOIPII.DLL");
  // copy_file does not create missing directories, so the parent has to exist first.
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::copy_file(platform::testing::BuiltFile("VKOIPII.DLL"), installed);
  win::WindowSystem system;
  // Dialog 401 contains field frames, so their window class has to be registered before the loop
  // creates that dialog.
  RegisterFieldFrameClass(0);
  platform::res::ResourceLibrary library;
  ASSERT_EQ(library.load("C:\\VKOI\\VKOIPII.DLL"), platform::Error::None);

  const std::vector<Render> renders = {
      {400,
       {{700, "Sample Product for Workstations"},
        {701, "5622-ABC"},
        {702, "1.2.0"},
        {703, "0001"}}},
      {401,
       {{509,
         "Type the directories into which the product is to be installed, or accept the "
         "ones shown."},
        {512, nullptr, 830},
        {513, nullptr, 831},
        {514, nullptr, 832},
        {515, "C:\\SAMPLE"},
        {516, "C:\\SAMPLE\\DATA"},
        {517, "D:\\SAMPLE\\AUX"},
        {800, "1,482,752"}}},
      {403,
       {{903, "PRODSRV:SAMPLE.PKG(SAMPLE.DLL)"},
        {904, "C:\\SAMPLE\\SAMPLE.DLL"},
        {905, "12"},
        {906, "40"},
        {609, "00:01:17"},
        {907, "Transferring"},
        {911, "Base component"},
        {909, "Sample Product for Workstations"}}},
  };
  for (const Render& render : renders) {
    // Adds the dialog id to each failure message in this pass, since the same checks run for all
    // three dialogs.
    SCOPED_TRACE(render.dialog);
    win::DialogTemplate dialogTemplate;
    ASSERT_EQ(library.loadDialog(render.dialog, dialogTemplate),
              platform::res::ResourceError::None);
    // Clearing the bit in the loaded copy creates the dialog hidden; the picture is taken without
    // showing it.
    dialogTemplate.style &= ~win::style::kVisible;
    const win::WindowHandle dialog =
        win::CreateDialogWindow(win::kNoWindow, dialogTemplate, RenderProc);
    ASSERT_NE(dialog, win::kNoWindow);
    for (const win::ControlTemplate& control : dialogTemplate.controls) {
      // Ids 0 and 0xFFFF are not looked up. Every other control of the template must have become a
      // window that can be found by its id.
      if (control.id != 0 && control.id != 0xFFFF) {
        EXPECT_NE(win::ControlOf(dialog, control.id), win::kNoWindow) << control.id;
      }
    }
    for (const SampleText& sample : render.samples) {
      // A std::string must not be built from nullptr, so such a sample starts empty and loadString
      // fills it.
      std::string text = sample.text != nullptr ? sample.text : "";
      if (sample.text == nullptr) {
        ASSERT_EQ(library.loadString(sample.string, text), platform::res::ResourceError::None);
      }
      ASSERT_EQ(win::SetTextOf(win::ControlOf(dialog, sample.control), text),
                platform::Error::None);
    }
    // Messages still waiting after the text changes are handled before the picture is taken.
    win::ProcessPendingMessages();

    const std::filesystem::path png = std::filesystem::path(VKOI_TEST_OUTPUT_DIR) /
                                      ("dialog-" + std::to_string(render.dialog) + ".png");
    // Removes the picture of an earlier run, so the decoding below cannot succeed on an old file.
    // A file that does not exist is no error here.
    std::filesystem::remove(png);
    ASSERT_EQ(win::SaveWindowImage(dialog, png), platform::Error::None);
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto image = win::Bitmap::Decode(bytes);
    ASSERT_TRUE(image.has_value());
    // Decoding alone would accept a cropped picture; comparing with the window rectangle shows
    // that the whole dialog was saved.
    const win::Rect rect = win::WindowRect(dialog);
    EXPECT_EQ(image->width(), rect.width());
    EXPECT_EQ(image->height(), rect.height());
    platform::BestEffort(win::DestroyWindowTree(dialog));
  }
}

}  // namespace
}  // namespace installer::window
