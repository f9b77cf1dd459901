// The window system of one program: the application object, the message queue and the message
// port through which other processes post to this program's windows.
//
// One WindowSystem exists per process, created on the thread that owns the windows (the GUI
// thread) before any window. Posted messages, local or arriving through the port, are queued in
// one first-in first-out queue and delivered by whatever message loop runs: RunMessageLoop, a
// modal dialog (which nests, to any depth), or ProcessPendingMessages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/win/types.h"

namespace platform::win {

class WindowSystem {
 public:
  // Starts the application object and opens the process's message port when the process runs on
  // a machine (TARVO_ROOT); without a port, handles are local to the process and cannot be
  // posted to from outside.
  WindowSystem();
  WindowSystem(int& argc, char** argv);
  // Destroys every window still existing (each gets kDestroy) and closes the port.
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // True when windows of this process can be posted to by other processes.
  bool hasMessagePort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Posts a message: it is queued and handled later by the window's procedure. A window of another
// process is reached through its message port; then the parameters must fit in 32 bits
// (InvalidParameter otherwise). InvalidHandle for a window that does not exist (the post fails
// quietly: nothing else happens). Safe to call from any thread of the program.
Error PostToWindow(WindowHandle window, MessageId message, Param p1, Param p2);
// As above with a text: the receiver gets a copy made now (see PostedText).
Error PostToWindow(WindowHandle window, MessageId message, Param p1, Param p2,
                   std::string_view text);

// Calls the window's procedure at once and returns its answer; 0 for a window that does not
// exist or belongs to another process. From another thread of the program the call is carried out
// on the GUI thread while the caller waits.
MessageResult SendToWindow(WindowHandle window, MessageId message, Param p1 = 0, Param p2 = 0);

// The text carried by the posted message now being handled (PostToWindow with a text, or a post
// from another process with one); nullopt outside such a message. Valid until the procedure
// returns.
std::optional<std::string_view> PostedText();

struct QueuedMessage {
  WindowHandle window = kNoWindow;
  MessageId message = 0;
  Param p1 = 0;
  Param p2 = 0;
  std::optional<std::string> text;
};

// Looks at the oldest queued message (posted here or arrived through the port) for `window`
// (kNoWindow: any window) with an id in [first, last] (both 0: any). With `remove` it takes the
// message off the queue without handling it. False when there is none.
bool PeekQueue(QueuedMessage& out, WindowHandle window = kNoWindow, MessageId first = 0,
               MessageId last = 0, bool remove = false);

// Handles every message and event waiting now, then returns (keeps windows responsive during a
// long wait).
void ProcessPendingMessages();

// Handles messages until kQuit is posted (PostQuit) and returns its exit code.
int RunMessageLoop();
// Posts kQuit to the program's queue; the innermost RunMessageLoop returns `exitCode`.
void PostQuit(int exitCode = 0);

}  // namespace platform::win
