// A program for the edited-file writer's kill test: reads the new content of a file from another
// file, posts an event, then rewrites the target in place with it, again and again, until it is
// killed.
//   config_rewriter TARGET NEWCONTENT EVENT
#include <string>

#include "engine/edited_files.h"
#include "platform/event_semaphore.h"

using namespace installer::engine;

int main(int argc, char** argv) {
  if (argc != 4)
    return 2;
  EditingState editing;
  EditedFile& file = editing.files.emplace_back();
  file.path = argv[1];
  if (ReadLineList(file.lines, argv[2], std::nullopt, nullptr, editing.forcedInPlace) != 0)
    return 3;
  platform::EventSemaphore ready;
  if (platform::Failed(ready.open(argv[3])) || platform::Failed(ready.post()))
    return 4;
  for (;;) {
    // In place without numbered copies, as the boot-time driver lines are written.
    editing.forcedInPlace = true;
    file.changed = 1;
    if (WriteEditedFiles(editing, false, nullptr) != 0)
      return 5;
  }
}
