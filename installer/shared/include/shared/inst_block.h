// The installer block: the named shared block "\SHAREMEM\INST" + prefix of 154,139 bytes that
// the window program creates and the engine opens. Bytes 0 to 6920 are the PackageContext
// (package_context.h); this header covers the rest of the block and the records inside it.
//
// Blocks are not mapped at one address in every process: a field that the window program's
// original design filled with an address holds the offset from the start of the block it points
// into (0 = none). A field or message parameter that names a whole block holds the tag below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/fixed_record.h"

namespace installer::shared {

// Values that name a whole block rather than a place in it.
inline constexpr std::uint32_t kInstBlockTag = 0x54534E49;       // "INST"
// Taken from its low byte up, 49 4E 53 43 gives the four letters. It differs from kInstBlockTag
// only in the top byte (43 instead of 54), so code that tests a tag must compare all 32 bits.
// Either number is far above 154,139, so neither can be mistaken for an offset inside the
// installer block.
inline constexpr std::uint32_t kComponentBlockTag = 0x43534E49;  // "INSC"

// ---------------------------------------------------------------------------------------------
// Records that lie inside the installer block.

// One file fetch and the window that receives the engine's messages (1,380 bytes).
struct TransferRequestLayout {
  // The record starts at odd block offset 6937, so its numbers lie on odd addresses of the block:
  // the window field is at 6937 + 860 = 7797. Fields are therefore reached by byte offset through
  // a FixedRecord and not by laying a C++ struct over the bytes, where the compiler would also add
  // padding.
  static constexpr std::size_t kSize = 1380;
  static constexpr foundation::TextField kLocalPath{0, 256};
  static constexpr foundation::TextField kLocalName{256, 256};
  static constexpr foundation::TextField kSession{512, 10};  // host session, or source drive letter
  static constexpr std::size_t kSourceType = 522;            // i16, 1..4
  static constexpr foundation::TextField kSourceName{524, 336};
  static constexpr std::size_t kWindow = 860;    // u32
  static constexpr std::size_t kReserved = 864;  // i32
  static constexpr foundation::TextField kText{868, 512};
};
// Each check in this chain says that one field ends where the next begins, and the last one closes
// the chain at kSize. A width changed without moving the later offsets leaves a gap or an overlap
// and stops the build. The numbers run 0, 256, 512, 522, 524, 860, 864, 868 and end at 1380.
static_assert(foundation::End(TransferRequestLayout::kLocalPath) ==
              TransferRequestLayout::kLocalName.offset);
static_assert(foundation::End(TransferRequestLayout::kLocalName) ==
              TransferRequestLayout::kSession.offset);
static_assert(foundation::End(TransferRequestLayout::kSession) ==
              TransferRequestLayout::kSourceType);
static_assert(TransferRequestLayout::kSourceType + 2 == TransferRequestLayout::kSourceName.offset);
static_assert(foundation::End(TransferRequestLayout::kSourceName) ==
              TransferRequestLayout::kWindow);
static_assert(TransferRequestLayout::kWindow + 4 == TransferRequestLayout::kReserved);
static_assert(TransferRequestLayout::kReserved + 4 == TransferRequestLayout::kText.offset);
static_assert(foundation::End(TransferRequestLayout::kText) == TransferRequestLayout::kSize);

// A typed view over one transfer record. It holds only the FixedRecord, so copies of a
// TransferRequest work on the same bytes. The setters are const because they change the viewed
// bytes and not the view; a const TransferRequest is thus no promise that the record stays
// unchanged.
class TransferRequest {
 public:
  using L = TransferRequestLayout;
  explicit TransferRequest(foundation::FixedRecord r) : r_(r) {}
  foundation::FixedRecord record() const { return r_; }
  // The text getters hand out a string_view and not a copy, so a later write to the field, also by
  // the other program, can change what the caller sees. Copy the text into a std::string when it
  // has to outlive the next request.
  std::string_view localPath() const { return r_.text(L::kLocalPath); }
  bool setLocalPath(std::string_view v) const { return r_.setText(L::kLocalPath, v); }
  std::string_view localName() const { return r_.text(L::kLocalName); }
  bool setLocalName(std::string_view v) const { return r_.setText(L::kLocalName, v); }
  std::string_view session() const { return r_.text(L::kSession); }
  bool setSession(std::string_view v) const { return r_.setText(L::kSession, v); }
  std::int16_t sourceType() const { return r_.i16(L::kSourceType); }
  void setSourceType(std::int16_t v) const { r_.setI16(L::kSourceType, v); }
  std::string_view sourceName() const { return r_.text(L::kSourceName); }
  bool setSourceName(std::string_view v) const { return r_.setText(L::kSourceName, v); }
  // The engine posts its INSTM_ messages to the window stored here, so the field has to be filled
  // before an action that reports progress or asks a question is started.
  std::uint32_t window() const { return r_.u32(L::kWindow); }
  void setWindow(std::uint32_t v) const { r_.setU32(L::kWindow, v); }
  std::int32_t reserved() const { return r_.i32(L::kReserved); }
  void setReserved(std::int32_t v) const { r_.setI32(L::kReserved, v); }
  std::string_view text() const { return r_.text(L::kText); }
  bool setText(std::string_view v) const { return r_.setText(L::kText, v); }

 private:
  foundation::FixedRecord r_;
};

// One question of the engine to the user (1,032 bytes).
struct RequestBlockLayout {
  static constexpr std::size_t kSize = 1032;
  static constexpr std::size_t kMessage = 0;                // i32
  // Inserts are counted from 0 in code: insert n starts at 4 + 256 * n, so n = 3 covers bytes 772
  // to 1027 and ends exactly at kStyle.
  static constexpr foundation::TextField kInsert1{4, 256};  // inserts 2 to 4 follow at steps of 256
  static constexpr std::size_t kInsertCount = 4;
  static constexpr std::size_t kStyle = 1028;   // i16
  static constexpr std::size_t kAnswer = 1030;  // i16
};
// Checking the end of the last insert covers the whole array at once: 4 + 4 * 256 = 1028. Raising
// kInsertCount alone does not make room for a fifth insert; the style, the answer, kSize and the
// block offsets behind the record would have to move too.
static_assert(foundation::End(foundation::TextArrayField(RequestBlockLayout::kInsert1, 3)) ==
              RequestBlockLayout::kStyle);
static_assert(RequestBlockLayout::kStyle + 2 == RequestBlockLayout::kAnswer);
static_assert(RequestBlockLayout::kAnswer + 2 == RequestBlockLayout::kSize);

// The request block: one question of the engine (the record at installer-block offset 38994).
class RequestBlock {
 public:
  using L = RequestBlockLayout;
  explicit RequestBlock(foundation::FixedRecord r) : r_(r) {}
  std::int32_t message() const { return r_.i32(L::kMessage); }
  void setMessage(std::int32_t v) const { r_.setI32(L::kMessage, v); }
  std::string_view insert(std::size_t n) const {
    // n runs from 0 to kInsertCount - 1. With n = 4 the computed field would start at 1028, on top
    // of the style and the answer, so callers have to keep to the range.
    return r_.text(foundation::TextArrayField(L::kInsert1, n));
  }
  bool setInsert(std::size_t n, std::string_view v) const {
    return r_.setText(foundation::TextArrayField(L::kInsert1, n), v);
  }
  std::uint16_t style() const { return r_.u16(L::kStyle); }
  void setStyle(std::uint16_t v) const { r_.setU16(L::kStyle, v); }
  // Read without a sign, although the layout notes 16 signed bits, because the ANSWER_ constants
  // are std::uint16_t. ANSWER_NONE is 0xFFFF: read as a signed number it would be -1 and would not
  // compare equal to 65535.
  std::uint16_t answer() const { return r_.u16(L::kAnswer); }
  void setAnswer(std::uint16_t v) const { r_.setU16(L::kAnswer, v); }

 private:
  foundation::FixedRecord r_;
};

// One error found while reading a catalog or package (1,032 bytes).
struct PackageErrorEntryLayout {
  static constexpr std::size_t kSize = 1032;
  static constexpr std::size_t kMessage = 0;  // i32
  static constexpr foundation::TextField kLine{4, 256};
  static constexpr foundation::TextField kInsert1{260, 256};
  static constexpr foundation::TextField kInsert2{516, 256};
  static constexpr foundation::TextField kFileName{772, 256};
  // Links are block offsets because the two programs may map the block at different addresses. An
  // entry in slot 1 of the installer block starts at 33834 + 1032 = 34866, and that is the number
  // a link to it holds. 0 can serve as the end mark because offset 0 belongs to the package
  // context and can never be an entry.
  static constexpr std::size_t kNext = 1028;  // u32 block offset of the next entry, 0 for the last
};
static_assert(foundation::End(PackageErrorEntryLayout::kLine) ==
              PackageErrorEntryLayout::kInsert1.offset);
static_assert(foundation::End(PackageErrorEntryLayout::kInsert1) ==
              PackageErrorEntryLayout::kInsert2.offset);
static_assert(foundation::End(PackageErrorEntryLayout::kInsert2) ==
              PackageErrorEntryLayout::kFileName.offset);
static_assert(foundation::End(PackageErrorEntryLayout::kFileName) ==
              PackageErrorEntryLayout::kNext);
static_assert(PackageErrorEntryLayout::kNext + 4 == PackageErrorEntryLayout::kSize);

// The header of a package error list (12 bytes): first entry, last entry, count.
struct PackageErrorListLayout {
  static constexpr std::size_t kSize = 12;
  // Head and tail are offsets like the entries' kNext. Keeping the tail lets a new entry be linked
  // behind the last one without walking the list; head, tail, count and the old last entry's kNext
  // then have to change together.
  static constexpr std::size_t kHead = 0;   // u32 block offset
  static constexpr std::size_t kTail = 4;   // u32 block offset
  static constexpr std::size_t kCount = 8;  // i32
};

// One product of the product table (1,169 bytes).
struct CatalogEntryLayout {
  static constexpr std::size_t kSize = 1169;
  static constexpr foundation::TextField kName{0, 61};
  static constexpr foundation::TextField kPackageFile{61, 256};
  static constexpr foundation::TextField kNumber{317, 21};
  static constexpr foundation::TextField kFeature{338, 21};
  static constexpr foundation::TextField kVersion{359, 11};
  static constexpr foundation::TextField kDescriptionFile{370, 256};
  static constexpr foundation::TextField kHostLocation{626, 256};
  static constexpr foundation::TextField kMifFile{882, 256};
  // This field and the next two are single bytes, which puts the 32-bit product size behind them
  // at the odd offset 1141. They must be read as bytes and not with CatalogEntry::flag, which
  // reads four bytes at a time.
  static constexpr std::size_t kUpdate = 1138;        // byte
  static constexpr std::size_t kConfigChoice = 1139;  // byte: 1 YES, 0 NO, 53 PROMPT
  static constexpr std::size_t kUnpack = 1140;        // byte
  static constexpr std::size_t kProductSize = 1141;   // i32, then the flags, i32 each
  // The six flags from here to kRemoved stand 4 bytes apart, 1145 to 1165. The checks below tie
  // down only the first and the last of them, so a flag added or moved in between needs its offset
  // worked out by hand.
  static constexpr std::size_t kInstallable = 1145;
  static constexpr std::size_t kInstalled = 1149;
  static constexpr std::size_t kRestorable = 1153;
  static constexpr std::size_t kUpdated = 1157;
  static constexpr std::size_t kInUse = 1161;
  static constexpr std::size_t kRemoved = 1165;
};
static_assert(foundation::End(CatalogEntryLayout::kName) ==
              CatalogEntryLayout::kPackageFile.offset);
static_assert(foundation::End(CatalogEntryLayout::kPackageFile) ==
              CatalogEntryLayout::kNumber.offset);
static_assert(foundation::End(CatalogEntryLayout::kNumber) == CatalogEntryLayout::kFeature.offset);
static_assert(foundation::End(CatalogEntryLayout::kFeature) == CatalogEntryLayout::kVersion.offset);
static_assert(foundation::End(CatalogEntryLayout::kVersion) ==
              CatalogEntryLayout::kDescriptionFile.offset);
static_assert(foundation::End(CatalogEntryLayout::kDescriptionFile) ==
              CatalogEntryLayout::kHostLocation.offset);
static_assert(foundation::End(CatalogEntryLayout::kHostLocation) ==
              CatalogEntryLayout::kMifFile.offset);
static_assert(foundation::End(CatalogEntryLayout::kMifFile) == CatalogEntryLayout::kUpdate);
static_assert(CatalogEntryLayout::kUnpack + 1 == CatalogEntryLayout::kProductSize);
static_assert(CatalogEntryLayout::kProductSize + 4 == CatalogEntryLayout::kInstallable);
static_assert(CatalogEntryLayout::kRemoved + 4 == CatalogEntryLayout::kSize);

// A read-only set of accessors for one product of the table. Code that fills an entry goes through
// record() and the offsets of CatalogEntryLayout.
class CatalogEntry {
 public:
  using L = CatalogEntryLayout;
  explicit CatalogEntry(foundation::FixedRecord r) : r_(r) {}
  foundation::FixedRecord record() const { return r_; }
  std::string_view name() const { return r_.text(L::kName); }
  std::string_view packageFile() const { return r_.text(L::kPackageFile); }
  std::string_view number() const { return r_.text(L::kNumber); }
  std::string_view feature() const { return r_.text(L::kFeature); }
  std::string_view version() const { return r_.text(L::kVersion); }
  std::string_view descriptionFile() const { return r_.text(L::kDescriptionFile); }
  std::string_view hostLocation() const { return r_.text(L::kHostLocation); }
  std::string_view mifFile() const { return r_.text(L::kMifFile); }
  // Takes a byte offset from CatalogEntryLayout, not a flag number: kProductSize or one of the
  // 32-bit flags from kInstallable to kRemoved. Given kUpdate (1138) it would mix that byte with
  // the two bytes behind it and the first byte of the product size.
  std::int32_t flag(std::size_t offset) const { return r_.i32(offset); }

 private:
  foundation::FixedRecord r_;
};

// The bytes one component needs per directory and per drive (245 bytes).
struct ComponentSizesLayout {
  static constexpr std::size_t kSize = 245;
  static constexpr foundation::TextField kName{0, 61};
  // The sums follow the directory order, so FILE is index 0, WORK 1 and AUXn is n + 1. AUX1 lies
  // at 61 + 4 * 2 = 69 and AUX18 at 61 + 4 * 19 = 137, the last one before the drive sums.
  static constexpr std::size_t kDirectorySums = 61;  // 20 x i32: FILE, WORK, AUX1..AUX18
  static constexpr std::size_t kDirectoryCount = 20;
  // Indexed from 0 for A, so C is index 2 at 141 + 8 = 149. QueryFreeSpace counts drives from 1
  // and needs the index plus one when a need is compared with the free room. A signed 32-bit sum
  // ends at 2,147,483,647.
  static constexpr std::size_t kDriveSums = 141;  // 26 x i32: A..Z
  static constexpr std::size_t kDriveCount = 26;
};
static_assert(foundation::End(ComponentSizesLayout::kName) == ComponentSizesLayout::kDirectorySums);
static_assert(ComponentSizesLayout::kDirectorySums + 4 * ComponentSizesLayout::kDirectoryCount ==
              ComponentSizesLayout::kDriveSums);
static_assert(ComponentSizesLayout::kDriveSums + 4 * ComponentSizesLayout::kDriveCount ==
              ComponentSizesLayout::kSize);

// ---------------------------------------------------------------------------------------------
// The block itself, from the end of the PackageContext on.

struct InstBlockLayout {
  // The window program and the engine both work on the block by these offsets, so both have to be
  // built with the same layout. Widening one field shifts everything behind it and means
  // rebuilding both.
  static constexpr std::size_t kSize = 154139;
  static constexpr std::size_t kPackageContextSize = 6921;  // bytes 0..6920

  static constexpr std::size_t kErrorList = 6921;       // PackageErrorList header
  static constexpr std::size_t kOptionsAddress = 6933;  // window program's own, 4 bytes
  static constexpr std::size_t kTransferRequest = 6937;
  static constexpr std::size_t kComponentSizes = 8317;  // 101 records
  // Valid record numbers are 0 to 100. The table takes 101 * 245 = 24,745 bytes and so ends at
  // 33062, where kTransferFile begins.
  static constexpr std::size_t kComponentSizesCount = 101;
  static constexpr foundation::TextField kTransferFile{33062, 256};
  static constexpr foundation::TextField kIniPath{33318, 256};
  static constexpr foundation::TextField kIniDirectory{33574, 256};
  // The block has room for five entries, so a writer has to stop at kErrorEntryCount: slot 5 would
  // start at 33834 + 5 * 1032 = 38994, which is already the request block.
  static constexpr std::size_t kErrorCount = 33830;  // i32, 0..5
  static constexpr std::size_t kErrorEntries = 33834;
  static constexpr std::size_t kErrorEntryCount = 5;
  static constexpr std::size_t kRequestBlock = 38994;
  static constexpr std::size_t kEngineReady = 40026;         // i32
  static constexpr std::size_t kAnswerEvent = 40030;         // u32
  static constexpr std::size_t kStartEvent = 40034;          // u32
  static constexpr std::size_t kHoldFlag = 40038;            // i32
  // 0 is a real action here (ACTION_LOAD_PACKAGE), so a zeroed field does not mean that nothing is
  // to be done. What sets the engine going is the start event, and the code has to be in place
  // before that is posted.
  static constexpr std::size_t kActionCode = 40042;          // i32
  static constexpr std::size_t kLastCatalogIndex = 40046;    // i32
  static constexpr std::size_t kSelectedIndex = 40050;       // i32
  static constexpr std::size_t kLastInstalledIndex = 40054;  // i32
  static constexpr std::size_t kView = 40058;                // i16
  static constexpr std::size_t kOrder = 40060;               // i16
  static constexpr std::size_t kCatalogEntries = 40062;
  // Valid indexes are 0 to 78, also for kSelectedIndex when it is used to pick an entry. The table
  // takes 79 * 1169 = 92,351 bytes, the largest part of the block.
  static constexpr std::size_t kCatalogEntryCount = 79;
  static constexpr std::size_t kMainFrame = 132413;  // u32
  static constexpr std::size_t kCommandLineOptions = 132417;
  static constexpr std::size_t kCommandLineOptionsSize = 14378;
  static constexpr foundation::TextField kExitLibraryPath{146795, 256};
  static constexpr foundation::TextField kHookLibraryPath{147051, 256};
  static constexpr foundation::TextField kDeferredNotice1{147307, 256};  // strings 854..857
  static constexpr std::size_t kDeferredNoticeCount = 4;
  static constexpr std::size_t kResultCode = 148331;                            // i32
  static constexpr std::size_t kStartedFlag = 148335;                           // i32
  static constexpr std::size_t kSpaceComplete = 148339;                         // i32
  static constexpr std::size_t kDriveNeeds = 148343;                            // 26 x i32
  // Reserved bytes keep their place because the offsets behind them are fixed. Removing these four
  // would move the hook result and both sets of backup directories.
  static constexpr std::size_t kReserved1 = 148447;                             // 4 bytes
  static constexpr std::size_t kHook3Result = 148451;                           // i32
  // 129 bytes is also the width of one AUX directory field (kAuxPathsValueSize, 2,322 / 18), so a
  // path that fits there fits here. Directory n starts at 148455 + 129 * n, with n from 0 to 21.
  static constexpr foundation::TextField kBackupDirectory1{148455, 129};        // 22 of them
  static constexpr foundation::TextField kSecondBackupDirectory1{151293, 129};  // 22 of them
  static constexpr std::size_t kBackupDirectoryCount = 22;
  static constexpr std::size_t kReserved2 = 154131;  // 8 bytes
};

namespace inst_layout_checks {
using L = InstBlockLayout;
// The package context has a layout of its own in another header; this check ties the rest of the
// block to its size. As the context's last byte is 6920, the first free offset is 6921.
static_assert(L::kErrorList == L::kPackageContextSize);
static_assert(L::kErrorList + PackageErrorListLayout::kSize == L::kOptionsAddress);
static_assert(L::kOptionsAddress + 4 == L::kTransferRequest);
static_assert(L::kTransferRequest + TransferRequestLayout::kSize == L::kComponentSizes);
// The chain of checks proves only that fields touch, so these four pin places in the block. A
// session of 12 bytes with a source name of 334 would still add up to 1380, yet move the source
// name from 7461 to 7463; the third check catches that.
static_assert(L::kTransferRequest + TransferRequestLayout::kWindow == 7797);
static_assert(L::kTransferRequest + TransferRequestLayout::kSession.offset == 7449);
static_assert(L::kTransferRequest + TransferRequestLayout::kSourceName.offset == 7461);
static_assert(L::kTransferRequest + TransferRequestLayout::kText.offset == 7805);
static_assert(L::kComponentSizes + L::kComponentSizesCount * ComponentSizesLayout::kSize ==
              L::kTransferFile.offset);
static_assert(foundation::End(L::kTransferFile) == L::kIniPath.offset);
static_assert(foundation::End(L::kIniPath) == L::kIniDirectory.offset);
static_assert(foundation::End(L::kIniDirectory) == L::kErrorCount);
static_assert(L::kErrorCount + 4 == L::kErrorEntries);
static_assert(L::kErrorEntries + L::kErrorEntryCount * PackageErrorEntryLayout::kSize ==
              L::kRequestBlock);
// Fixes the places of the style and the answer in the whole block: 38994 + 1028 and 38994 + 1030.
static_assert(L::kRequestBlock + RequestBlockLayout::kStyle == 40022);
static_assert(L::kRequestBlock + RequestBlockLayout::kAnswer == 40024);
static_assert(L::kRequestBlock + RequestBlockLayout::kSize == L::kEngineReady);
static_assert(L::kEngineReady + 4 == L::kAnswerEvent);
static_assert(L::kAnswerEvent + 4 == L::kStartEvent);
static_assert(L::kStartEvent + 4 == L::kHoldFlag);
static_assert(L::kHoldFlag + 4 == L::kActionCode);
static_assert(L::kActionCode + 4 == L::kLastCatalogIndex);
static_assert(L::kLastCatalogIndex + 4 == L::kSelectedIndex);
static_assert(L::kSelectedIndex + 4 == L::kLastInstalledIndex);
static_assert(L::kLastInstalledIndex + 4 == L::kView);
static_assert(L::kView + 2 == L::kOrder);
static_assert(L::kOrder + 2 == L::kCatalogEntries);
static_assert(L::kCatalogEntries + L::kCatalogEntryCount * CatalogEntryLayout::kSize ==
              L::kMainFrame);
static_assert(L::kMainFrame + 4 == L::kCommandLineOptions);
static_assert(L::kCommandLineOptions + L::kCommandLineOptionsSize == L::kExitLibraryPath.offset);
static_assert(foundation::End(L::kExitLibraryPath) == L::kHookLibraryPath.offset);
static_assert(foundation::End(L::kHookLibraryPath) == L::kDeferredNotice1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kDeferredNotice1,
                                                         L::kDeferredNoticeCount - 1)) ==
              L::kResultCode);
static_assert(L::kResultCode + 4 == L::kStartedFlag);
static_assert(L::kStartedFlag + 4 == L::kSpaceComplete);
static_assert(L::kSpaceComplete + 4 == L::kDriveNeeds);
static_assert(L::kDriveNeeds + 26 * 4 == L::kReserved1);
static_assert(L::kReserved1 + 4 == L::kHook3Result);
static_assert(L::kHook3Result + 4 == L::kBackupDirectory1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kBackupDirectory1,
                                                         L::kBackupDirectoryCount - 1)) ==
              L::kSecondBackupDirectory1.offset);
static_assert(foundation::End(foundation::TextArrayField(L::kSecondBackupDirectory1,
                                                         L::kBackupDirectoryCount - 1)) ==
              L::kReserved2);
// Closes the chain that began at the package context: 154131 + 8 = 154139. With it the block's
// fields from 6921 on are laid end to end up to kSize.
static_assert(L::kReserved2 + 8 == L::kSize);
}  // namespace inst_layout_checks

// A view of a mapped installer block (the bytes stay owned by the shared-memory mapping).
class InstBlock {
 public:
  using L = InstBlockLayout;
  // Gives an empty holder to which a view of the mapped block is assigned later. Test valid()
  // before using the other accessors on a block that may not have been attached yet.
  InstBlock() = default;
  // The span must hold at least 154,139 bytes, since std::span::first has no defined result on a
  // shorter one. A longer one is cut to the layout: a mapping rounded up to 4,096-byte pages has
  // 155,648 bytes, and the tail is left out of the view.
  explicit InstBlock(std::span<std::byte> bytes) : r_(bytes.first(L::kSize)) {}
  foundation::FixedRecord record() const { return r_; }
  bool valid() const { return r_.valid(); }

  // Bytes 0..6920, read through the PackageContext accessors.
  std::span<std::byte> packageContextBytes() const {
    return r_.bytes().first(L::kPackageContextSize);
  }

  // Returned as a bare record, as are componentSizes and errorEntry: the caller reads it with the
  // offsets of the matching layout struct.
  foundation::FixedRecord errorList() const {
    return r_.sub(L::kErrorList, PackageErrorListLayout::kSize);
  }
  TransferRequest transferRequest() const {
    return TransferRequest(r_.sub(L::kTransferRequest, TransferRequestLayout::kSize));
  }
  foundation::FixedRecord componentSizes(std::size_t r) const {
    return r_.sub(L::kComponentSizes + r * ComponentSizesLayout::kSize,
                  ComponentSizesLayout::kSize);
  }
  std::string_view transferFile() const { return r_.text(L::kTransferFile); }
  bool setTransferFile(std::string_view v) const { return r_.setText(L::kTransferFile, v); }
  std::string_view iniPath() const { return r_.text(L::kIniPath); }
  bool setIniPath(std::string_view v) const { return r_.setText(L::kIniPath, v); }
  std::string_view iniDirectory() const { return r_.text(L::kIniDirectory); }
  bool setIniDirectory(std::string_view v) const { return r_.setText(L::kIniDirectory, v); }
  std::int32_t errorCount() const { return r_.i32(L::kErrorCount); }
  void setErrorCount(std::int32_t v) const { r_.setI32(L::kErrorCount, v); }
  foundation::FixedRecord errorEntry(std::size_t n) const {
    return r_.sub(L::kErrorEntries + n * PackageErrorEntryLayout::kSize,
                  PackageErrorEntryLayout::kSize);
  }
  RequestBlock requestBlock() const {
    return RequestBlock(r_.sub(L::kRequestBlock, RequestBlockLayout::kSize));
  }
  std::int32_t engineReady() const { return r_.i32(L::kEngineReady); }
  void setEngineReady(std::int32_t v) const { r_.setI32(L::kEngineReady, v); }
  std::uint32_t answerEvent() const { return r_.u32(L::kAnswerEvent); }
  void setAnswerEvent(std::uint32_t v) const { r_.setU32(L::kAnswerEvent, v); }
  std::uint32_t startEvent() const { return r_.u32(L::kStartEvent); }
  void setStartEvent(std::uint32_t v) const { r_.setU32(L::kStartEvent, v); }
  std::int32_t holdFlag() const { return r_.i32(L::kHoldFlag); }
  void setHoldFlag(std::int32_t v) const { r_.setI32(L::kHoldFlag, v); }
  std::int32_t actionCode() const { return r_.i32(L::kActionCode); }
  void setActionCode(std::int32_t v) const { r_.setI32(L::kActionCode, v); }
  std::int32_t lastCatalogIndex() const { return r_.i32(L::kLastCatalogIndex); }
  void setLastCatalogIndex(std::int32_t v) const { r_.setI32(L::kLastCatalogIndex, v); }
  std::int32_t selectedIndex() const { return r_.i32(L::kSelectedIndex); }
  void setSelectedIndex(std::int32_t v) const { r_.setI32(L::kSelectedIndex, v); }
  std::int32_t lastInstalledIndex() const { return r_.i32(L::kLastInstalledIndex); }
  void setLastInstalledIndex(std::int32_t v) const { r_.setI32(L::kLastInstalledIndex, v); }
  std::int16_t view() const { return r_.i16(L::kView); }
  void setView(std::int16_t v) const { r_.setI16(L::kView, v); }
  std::int16_t order() const { return r_.i16(L::kOrder); }
  void setOrder(std::int16_t v) const { r_.setI16(L::kOrder, v); }
  // i must be 0 to 78. The stored indexes are signed, so a negative one has to be ruled out before
  // the call: -1 turned into std::size_t wraps round to offset 40062 - 1169 = 38893, which lies
  // inside the block, in the last error entry.
  CatalogEntry catalogEntry(std::size_t i) const {
    return CatalogEntry(
        r_.sub(L::kCatalogEntries + i * CatalogEntryLayout::kSize, CatalogEntryLayout::kSize));
  }
  std::uint32_t mainFrame() const { return r_.u32(L::kMainFrame); }
  void setMainFrame(std::uint32_t v) const { r_.setU32(L::kMainFrame, v); }
  // Hands out the 14,378 bytes as they are; their inner layout is not known to this class. Writing
  // through the span changes the shared block.
  std::span<std::byte> commandLineOptions() const {
    return r_.bytes().subspan(L::kCommandLineOptions, L::kCommandLineOptionsSize);
  }
  std::string_view exitLibraryPath() const { return r_.text(L::kExitLibraryPath); }
  bool setExitLibraryPath(std::string_view v) const { return r_.setText(L::kExitLibraryPath, v); }
  std::string_view hookLibraryPath() const { return r_.text(L::kHookLibraryPath); }
  bool setHookLibraryPath(std::string_view v) const { return r_.setText(L::kHookLibraryPath, v); }
  // n is 0 to 3. The last notice starts at 147307 + 3 * 256 = 148075 and ends where the result
  // code begins.
  std::string_view deferredNotice(std::size_t n) const {
    return r_.text(foundation::TextArrayField(L::kDeferredNotice1, n));
  }
  bool setDeferredNotice(std::size_t n, std::string_view v) const {
    return r_.setText(foundation::TextArrayField(L::kDeferredNotice1, n), v);
  }
  std::int32_t resultCode() const { return r_.i32(L::kResultCode); }
  void setResultCode(std::int32_t v) const { r_.setI32(L::kResultCode, v); }
  std::int32_t startedFlag() const { return r_.i32(L::kStartedFlag); }
  void setStartedFlag(std::int32_t v) const { r_.setI32(L::kStartedFlag, v); }
  std::int32_t spaceComplete() const { return r_.i32(L::kSpaceComplete); }
  void setSpaceComplete(std::int32_t v) const { r_.setI32(L::kSpaceComplete, v); }
  // The drive is an index from 0 to 25, four bytes each: index 2 is read at 148343 + 8 = 148351.
  // Index 26 would be the reserved bytes at 148447.
  std::int32_t driveNeed(std::size_t drive) const { return r_.i32(L::kDriveNeeds + 4 * drive); }
  void setDriveNeed(std::size_t drive, std::int32_t v) const {
    r_.setI32(L::kDriveNeeds + 4 * drive, v);
  }
  // Kept apart from resultCode because a VKOIHOOK3 entry gives back two numbers: the value it
  // stores through its pointer belongs here, while its return value, when not zero, replaces the
  // result code.
  std::int32_t hook3Result() const { return r_.i32(L::kHook3Result); }
  void setHook3Result(std::int32_t v) const { r_.setI32(L::kHook3Result, v); }
  std::string_view backupDirectory(std::size_t n) const {
    return r_.text(foundation::TextArrayField(L::kBackupDirectory1, n));
  }
  bool setBackupDirectory(std::size_t n, std::string_view v) const {
    return r_.setText(foundation::TextArrayField(L::kBackupDirectory1, n), v);
  }
  // Same numbering as backupDirectory, n from 0 to 21, in a separate array directly behind it. For
  // that reason backupDirectory(22) would name the first field of this array and not fail on the
  // layout.
  std::string_view secondBackupDirectory(std::size_t n) const {
    return r_.text(foundation::TextArrayField(L::kSecondBackupDirectory1, n));
  }
  bool setSecondBackupDirectory(std::size_t n, std::string_view v) const {
    return r_.setText(foundation::TextArrayField(L::kSecondBackupDirectory1, n), v);
  }

 private:
  foundation::FixedRecord r_;
};

}  // namespace installer::shared
