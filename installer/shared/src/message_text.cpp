/*
 * Fetches numbered message texts from the product's message file and fits them to the caller's
 * buffer. The settings, taken from the command line options record, name the directory where the
 * file is looked for first. RetrieveText does the lookup; if it fails, a short text with the
 * number takes the message's place, so the caller gets something to show either way.
 */
#include "shared/message_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/dbcs.h"
#include "foundation/fixed_record.h"
#include "foundation/paths.h"
#include "foundation/product_prefix.h"
#include "platform/message_file.h"
#include "shared/command_line_options.h"

using namespace installer::foundation;

namespace installer::shared {

namespace {

constexpr TextField kOptionsProgramDirectory = CommandLineOptionsLayout::kProgramDirectory;
constexpr TextField kOptionsErrorLog = CommandLineOptionsLayout::kErrorLog;

// A record too short to hold the whole field gives an empty text. A field without a zero is taken
// at its full width.
std::string TextAt(std::span<const std::byte> record, TextField field) {
  if (record.size() < End(field))
    return {};
  const char* start = reinterpret_cast<const char*>(record.data() + field.offset);
  const void* nul = std::memchr(start, 0, field.width);
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : field.width;
  return std::string(start, length);
}

// The number is padded with blanks to three places: 7 gives "VKOIE  7", and 1234 is written in
// full.
std::string FallbackText(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "VKOIE%3d", number);
  return text;
}

bool EndsWithLineEnd(std::string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n" &&
         DbcsByteType(text, text.size() - 2) != DbcsKind::Trail;
}

// Makes the text fit a buffer of `bufferLength` bytes with its terminator: a text that fits loses
// its line end; a longer one ends at the buffer's last byte, or one byte earlier when that byte
// is the trail of a double-byte character.
void FitToBuffer(std::string& text, std::size_t bufferLength) {
  // Runs before the length test, so a text of 10 bytes with its line end shrinks to 8 and fits a
  // buffer of 10 uncut.
  if (text.size() <= bufferLength && EndsWithLineEnd(text))
    text.resize(text.size() - 2);
  if (text.size() < bufferLength)
    return;
  // Without this case, bufferLength - 1 would wrap around to a huge value.
  if (bufferLength == 0) {
    text.clear();
    return;
  }
  const std::size_t last = bufferLength - 1;
  // Cutting in front of a trail byte would leave its lead byte alone at the end. For a buffer of
  // 10 the text keeps 9 bytes, or 8 if the byte at index 9 is a trail.
  text.resize(DbcsByteType(text, last) == DbcsKind::Trail ? last - 1 : last);
}

bool RetrieveText(const MessageSettings& settings, int number, const MessageInserts& inserts,
                  std::string& text) {
  // The cast below would turn a negative number into a large valid-looking one.
  if (number < 0)
    return false;
  const std::string name = MessageFileName();
  std::string file = name;
  if (!settings.programDirectory.empty()) {
    std::string inProgramDirectory = settings.programDirectory;
    if (inProgramDirectory.back() != '\\')
      inProgramDirectory += '\\';
    inProgramDirectory += name;
    // If the program directory does not have the file, the bare name is passed on.
    if (FileExists(inProgramDirectory))
      file = std::move(inProgramDirectory);
  }
  return platform::RetrieveMessage(file, static_cast<std::uint32_t>(number), inserts, text) ==
         platform::Error::None;
}

}  // namespace

MessageSettings MessageSettingsFromOptions(std::span<const std::byte> options) {
  return {TextAt(options, kOptionsProgramDirectory), TextAt(options, kOptionsErrorLog)};
}

MessageSettings MessageSettingsOf(const InstBlock& block) {
  // Empty settings still work: the message file is then asked for by its bare name.
  if (!block.valid())
    return {};
  return MessageSettingsFromOptions(block.commandLineOptions());
}

std::string MessageFileName() {
  return GetProductPrefix() + "IMSG.MSG";
}

std::string GetMessageText(const MessageSettings& settings, int number,
                           const MessageInserts& inserts, std::size_t bufferLength) {
  std::string text;
  if (!RetrieveText(settings, number, inserts, text))
    text = FallbackText(number);
  FitToBuffer(text, bufferLength);
  return text;
}

void GetMessageText(const MessageSettings& settings, int number, const MessageInserts& inserts,
                    std::span<char> buffer) {
  if (buffer.empty())
    return;
  const std::string text = GetMessageText(settings, number, inserts, buffer.size());
  std::copy(text.begin(), text.end(), buffer.begin());
  // FitToBuffer has left at most buffer.size() - 1 bytes, so the terminator is inside the buffer.
  buffer[text.size()] = '\0';
}

}  // namespace installer::shared
