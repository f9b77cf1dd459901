// The words of a resource source, a line at a time (format in rc/resource_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rc/resource_source.h"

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
// the next word is missing or of the wrong kind. Ids may be given by the names in `names`.
class WordReader {
 public:
  WordReader(const SourceLine& line, std::string& error, const IdNames& names)
      : line_(line), error_(error), names_(names) {}

  bool atEnd() const { return pos_ == line_.words.size(); }
  const Word* peek() const { return atEnd() ? nullptr : &line_.words[pos_]; }
  bool peekName(std::string_view name) const;

  bool name(std::string& out, std::string_view what);
  bool keyword(std::string_view expected);
  bool text(std::string& out, std::string_view what);
  bool number(std::int64_t& out, std::int64_t low, std::int64_t high, std::string_view what);
  // A number from 0 to 65535 or a defined name.
  bool id(std::uint16_t& out, std::string_view what);
  // False with an error when words are left over.
  bool end();

  const IdNames& names() const { return names_; }

 private:
  bool fail(std::string what);
  const SourceLine& line_;
  std::string& error_;
  const IdNames& names_;
  std::size_t pos_ = 0;
};

}  // namespace tools::rc::detail
