// Private: what the rest of the platform needs to know of how this process ends.
#pragma once

namespace platform::detail {

// True on the thread that runs the exit list of the ending process, from then on.
bool OnEndingThread();

// Held while a thread opens a file. A kill's exit list waits until the open is made and known as
// this process's own, and a thread that would open a file once the exit list runs waits for the
// end instead: a procedure that deletes a file this process is writing neither finds it held by
// an open half made nor sees it made again after it went. Nothing is held in a process that does
// not handle kills itself.
class OpeningFile {
 public:
  OpeningFile();
  ~OpeningFile();
  OpeningFile(const OpeningFile&) = delete;
  OpeningFile& operator=(const OpeningFile&) = delete;

 private:
  bool counted_ = false;
};

}  // namespace platform::detail
