// tarvo_render_dialog: draws one dialog of a resource library into a PNG file, as the window
// layer builds it, without a screen.
//
//   tarvo_render_dialog --dialog ID --out FILE.png (--blob FILE | SOURCE...)
//
// The resources come from a blob written by "tarvo_rc --blob" or straight from resource sources.
// Window classes that a program registers itself (field frames and the like) are drawn as empty
// windows.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host_files.h"
#include "platform/res/resource_library.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"
#include "rc/resource_source.h"

namespace {

namespace win = platform::win;
using tools::host_files::ReadHostFile;

constexpr const char* kUsage =
    "usage: tarvo_render_dialog --dialog ID --out FILE.png (--blob FILE | SOURCE...)\n";

// Passes all messages on to the default procedure, so a window of a placeholder class has no
// painting or behaviour of its own.
win::MessageResult PlaceholderProc(win::WindowHandle window, win::MessageId message, win::Param p1,
                                   win::Param p2) {
  return win::DefaultWindowProc(window, message, p1, p2);
}

// Both kinds of input end as one blob handed to loadBlob: a blob file is read as it is, while
// sources are compiled and encoded first. Failures are reported here on stderr, so the caller
// needs nothing but the result.
bool LoadResources(const std::filesystem::path& blobFile,
                   const std::vector<std::filesystem::path>& sources,
                   platform::res::ResourceLibrary& library) {
  std::string blob;
  if (!blobFile.empty()) {
    if (!ReadHostFile(blobFile, blob)) {
      std::fprintf(stderr, "tarvo_render_dialog: cannot read %s\n", blobFile.c_str());
      return false;
    }
  } else {
    // One name table serves all the sources. A name defined in one source is known in those that
    // follow it on the command line, so their order matters.
    tools::rc::IdNames names;
    std::vector<platform::res::CompiledResource> resources;
    for (const auto& source : sources) {
      std::string text;
      tools::rc::SourceError error;
      if (!ReadHostFile(source, text) ||
          !tools::rc::CompileResourceSource(text, source.parent_path(), names, resources, error)) {
        std::fprintf(stderr, "%s:%zu: error: %s\n", source.c_str(), error.line, error.what.c_str());
        return false;
      }
    }
    // The compiler notices a repeated type and id within one source; a repeat across two sources
    // comes to light here.
    if (!platform::res::EncodeResourceBlob(resources, blob)) {
      std::fprintf(stderr, "tarvo_render_dialog: a resource is defined twice\n");
      return false;
    }
  }
  if (platform::Failed(library.loadBlob(std::move(blob)))) {
    std::fprintf(stderr, "tarvo_render_dialog: the resources are damaged\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::any_of(argv + 1, argv + argc, [](std::string_view a) { return a == "--help"; })) {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Draws the dialog ID of a resource blob or of resource sources into a PNG file,\n"
        "as the window layer builds it, without a screen.\n",
        stdout);
    return 0;
  }
  // -1 fails the range check below, so leaving out --dialog ends in the usage message.
  long dialogId = -1;
  std::filesystem::path out;
  std::filesystem::path blobFile;
  std::vector<std::filesystem::path> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--dialog" && i + 1 < argc)
      dialogId = std::strtol(argv[++i], nullptr, 10);
    else if (argument == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (argument == "--blob" && i + 1 < argc)
      blobFile = argv[++i];
    else
      sources.emplace_back(argument);
  }
  // The last comparison is true when both a blob and sources were given, or neither, so exactly
  // one kind of input is accepted. The limit 0xFFFF keeps the later cast to 16 bits from changing
  // the id. Usage errors return 2, later failures 1.
  if (dialogId < 0 || dialogId > 0xFFFF || out.empty() || (blobFile.empty() == sources.empty())) {
    std::fprintf(stderr, "tarvo_render_dialog: %s", kUsage);
    return 2;
  }

  // Qt chooses its platform plugin when the application object is created, so the variable must be
  // set before the window system starts. A value already in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  win::WindowSystem windows(argc, argv);

  platform::res::ResourceLibrary library;
  if (!LoadResources(blobFile, sources, library))
    return 1;
  win::DialogTemplate dialog;
  if (library.loadDialog(static_cast<std::uint16_t>(dialogId), dialog) !=
      platform::res::ResourceError::None) {
    std::fprintf(stderr, "tarvo_render_dialog: no dialog %ld\n", dialogId);
    return 1;
  }
  for (const auto& control : dialog.controls) {
    // The check also covers a class shared by two controls: the first registers it and the second
    // finds it registered.
    if (control.kind == win::ControlClass::User && !win::IsWindowClassRegistered(control.className))
      // A class that is not registered fails the dialog's creation below.
      std::ignore = win::RegisterWindowClass(control.className, PlaceholderProc, 0, 1);
  }
  const win::WindowHandle window =
      win::CreateDialogWindow(win::kDesktopWindow, dialog, win::DefaultDialogProc);
  if (window == win::kNoWindow) {
    std::fprintf(stderr, "tarvo_render_dialog: dialog %ld cannot be created\n", dialogId);
    return 1;
  }
  // Messages queued during creation are handled before the picture is taken.
  win::ProcessPendingMessages();
  // The result is kept until the window is destroyed, so the window goes away whether or not the
  // file could be written.
  const platform::Error saved = win::SaveWindowImage(window, out);
  std::ignore = win::DestroyWindowTree(window);  // the program ends next: its windows go with it
  if (platform::Failed(saved)) {
    std::fprintf(stderr, "tarvo_render_dialog: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
