// The words of a resource source, a line at a time (format in rc/resource_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::rc::detail {

struct Word {
  enum class Kind { Number, Text, Name };
  Kind kind = Kind::Name;
  std::string value;        // the text's bytes after escapes, or the word as written
  std::int64_t number = 0;  // for Number
};

struct SourceLine {
  std::size_t number = 0;  // 1-based
  std::vector<Word> words;
};

// Splits a source into its statements, blank and comment lines left out. False with `error` and
// `errorLine` set on a malformed word.
bool SplitSource(std::string_view source, std::vector<SourceLine>& out, std::string& error,
                 std::size_t& errorLine);

// Reads the words of one statement in order; every reader answers false, with `error` set, when
// the next word is missing or of the wrong kind.
class WordReader {
 public:
  WordReader(const SourceLine& line, std::string& error) : line_(line), error_(error) {}

  bool atEnd() const { return pos_ == line_.words.size(); }
  const Word* peek() const { return atEnd() ? nullptr : &line_.words[pos_]; }
  bool peekName(std::string_view name) const;

  bool name(std::string& out, std::string_view what);
  bool keyword(std::string_view expected);
  bool text(std::string& out, std::string_view what);
  bool number(std::int64_t& out, std::int64_t low, std::int64_t high, std::string_view what);
  bool id(std::uint16_t& out, std::string_view what) {
    std::int64_t v = 0;
    if (!number(v, 0, 0xFFFF, what))
      return false;
    out = static_cast<std::uint16_t>(v);
    return true;
  }
  // False with an error when words are left over.
  bool end();

 private:
  bool fail(std::string what);
  const SourceLine& line_;
  std::string& error_;
  std::size_t pos_ = 0;
};

}  // namespace tools::rc::detail
