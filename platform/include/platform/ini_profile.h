// The profile (INI) store: files of applications, keys and binary-safe values.
//
// An IniProfile is one open profile. Reads see the file as it was last loaded; a change made by
// another program becomes visible when the file's identity or time stamp changed and the next
// read re-loads it. Writes go to memory and are committed together by flush() or close() (and
// the destructor): a commit takes the file's lock, re-reads it, replays this handle's changes in
// order and replaces the file atomically (temporary file, fsync, rename), so two programs that
// change different keys of one file lose nothing and a crash never leaves half a file.
//
// Application and key names are compared with regard to case, as stored. A value may hold any
// bytes, including NUL; an empty value is distinct from an absent key. Applications and keys are
// listed in the order they were first written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace platform {

class IniProfile {
 public:
  IniProfile();
  ~IniProfile();  // commits pending changes; a failure here is lost, so call close() to see it
  IniProfile(IniProfile&&) noexcept;
  IniProfile& operator=(IniProfile&&) noexcept;

  // Opens the profile at a Tarvo path, creating an empty one when absent (for `newFile`: a profile
  // that holds secrets is made for its owner alone). A damaged file gives Error::IniDamaged and
  // leaves the profile closed (the file is not touched). Temporaries that killed writers left
  // beside the file are removed.
  Error open(std::string_view tarvoPath, NewFileAccess newFile = NewFileAccess::ByUmask);
  // The system-wide profiles: "<boot>:\TRV\SYSTEM\TRVSYS.INI" and "<boot>:\TRV\SYSTEM\TRVUSER.INI"
  // unless the environment variables SYSTEM_INI / USER_INI name other Tarvo paths.
  Error openSystem();
  Error openUser();
  bool isOpen() const;
  const std::string& path() const;  // canonical Tarvo path

  // Commit this handle's changes. close() ends the handle even when the commit fails (and says
  // so); both give Error::IniNotOpen on a closed profile. A damaged file is never replaced: the
  // commit gives Error::IniDamaged and flush() keeps the changes for another try.
  Error flush();
  Error close();

  // Absent (or not open): std::nullopt.
  std::optional<std::string> read(std::string_view app, std::string_view key);
  std::optional<std::size_t> valueSize(std::string_view app, std::string_view key);
  // Names are non-empty and hold no NUL (else Error::InvalidParameter). Deleting an absent key
  // or application gives Error::IniKeyNotFound; deleting an application's last key removes it.
  Error write(std::string_view app, std::string_view key, std::string_view value);
  Error deleteKey(std::string_view app, std::string_view key);
  Error deleteApplication(std::string_view app);
  // Deletes those of the listed applications that exist, as one change (IniKeyNotFound when
  // none does): cheaper than one deleteApplication each when there are many.
  Error deleteApplications(std::span<const std::string> apps);
  // Deletes, as one change, every application whose name `doomed` accepts (IniKeyNotFound when
  // none does): no list of names is made, which counts when most of many applications go.
  Error deleteApplicationsIf(const std::function<bool(std::string_view)>& doomed);

  std::vector<std::string> applications();
  std::vector<std::string> keys(std::string_view app);  // empty when the application is absent
  bool hasApplication(std::string_view app);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
