// The component block: the named shared block "\SHAREMEM\INSTC" + prefix of 277,608 bytes that
// holds 100 ComponentRecord slots (a copy of each COMPONENT statement that the window program
// shows). Address fields of a record hold offsets from the start of the component block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/fixed_record.h"

namespace installer::shared {

// Maps fixed byte offsets in a shared block to typed accessors, without declaring a struct that
// overlays the bytes. The layout structs give the offsets, and the static_asserts tie neighbouring
// fields together so that a changed size or offset stops the build. ComponentBlock is a view of
// the whole block and hands out a ComponentRecord for a slot; that view reads and writes the
// slot's bytes in place. Text is held in the record itself, and TextAddress computes the
// block-relative offset that the matching address field stores.
struct ComponentRecordLayout {
  static constexpr std::size_t kSize = 2776;
  static constexpr std::size_t kSelected = 0;       // i32
  static constexpr std::size_t kInstalled = 4;      // i32
  static constexpr std::size_t kSharedRecord = 8;   // i32
  static constexpr std::size_t kSharedInUse = 12;   // i32
  static constexpr std::size_t kChosenShared = 16;  // i32
  static constexpr std::size_t kBackupSaved = 20;   // i16
  static constexpr std::size_t kUpdated = 22;       // i16
  // Starts at the same byte as kNameAddress: this is the statement as a whole, and the fields from
  // there to kDeferWhenAddress are its parts. It ends at 24 + 295 = 319, where the text copies
  // begin.
  static constexpr std::size_t kStatement = 24;     // the statement's own fields, 295 bytes
  static constexpr std::size_t kStatementSize = 295;
  static constexpr std::size_t kNameAddress = 24;
  static constexpr std::size_t kIdAddress = 28;
  static constexpr std::size_t kRequiresAddress = 32;
  static constexpr std::size_t kDescriptionAddress = 36;
  static constexpr std::size_t kDisplay = 40;    // byte
  // The single display byte before it puts this field and the addresses after it on odd offsets,
  // so a struct with default alignment would not match the layout.
  static constexpr std::size_t kSizeBytes = 41;  // i32
  static constexpr std::size_t kVersionAddress = 45;
  static constexpr std::size_t kNumberAddress = 49;
  static constexpr std::size_t kFeatureAddress = 53;
  static constexpr foundation::TextField kPackageFile{57, 256};
  static constexpr std::size_t kShared = 313;  // byte
  static constexpr std::size_t kDelete = 314;  // byte
  static constexpr std::size_t kDeferWhenAddress = 315;
  static constexpr foundation::TextField kName{319, 61};
  static constexpr foundation::TextField kId{380, 9};
  static constexpr foundation::TextField kRequires{389, 801};
  static constexpr foundation::TextField kDescription{1190, 513};
  static constexpr foundation::TextField kVersion{1703, 7};
  static constexpr foundation::TextField kNumber{1710, 21};
  static constexpr foundation::TextField kFeature{1731, 21};
  static constexpr foundation::TextField kDeferWhen{1752, 1024};
};

// The slots fill 100 * 2,776 = 277,600 bytes, and the 8 reserved bytes bring the block to 277,608.
struct ComponentBlockLayout {
  static constexpr std::size_t kSize = 277608;
  static constexpr std::size_t kRecordCount = 100;
  static constexpr std::size_t kReserved = 277600;  // 8 bytes
};

namespace component_layout_checks {
using R = ComponentRecordLayout;
static_assert(R::kUpdated + 2 == R::kStatement);
// Ties the statement's length to the first text field; lengthening the statement means moving the
// text fields after it.
static_assert(R::kStatement + R::kStatementSize == R::kName.offset);
static_assert(R::kDescriptionAddress + 4 == R::kDisplay);
static_assert(R::kDisplay + 1 == R::kSizeBytes);
static_assert(R::kSizeBytes + 4 == R::kVersionAddress);
static_assert(R::kFeatureAddress + 4 == R::kPackageFile.offset);
static_assert(foundation::End(R::kPackageFile) == R::kShared);
static_assert(R::kDeferWhenAddress + 4 == R::kName.offset);
static_assert(foundation::End(R::kName) == R::kId.offset);
static_assert(foundation::End(R::kId) == R::kRequires.offset);
static_assert(foundation::End(R::kRequires) == R::kDescription.offset);
static_assert(foundation::End(R::kDescription) == R::kVersion.offset);
static_assert(foundation::End(R::kVersion) == R::kNumber.offset);
static_assert(foundation::End(R::kNumber) == R::kFeature.offset);
static_assert(foundation::End(R::kFeature) == R::kDeferWhen.offset);
// The last text field must end exactly at the record size, 1,752 + 1,024 = 2,776, because slots
// follow each other without a gap.
static_assert(foundation::End(R::kDeferWhen) == R::kSize);
static_assert(ComponentBlockLayout::kRecordCount * R::kSize == ComponentBlockLayout::kReserved);
static_assert(ComponentBlockLayout::kReserved + 8 == ComponentBlockLayout::kSize);
}  // namespace component_layout_checks

// A view of one slot. The setters are const because they change the bytes behind the view and not
// the view itself, so the block's memory must outlive it.
class ComponentRecord {
 public:
  using L = ComponentRecordLayout;
  explicit ComponentRecord(foundation::FixedRecord r) : r_(r) {}
  // Gives access to fields that have no accessor here, such as kUpdated and the address fields.
  foundation::FixedRecord record() const { return r_; }
  std::int32_t selected() const { return r_.i32(L::kSelected); }
  void setSelected(std::int32_t v) const { r_.setI32(L::kSelected, v); }
  std::int32_t installed() const { return r_.i32(L::kInstalled); }
  void setInstalled(std::int32_t v) const { r_.setI32(L::kInstalled, v); }
  // A component application of this shared component exists in the INI file.
  std::int32_t recorded() const { return r_.i32(L::kSharedRecord); }
  void setRecorded(std::int32_t v) const { r_.setI32(L::kSharedRecord, v); }
  // The shared component's installed copy exists and is used by an installed product.
  std::int32_t inUse() const { return r_.i32(L::kSharedInUse); }
  void setInUse(std::int32_t v) const { r_.setI32(L::kSharedInUse, v); }
  std::int32_t chosenShared() const { return r_.i32(L::kChosenShared); }
  void setChosenShared(std::int32_t v) const { r_.setI32(L::kChosenShared, v); }
  std::int16_t backupSaved() const { return r_.i16(L::kBackupSaved); }
  // Needs the 16-bit write: a 32-bit one at offset 20 would also overwrite kUpdated at 22.
  void setBackupSaved(std::int16_t v) const { r_.setI16(L::kBackupSaved, v); }
  // From here on the accessors only read: these values come from the statement and its text
  // copies, while the setters above cover the state fields in front of it.
  std::uint8_t display() const { return r_.u8(L::kDisplay); }
  std::int32_t sizeBytes() const { return r_.i32(L::kSizeBytes); }
  std::string_view packageFile() const { return r_.text(L::kPackageFile); }
  std::uint8_t shared() const { return r_.u8(L::kShared); }
  std::uint8_t deleteOnRemove() const { return r_.u8(L::kDelete); }
  std::string_view name() const { return r_.text(L::kName); }
  std::string_view id() const { return r_.text(L::kId); }
  std::string_view requirements() const { return r_.text(L::kRequires); }
  std::string_view description() const { return r_.text(L::kDescription); }
  std::string_view version() const { return r_.text(L::kVersion); }
  std::string_view number() const { return r_.text(L::kNumber); }
  std::string_view feature() const { return r_.text(L::kFeature); }
  std::string_view deferWhen() const { return r_.text(L::kDeferWhen); }

 private:
  foundation::FixedRecord r_;
};

class ComponentBlock {
 public:
  using L = ComponentBlockLayout;
  ComponentBlock() = default;
  // The span must hold at least kSize bytes, as first() requires; any bytes beyond that are left
  // out of the view.
  explicit ComponentBlock(std::span<std::byte> bytes) : r_(bytes.first(L::kSize)) {}
  bool valid() const { return r_.valid(); }
  foundation::FixedRecord record() const { return r_; }
  // k counts from 0 to 99 and is not checked here. Slot 99 starts at 274,824 and ends at 277,600;
  // k = 100 would start in the reserved bytes.
  ComponentRecord component(std::size_t k) const {
    return ComponentRecord(r_.sub(k * ComponentRecordLayout::kSize, ComponentRecordLayout::kSize));
  }
  // The offset of a text field of record k: what the record's address fields hold.
  static constexpr std::uint32_t TextAddress(std::size_t k, foundation::TextField f) {
    // For the name in record 2 this gives 2 * 2,776 + 319 = 5,871, counted from the start of the
    // block and not of the record.
    return static_cast<std::uint32_t>(k * ComponentRecordLayout::kSize + f.offset);
  }

 private:
  foundation::FixedRecord r_;
};

}  // namespace installer::shared
