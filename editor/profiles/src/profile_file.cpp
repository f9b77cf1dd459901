#include "profiles/profile_file.h"

#include <array>
#include <tuple>

#include "profiles/profile_record.h"

namespace editor::profiles {
namespace {

LoadEnd EndOf(ProfileRecord::ReadResult result) {
  switch (result) {
    case ProfileRecord::ReadResult::Truncated:
      return LoadEnd::TruncatedRecord;
    case ProfileRecord::ReadResult::Damaged:
      return LoadEnd::DamagedRecord;
    default:
      return LoadEnd::EndOfFile;
  }
}

// Reads from the start of the file up to its end or the first failed read.
platform::Error ReadFromStart(platform::File& file, std::string& contents) {
  contents.clear();
  if (const platform::Error error = file.seek(0, platform::SeekFrom::Begin);
      platform::Failed(error)) {
    return error;
  }
  std::array<char, 4096> chunk;
  for (;;) {
    std::size_t done = 0;
    if (const platform::Error error = file.read(chunk, done); platform::Failed(error)) {
      return error;
    }
    if (done == 0) {
      return platform::Error::None;
    }
    contents.append(chunk.data(), done);
  }
}

}  // namespace

ProfileLoad LoadProfile(std::span<const std::byte> contents) {
  ProfileLoad load;
  std::size_t position = 0;
  for (;;) {
    ProfileEntry entry;
    std::size_t recordSize = 0;
    const ProfileRecord::ReadResult result =
        ProfileRecord::read(contents.subspan(position), entry, recordSize);
    if (result == ProfileRecord::ReadResult::Object) {
      load.entries.push_back(std::move(entry));
    } else if (result != ProfileRecord::ReadResult::OtherType) {
      load.end = EndOf(result);
      load.endOffset = position;
      return load;
    }
    position += recordSize;
  }
}

ProfileEncoding EncodeProfile(std::span<const ProfileEntry> entries, std::string& contents) {
  std::string encoded;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!ProfileRecord::write(entries[i], encoded)) {
      return ProfileEncoding{false, i};
    }
  }
  contents = std::move(encoded);
  return ProfileEncoding{true, 0};
}

platform::Error ProfileFile::open(std::string_view tarvoPath, platform::Disposition disposition) {
  close();
  path_ = tarvoPath;
  return openHeld(disposition);
}

// A new profile is its owner's alone; an administrator may open one up, and a save keeps that.
platform::Error ProfileFile::openHeld(platform::Disposition disposition) {
  return file_.open(path_, platform::Access::ReadWrite, platform::Share::DenyWrite, disposition,
                    platform::NewFileAccess::OwnerOnly);
}

void ProfileFile::close() {
  if (file_.isOpen()) {
    std::ignore = file_.close();  // this handle never writes: closing it cannot lose data
  }
  partlyLoaded_ = false;
}

ProfileLoad ProfileFile::load() {
  std::string contents;
  const platform::Error readError = ReadFromStart(file_, contents);
  ProfileLoad load = LoadProfile(std::as_bytes(std::span(contents.data(), contents.size())));
  if (platform::Failed(readError) && load.complete()) {
    load.end = LoadEnd::ReadFailed;
  }
  partlyLoaded_ = !load.complete();
  return load;
}

SaveResult ProfileFile::save(std::span<const ProfileEntry> entries, bool overwritePartlyLoaded) {
  if (!file_.isOpen()) {
    return SaveResult{SaveStatus::NotOpen};
  }
  if (partlyLoaded_ && !overwritePartlyLoaded) {
    return SaveResult{SaveStatus::NeedsOverwriteConfirmation};
  }
  std::string contents;
  if (const ProfileEncoding encoding = EncodeProfile(entries, contents); !encoding.encoded) {
    return SaveResult{SaveStatus::EntryTooLong, encoding.tooLongEntry};
  }

  // Our own handle denies writes, which would refuse the replace too; it is given up for the
  // replace alone and taken again on the new file.
  std::ignore = file_.close();  // this handle never writes: closing it cannot lose data
  const platform::Error replaceError = platform::ReplaceFileAtomically(path_, contents);
  const platform::Error reopenError = openHeld(platform::Disposition::OpenExisting);
  if (platform::Failed(replaceError)) {
    return SaveResult{SaveStatus::WriteFailed, 0, replaceError};
  }
  partlyLoaded_ = false;
  return SaveResult{SaveStatus::Saved, 0, reopenError};
}

}  // namespace editor::profiles
