// A stand-in backup library for tests of the engine: its restore export drives the protocol the
// way the real restore does (hand-over in mode 0, progress, a question, the end message), and its
// backup exports record their calls, so a test can watch a whole action of the real processing
// program.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <tuple>

#include <string>

#include "foundation/paths.h"
#include "platform/filesystem.h"
#include "platform/message_port.h"
#include "shared/engine_protocol.h"
#include "shared/inst_block.h"
#include "shared/installer_paths.h"
#include "shared/logs.h"
#include "shared/request_block.h"

using namespace installer::shared;

namespace {

constexpr std::int32_t kTestQuestion = 4711;

}  // namespace

extern "C" int VKORESTORE(std::uint32_t window, std::byte* blockBytes, std::int32_t mode) {
  using namespace installer;
  const InstBlock block({blockBytes, InstBlockLayout::kSize});
  QuestionState questions;  // the library's own, for this run of the export
  const bool ask = block.transferRequest().text() == "ASK";
  if (mode == 0) {
    if (PostAndWait(questions, block, window, INSTM_CATALOG_LOADED, 0, 0) == ANSWER_NONE)
      return 0;
    window = block.transferRequest().window();  // the progress dialog took over
    // The stand-in reports to a window that may be gone.
    std::ignore = platform::PostToWindow(window, INSTM_PROGRESS_RESET, 3, 0);
  }
  if (mode == 0 || ask) {
    const std::uint16_t answer =
        AskRetryCancel(questions, block, window, kTestQuestion, "one", "two", "three");
    // The stand-in reports to a window that may be gone.
    std::ignore = platform::PostToWindow(window, INSTM_PROGRESS_STEP, answer, 1);
  }
  // The stand-in reports to a window that may be gone.
  std::ignore = platform::PostToWindow(window, INSTM_RESTORE_ENDED, 0, 0);
  return 1;
}

// The backup exports of an update: each call leaves a line in C:\BACKUP.LOG, so a test sees what
// the engine asked for and in which order; the staging tree is C:\STAGE with its FILE image.
namespace {

constexpr const char* kBackupLog = "C:\\BACKUP.LOG";

void LogCall(std::string_view line) {
  (void)installer::shared::AppendLine(kBackupLog, line);
}

}  // namespace

extern "C" int VKOCREATEDIR(std::uint32_t /*window*/, const char* packageFile,
                            std::int32_t /*sourceType*/, std::byte* blockBytes,
                            std::int32_t staging, std::int32_t skipIni) {
  const InstBlock block({blockBytes, InstBlockLayout::kSize});
  LogCall("VKOCREATEDIR " + std::string(packageFile) + " " + std::to_string(staging) + " " +
          std::to_string(skipIni));
  const char* directories[] = {"C:\\STAGE", "C:\\STAGE\\TOP", "C:\\STAGE\\TOP\\FILE"};
  for (std::size_t n = 0; n < std::size(directories); ++n) {
    if (installer::shared::CreatePath(directories[n]) != 0)
      return 132;
    block.setBackupDirectory(n, directories[n]);
  }
  return 0;
}

extern "C" int VKOBACKUP(std::uint32_t /*window*/, const char* path) {
  LogCall("VKOBACKUP " + std::string(path));
  const std::string_view name = installer::foundation::FileNamePart(std::string_view(path));
  // A file that is not there yet has nothing to save.
  std::ignore = platform::CopyFile(path, "C:\\STAGE\\TOP\\FILE\\" + std::string(name));
  return 0;
}

// Takes a while, as a move of many copies does, so that a test can kill the engine during it.
extern "C" int VKOMVBACKUP(std::uint32_t /*window*/, std::byte* /*blockBytes*/) {
  LogCall("VKOMVBACKUP");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
