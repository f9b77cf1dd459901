// A whole access-profile file: its object records in file order. The editor holds the file open
// for reading and writing while a profile is edited, letting other programs (the resident access
// manager among them) read it but none write it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "profiles/profile_entry.h"

namespace editor::profiles {

enum class LoadEnd {
  EndOfFile,        // every record was read
  TruncatedRecord,  // the file ends inside a record
  DamagedRecord,    // a record contradicts itself (length, text offset, missing NUL)
  ReadFailed,       // the file could not be read to its end
};

struct ProfileLoad {
  std::vector<ProfileEntry> entries;  // the object records before the point where the load ended
  LoadEnd end = LoadEnd::EndOfFile;
  std::size_t endOffset = 0;  // where the load ended: the file size, or the start of the bad record
  bool complete() const { return end == LoadEnd::EndOfFile; }
};

// Loads the object records of a profile file's contents, skipping records of other types. A bad
// or cut-short record ends the load; the entries before it stay loaded.
ProfileLoad LoadProfile(std::span<const std::byte> contents);

struct ProfileEncoding {
  bool encoded = false;
  std::size_t tooLongEntry = 0;  // when not encoded: the first entry that does not fit a record
};

// The file contents for `entries`, one object record each in the given order. Nothing is
// encoded when an entry does not fit in one record.
ProfileEncoding EncodeProfile(std::span<const ProfileEntry> entries, std::string& contents);

enum class SaveStatus {
  Saved,
  NeedsOverwriteConfirmation,  // the load was partial: saving would drop what it did not read
  EntryTooLong,                // see SaveResult::entryIndex; the file is untouched
  NotOpen,
  WriteFailed,  // see SaveResult::error; the previous contents are still in place
};

struct SaveResult {
  SaveStatus status = SaveStatus::Saved;
  std::size_t entryIndex = 0;
  // WriteFailed: why. Saved: None, or why the file could not be held open again afterwards.
  platform::Error error = platform::Error::None;
};

class ProfileFile {
 public:
  ProfileFile() = default;

  // Read and write access; other programs may read, none may write. `disposition` tells whether
  // a new profile is created (CreateNew, for its owner alone) or an existing one opened
  // (OpenExisting). A save keeps the mode the file has.
  platform::Error open(std::string_view tarvoPath, platform::Disposition disposition);
  void close();
  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return path_; }

  // Reads the whole file from its start. After a load that did not reach the end of the file,
  // save() asks for confirmation first.
  ProfileLoad load();
  bool partlyLoaded() const { return partlyLoaded_; }

  // Replaces the file's contents with `entries`, in order; records of other types are not kept.
  // The new contents are written beside the file, flushed and renamed over it, so a reader sees
  // the old or the new profile, never a mix. A partly loaded profile is saved only when
  // `overwritePartlyLoaded` is true.
  SaveResult save(std::span<const ProfileEntry> entries, bool overwritePartlyLoaded = false);

 private:
  platform::Error openHeld(platform::Disposition disposition);

  platform::File file_;
  std::string path_;
  bool partlyLoaded_ = false;
};

}  // namespace editor::profiles
