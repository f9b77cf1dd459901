/*
 * Holds text as a list of lines in which each line owns the next one and points back to the
 * previous one, and carries a key derived from its text. The two loaders, one for memory and one
 * for a file, pass their bytes through SplitLines and then FinishLines, and both store lines
 * through InsertLine, which trims them, builds the key and links them. A loader fills a list of
 * its own and hands it over only on success, so a failed load leaves the caller's list as it was.
 * Comparing and searching work on plain text beside the list, and TextStream with ReadTextLine
 * reads line by line without building one.
 */
#include "engine/text_lines.h"

#include <algorithm>
#include <new>
#include <span>
#include <tuple>
#include <utility>

#include "engine/edited_files.h"
#include "foundation/dbcs.h"
#include "platform/filesystem.h"
#include "shared/request_block.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {

// Requires at < text.size(). A lead byte that is the last byte of the text counts as one
// character, so a walk by this length never steps past the end.
std::size_t LineCharLength(std::string_view text, std::size_t at) {
  return IsDbcsLeadByte(static_cast<unsigned char>(text[at])) != 0 && at + 1 < text.size() ? 2 : 1;
}

namespace {

constexpr char kEndOfFileMark = '\x1A';
constexpr std::uint16_t kStyleRetryCancelWarningHelp = 8226;
constexpr std::uint16_t kAnswerRetry = 4;
constexpr std::size_t kReadPiece = 1026;
constexpr std::size_t kTextLineLimit = 1023;

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEndChar(char c) {
  return c == '\r' || c == '\n';
}

// Index just after the last character of `text` that is not a blank or TAB.
std::size_t EndWithoutTrailingBlanks(std::string_view text) {
  std::size_t keep = 0;
  // Walks forward from the start because only that tells a trail byte from a character of its own.
  // A double-byte character always counts as text; "ab" followed by a blank and a TAB gives 2.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = LineCharLength(text, at);
    if (length == 2 || !IsBlankOrTab(text[at]))
      keep = at + length;
    at += length;
  }
  return keep;
}

std::string UpperCopy(std::string_view text) {
  std::string copy(text);
  UpperCaseNls(copy);
  return copy;
}

// WalkLineKey decides what enters the key; the callbacks only append a piece of the text or set
// the key's length. May throw std::bad_alloc, which NormalizeLine turns into a return code.
void BuildKey(std::string_view text, std::string& key) {
  key.clear();
  key.reserve(text.size());
  WalkLineKey(
      text, [&](std::size_t at, std::size_t length) { key.append(text.substr(at, length)); },
      [&](std::size_t length) { key.resize(length); });
}

// Appends complete lines of `bytes` to the list; what follows the last line end stays in
// `pending`. A CR whose LF has not been seen yet is remembered in `pendingCr`.
void SplitLines(std::string_view bytes, LineList& list, TextLine*& last, std::string& pending,
                bool& pendingCr) {
  for (char c : bytes) {
    if (pendingCr) {
      pendingCr = false;
      if (c == '\n')
        continue;  // the LF of a CR LF belongs to the line end already stored
    }
    // CR, LF and CR LF each end one line, and all are stored as CR LF: the CR is added here, the
    // LF by InsertLine. Since pendingCr outlives the call, a CR LF split between two reads still
    // ends only one line.
    if (c == '\r' || c == '\n') {
      pending.push_back('\r');
      if (const int rc = InsertLine(pending, last, list, true); rc != 0)
        throw std::bad_alloc();
      // With no last line, InsertLine has put the new one at the front, so it is list.first.
      last = last == nullptr ? list.first.get() : last->next.get();
      pending.clear();
      pendingCr = c == '\r';
      continue;
    }
    pending.push_back(c);
  }
}

// Stores the text after the last line end as a line of its own, cut at the end-of-file mark. If
// nothing stands before the mark, no line is added.
int FinishLines(LineList& list, TextLine* last, std::string& pending) {
  if (const std::size_t mark = pending.find(kEndOfFileMark); mark != std::string::npos)
    pending.resize(mark);
  if (pending.empty())
    return 0;
  pending.push_back('\r');
  return InsertLine(pending, last, list, true);
}

}  // namespace

// Frees the following lines in a loop. Left to the owning pointers, each destructor would call the
// next, and a long list could exhaust the stack.
TextLine::~TextLine() {
  std::unique_ptr<TextLine> rest = std::move(next);
  while (rest)
    rest = std::move(rest->next);
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
  if (!caseSensitive)
    return CompareText(UpperCopy(a), UpperCopy(b), true);
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t FindText(std::string_view text, std::string_view sought, bool caseSensitive) {
  if (!caseSensitive) {
    // Upper-casing leaves double-byte characters alone, so the boundaries stay where they were.
    return FindText(UpperCopy(text), UpperCopy(sought), true);
  }
  if (sought.empty())
    return 0;
  // Steps by whole characters, so a match cannot begin at a trail byte.
  for (std::size_t at = 0; at + sought.size() <= text.size(); at += LineCharLength(text, at)) {
    if (text.compare(at, sought.size(), sought) != 0)
      continue;
    // The match must not end inside a double-byte character of the text.
    std::size_t end = at;
    // Walks the matched stretch by characters. If its last byte is a lead byte of the text, end
    // lands one past at + sought.size() and the match is rejected.
    while (end < at + sought.size())
      end += LineCharLength(text, end);
    if (end == at + sought.size())
      return at;
  }
  return std::string_view::npos;
}

int NormalizeLine(std::string_view text, std::string& key) {
  try {
    BuildKey(text, key);
    return 0;
  } catch (const std::bad_alloc&) {
    key.clear();
    return kErrorNoMemory;
  }
}

int UpdateLineKey(TextLine& line) {
  // Built aside, so that the line keeps its old key when memory runs out.
  std::string key;
  if (const int rc = NormalizeLine(line.text, key); rc != 0)
    return rc;
  line.key = std::move(key);
  return 0;
}

std::string_view UpToLineBreak(std::string_view text) {
  // CR and LF are never the trail byte of a double-byte character.
  return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

// Inserts behind `after`, or at the front when it is null. The line is finished before it is
// linked, so a failure leaves the list unchanged.
int InsertLine(std::string_view text, TextLine* after, LineList& list, bool addLineFeed) {
  try {
    std::string copy(text);
    if (addLineFeed)
      copy.push_back('\n');
    // Splits off the closing run of CR and LF so that blanks before it can go. "A=1", two blanks
    // and CR, with addLineFeed set, has endStart 5 and is stored as "A=1" with CR LF. A line break
    // inside the text drops what stands between it and that run.
    std::size_t endStart = copy.size();
    while (endStart > 0 && IsLineEndChar(copy[endStart - 1]))
      --endStart;
    const std::string lineEnd = copy.substr(endStart);
    copy.resize(
        EndWithoutTrailingBlanks(UpToLineBreak(std::string_view(copy).substr(0, endStart))));
    copy += lineEnd;

    auto line = std::make_unique<TextLine>();
    line->text = std::move(copy);
    if (const int rc = UpdateLineKey(*line); rc != 0)
      return rc;

    std::unique_ptr<TextLine>& slot = after != nullptr ? after->next : list.first;
    line->previous = after;
    // The rest of the list must move into the new line before slot is overwritten; otherwise that
    // assignment would destroy it.
    line->next = std::move(slot);
    if (line->next)
      line->next->previous = line.get();
    slot = std::move(line);
    return 0;
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
}

// The line must belong to this list. It is destroyed on return, so pointers to it are invalid
// afterwards.
int RemoveLine(TextLine* line, LineList& list) {
  if (line == nullptr)
    return 0;
  std::unique_ptr<TextLine>& slot = line->previous != nullptr ? line->previous->next : list.first;
  std::unique_ptr<TextLine> removed = std::move(slot);
  // Takes the rest of the list out of the removed line, which would otherwise destroy it too.
  slot = std::move(removed->next);
  if (slot)
    slot->previous = removed->previous;
  return 0;
}

TextLine* LastLine(const LineList& list) {
  TextLine* line = list.first.get();
  while (line != nullptr && line->next)
    line = line->next.get();
  return line;
}

// The asker keeps a reference to `questions`, which must outlive it; the block and the window are
// copied.
QuestionAsker AskThroughWindow(QuestionState& questions, const InstBlock& block,
                               platform::WindowHandle window) {
  return [&questions, block, window](std::int32_t message, std::string_view insert,
                                     std::uint16_t style) {
    return AskUser(questions, block, window, message, insert, "", "", style);
  };
}

int ParseLineList(std::string_view contents, LineList& list) {
  LineList built;
  try {
    TextLine* last = nullptr;
    std::string pending;
    bool pendingCr = false;
    SplitLines(contents, built, last, pending, pendingCr);
    if (const int rc = FinishLines(built, last, pending); rc != 0)
      return rc;
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
  list = std::move(built);
  return 0;
}

int ReadLineList(LineList& list, std::string_view path, std::optional<std::string_view> sideFile,
                 const QuestionAsker& ask, bool& forcedInPlace, LineContent content) {
  forcedInPlace = false;
  const std::string_view name = sideFile.value_or(path);

  platform::FileInfo info;
  // A file that cannot be queried counts as an empty one: the list is emptied and the result is
  // success.
  if (Failed(platform::QueryPathInfo(name, info))) {
    list = LineList{};
    return 0;
  }
  platform::File file;
  // Tries again as long as the answer is Retry. Without an asker the first failure is final.
  while (Failed(file.open(name, platform::Access::Read, platform::Share::DenyWrite))) {
    if (!ask || ask(kErrorCannotRead, name, kStyleRetryCancelWarningHelp) != kAnswerRetry)
      return kErrorCannotRead;
  }

  LineList built;
  try {
    TextLine* last = nullptr;
    std::string pending;
    bool pendingCr = false;
    std::string piece(kReadPiece, '\0');
    for (bool firstPiece = true;; firstPiece = false) {
      std::size_t done = 0;
      if (Failed(file.read(std::span<char>(piece), done)))
        return kErrorCannotRead;
      if (done == 0)
        break;
      const std::string_view bytes = std::string_view(piece).substr(0, done);
      // Only the first piece, at most kReadPiece bytes, is searched for a zero byte.
      if (firstPiece && content == LineContent::TextOnly && bytes.find('\0') != bytes.npos)
        return kErrorNotText;
      SplitLines(bytes, built, last, pending, pendingCr);
    }
    if (const int rc = FinishLines(built, last, pending); rc != 0)
      return rc;
  } catch (const std::bad_alloc&) {
    return kErrorNoMemory;
  }
  list = std::move(built);
  return 0;
}

platform::Error TextStream::open(std::string_view path) {
  buffer_.clear();
  position_ = 0;
  atEnd_ = false;
  fromFile_ = true;
  return file_.open(path, platform::Access::Read, platform::Share::DenyNone);
}

void TextStream::openMemory(std::string_view contents) {
  std::ignore = file_.close();  // a file that was only read: closing it cannot lose data
  buffer_.assign(contents);
  position_ = 0;
  atEnd_ = false;
  fromFile_ = false;
}

int TextStream::get() {
  // Returned as unsigned, so the byte 0xFF comes out as 255 and not as the -1 that marks the end.
  if (position_ < buffer_.size())
    return static_cast<unsigned char>(buffer_[position_++]);
  if (atEnd_ || !fromFile_) {
    atEnd_ = true;
    return -1;
  }
  buffer_.resize(4096);
  std::size_t done = 0;
  // A read error ends the stream just as the end of the file does; the caller cannot tell them
  // apart.
  if (Failed(file_.read(std::span<char>(buffer_), done)) || done == 0) {
    buffer_.clear();
    atEnd_ = true;
    return -1;
  }
  buffer_.resize(done);
  // Byte 0 is returned right here, so the next call starts at 1.
  position_ = 1;
  return static_cast<unsigned char>(buffer_[0]);
}

// Returns 1 for a line and 0 at the end of the stream. With 0, `line` may still hold a last line
// that had no LF.
int ReadTextLine(TextStream& stream, std::string& line) {
  line.clear();
  while (line.size() < kTextLineLimit) {
    const int c = stream.get();
    if (c < 0)
      return 0;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return 1;
    }
    line.push_back(static_cast<char>(c));
  }
  // The limit was reached before an LF; the next call goes on from there. A line of 1500
  // characters comes as 1023 and then 477.
  return 1;
}

}  // namespace installer::engine
