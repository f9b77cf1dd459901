// The window program's command-line options record (14,378 bytes). The window program parses
// its arguments and its response file into it and copies it into the installer block (offset
// 132417), where the engine and the backup library read it; the layout is shared by separately
// built programs and fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/fixed_record.h"
#include "shared/inst_block.h"

namespace installer::shared {

struct CommandLineOptionsLayout {
  static constexpr std::size_t kSize = InstBlockLayout::kCommandLineOptionsSize;
  static constexpr std::size_t kSourceType = 0;  // i16: 0 not given, 1..4 as the block's
  static constexpr foundation::TextField kCatalogSession{2, 3};
  static constexpr foundation::TextField kCatalog{5, 256};
  static constexpr std::size_t kAction = 261;  // i16: 1, 2, 3 (update else install), 4, 8
  static constexpr foundation::TextField kProduct{263, 61};
  static constexpr foundation::TextField kComponents{324, 6100};  // names ended by line feeds
  static constexpr foundation::TextField kFileDirectory{6424, 256};
  static constexpr foundation::TextField kWorkDirectory{6680, 256};
  static constexpr foundation::TextField kAuxDirectory1{6936, 256};  // 18 of them
  static constexpr std::size_t kWindowX = 11544;                     // i16
  static constexpr std::size_t kWindowY = 11546;                     // i16
  static constexpr std::size_t kConfigUpdate = 11548;                // i16: 1, 0, 3 not given
  static constexpr std::size_t kOverwrite = 11550;                   // i16: 1, 0, 3 not given
  static constexpr std::size_t kSaveBackup = 11552;                  // i16: 1, 0, 3 not given
  static constexpr std::size_t kDeleteBackup = 11554;                // i16: 1, 0, 3 not given
  static constexpr std::size_t kFlags = 11556;                       // u16
  static constexpr foundation::TextField kProgramDirectory{11558, 256};
  static constexpr foundation::TextField kResponseFile{11814, 256};
  static constexpr foundation::TextField kResponseDirectory{12070, 256};
  static constexpr foundation::TextField kErrorLog{12326, 256};
  static constexpr foundation::TextField kHistoryLog{12582, 256};
  static constexpr foundation::TextField kLevel3Log{12838, 256};  // levels 4 and 5 follow
  static constexpr foundation::TextField kSourceDirectory{13606, 256};
  static constexpr foundation::TextField kTargetDirectory{13862, 256};
  static constexpr foundation::TextField kTargetConfigSys{14118, 256};
  static constexpr std::size_t kNoMessages = 14374;  // i32: 1 = end messages are not shown

  static constexpr std::uint16_t kFlagNonInteractive = 0x0001;
  static constexpr std::uint16_t kFlagWindowPosition = 0x0002;
};

namespace options_layout_checks {
using L = CommandLineOptionsLayout;
static_assert(L::kSourceType + 2 == L::kCatalogSession.offset);
static_assert(foundation::End(L::kCatalogSession) == L::kCatalog.offset);
static_assert(foundation::End(L::kCatalog) == L::kAction);
static_assert(L::kAction + 2 == L::kProduct.offset);
static_assert(foundation::End(L::kProduct) == L::kComponents.offset);
static_assert(foundation::End(L::kComponents) == L::kFileDirectory.offset);
static_assert(foundation::End(L::kFileDirectory) == L::kWorkDirectory.offset);
static_assert(foundation::End(L::kWorkDirectory) == L::kAuxDirectory1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kAuxDirectory1, 17)) == L::kWindowX);
static_assert(L::kDeleteBackup + 2 == L::kFlags);
static_assert(L::kFlags + 2 == L::kProgramDirectory.offset);
static_assert(foundation::End(L::kProgramDirectory) == L::kResponseFile.offset);
static_assert(foundation::End(L::kResponseFile) == L::kResponseDirectory.offset);
static_assert(foundation::End(L::kResponseDirectory) == L::kErrorLog.offset);
static_assert(foundation::End(L::kErrorLog) == L::kHistoryLog.offset);
static_assert(foundation::End(L::kHistoryLog) == L::kLevel3Log.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kLevel3Log, 2)) ==
              L::kSourceDirectory.offset);
static_assert(foundation::End(L::kSourceDirectory) == L::kTargetDirectory.offset);
static_assert(foundation::End(L::kTargetDirectory) == L::kTargetConfigSys.offset);
static_assert(foundation::End(L::kTargetConfigSys) == L::kNoMessages);
static_assert(L::kNoMessages + 4 == L::kSize);
}  // namespace options_layout_checks

// A read view of an options record (the installer block's copy or a program's own).
class CommandLineOptions {
 public:
  using L = CommandLineOptionsLayout;
  explicit CommandLineOptions(std::span<std::byte> bytes) : r_(bytes.first(L::kSize)) {}
  explicit CommandLineOptions(const InstBlock& block)
      : CommandLineOptions(block.commandLineOptions()) {}
  foundation::FixedRecord record() const { return r_; }
  std::string_view text(foundation::TextField f) const { return r_.text(f); }
  std::uint16_t flags() const { return r_.u16(L::kFlags); }
  bool nonInteractive() const { return (flags() & L::kFlagNonInteractive) != 0; }
  std::int16_t windowX() const { return r_.i16(L::kWindowX); }
  std::int16_t windowY() const { return r_.i16(L::kWindowY); }
  std::string_view programDirectory() const { return r_.text(L::kProgramDirectory); }
  std::string_view errorLog() const { return r_.text(L::kErrorLog); }
  std::string_view historyLog() const { return r_.text(L::kHistoryLog); }
  // Level 3, 4 or 5.
  std::string_view levelLog(int level) const {
    return r_.text(foundation::TextArrayField(L::kLevel3Log, static_cast<std::size_t>(level - 3)));
  }

 private:
  foundation::FixedRecord r_;
};

}  // namespace installer::shared
