// Text files edited in memory: a file is a doubly linked list of lines, each kept with its line
// end (CR LF) and a normalized key by which every comparison is made.
//
// Every scan over line text steps over double-byte characters as pairs: a search never matches
// on the trail byte of a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/dbcs.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/window_handle.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

namespace installer::engine {

inline constexpr int kErrorNoMemory = shared::kMessageNoMemory;
inline constexpr int kErrorCannotRead = shared::kMessageFileNotOpened;
inline constexpr int kErrorNotText = shared::kMessageFileNotUsable;

// One line of a file. The list owns its lines through `next`; `previous` only looks back.
struct TextLine {
  std::string text;  // the characters and the line end (CR LF); no blanks just before the end
  std::string key;   // NormalizeLine(text), kept up to date by UpdateLineKey
  std::unique_ptr<TextLine> next;
  TextLine* previous = nullptr;

  TextLine() = default;
  ~TextLine();  // frees the lines after it one by one, so long files never recurse deeply
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;
};

// A line list is identified by its first line; an empty file has none.
struct LineList {
  std::unique_ptr<TextLine> first;
  bool empty() const { return first == nullptr; }
};

// 0 when the texts are equal; unless `caseSensitive`, both are upper-cased by the country's
// case map first. Otherwise the sign tells the order of the first differing byte.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive);

// The place in `text` where `sought` begins, or std::string_view::npos. The match starts and
// ends on character boundaries of `text`. An empty `sought` is found at 0.
std::size_t FindText(std::string_view text, std::string_view sought, bool caseSensitive);

// Bytes of the character at `at`: 2 for a double-byte pair, else 1.
std::size_t LineCharLength(std::string_view text, std::size_t at);

// The walk behind a line's key: `take(at, length)` for each piece of `text` that the key keeps, in
// order, and `dropTo(length)` when the key is cut back to its first `length` bytes (a run of
// blanks just before the first "=" or at the end).
template <typename Take, typename DropTo>
void WalkLineKey(std::string_view text, Take take, DropTo dropTo) {
  bool leading = true;       // still before the first character that is not a blank
  bool inRun = false;        // the last character taken was a blank
  bool afterEquals = false;  // directly after the first "=": blanks are dropped
  bool equalsSeen = false;
  std::size_t keyLength = 0;
  std::size_t runStart = 0;  // where the current run of blanks begins in the key
  for (std::size_t at = 0; at < text.size();) {
    const int blank = foundation::BlankLengthAt(text.substr(at));
    if (blank > 0) {
      if (!leading && !afterEquals && !inRun) {
        runStart = keyLength;
        take(at, static_cast<std::size_t>(blank));
        keyLength += static_cast<std::size_t>(blank);
        inRun = true;
      }
      at += static_cast<std::size_t>(blank);
      continue;
    }
    leading = false;
    afterEquals = false;
    const std::size_t length = LineCharLength(text, at);
    if (!equalsSeen && length == 1 && text[at] == '=') {
      if (inRun) {
        dropTo(runStart);
        keyLength = runStart;
      }
      equalsSeen = true;
      afterEquals = true;
    }
    inRun = false;
    take(at, length);
    keyLength += length;
    at += length;
  }
  if (inRun)
    dropTo(runStart);
}

// The key of a text: blanks removed at both ends and around the first "=", every run of blanks
// replaced by its first blank. Case is kept. 0, or 163 when there is no memory.
int NormalizeLine(std::string_view text, std::string& key);
int UpdateLineKey(TextLine& line);

// The text up to its first CR or LF: what may go into a line without starting another one.
std::string_view UpToLineBreak(std::string_view text);

// Stores a copy of `text` (plus a line feed when `addLineFeed`) with the blanks and TABs before
// its line end removed, after `after` (nullptr: at the start of the list). What stands before the
// line end is cut at its first CR or LF: a line never holds a second one. 0, or 163.
int InsertLine(std::string_view text, TextLine* after, LineList& list, bool addLineFeed);
// Unlinks and frees the line. 0.
int RemoveLine(TextLine* line, LineList& list);
TextLine* LastLine(const LineList& list);

// Answers a question about a file: message number, first insert, message style; returns the
// user's answer (4 = Retry).
using QuestionAsker = std::function<std::uint16_t(std::int32_t message, std::string_view insert,
                                                  std::uint16_t style)>;
// The asker that shows the question in the window program's window; it keeps `questions`.
QuestionAsker AskThroughWindow(shared::QuestionState& questions, const shared::InstBlock& block,
                               platform::WindowHandle window);

// What a reader takes: any bytes, or only a text file, which has no NUL byte in its first piece.
enum class LineContent { Any, TextOnly };

// Reads a file (its side file when one is given) into `list`, replacing what it held. Lines end
// at CR, CR LF or LF and are stored with CR LF; text after the last line end is cut at the first
// Ctrl-Z and, when something is left, becomes the last line. A missing file gives an empty list.
// 0; 131 when the file exists but stays unreadable (asked with message 131 and Retry/Cancel;
// no asker means no retry); 134 when only text is taken and the file is none (the list is left
// as it was); 163 when there is no memory. Clears the writer's `forcedInPlace`.
int ReadLineList(LineList& list, std::string_view path, std::optional<std::string_view> sideFile,
                 const QuestionAsker& ask, bool& forcedInPlace,
                 LineContent content = LineContent::Any);
// The same split over bytes already in memory. 0 or 163.
int ParseLineList(std::string_view contents, LineList& list);

// A file opened for reading line by line as a text stream.
class TextStream {
 public:
  platform::Error open(std::string_view path);
  void openMemory(std::string_view contents);  // reads a copy of the bytes
  // The next byte, or -1 at the end of the file (or after a read error).
  int get();

 private:
  platform::File file_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool fromFile_ = false;
  bool atEnd_ = false;
};

// Reads at most 1,023 characters up to and including the next line feed into `line`, without the
// line feed (and without a CR just before it). 1 while the end of the file has not been reached,
// 0 when this read reached it; a last line without line feed still comes with 0.
int ReadTextLine(TextStream& stream, std::string& line);

}  // namespace installer::engine
