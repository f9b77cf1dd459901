#include "platform/ini_profile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "ini_format.h"
#include "ini_storage.h"
#include "platform/byte_io.h"
#include "platform/detail/unique_fd.h"
#include "platform/machine.h"
#include "platform/path.h"
#include "platform/temporary_file.h"

namespace platform {
namespace {

void ApplyWrite(ini::ProfileData& data, std::string_view app, std::string_view key,
                std::string_view value) {
  data.findOrAdd(app).findOrAdd(key).assign(value);
}

void ApplyDeleteKey(ini::ProfileData& data, std::string_view app, std::string_view key) {
  if (ini::KeyMap* keys = data.find(app)) {
    keys->erase(key);
    if (keys->empty()) {
      data.erase(app);
    }
  }
}

// This handle's uncommitted changes, in order, so that a commit can replay them onto a file that
// another program changed meanwhile. They are kept as records in one buffer rather than as an
// object per change: a save of many keys then costs no allocation per change, and dropping the
// changes after the commit costs one free.
//
// A write is logged without its value: the view the handle had before the replay holds it. The
// last change of a key decides its value, and where that is a write the view holds the value
// written; an earlier write of the same key, replayed with that value (or empty where the key is
// gone), is overwritten or deleted by the changes after it. Most commits replay nothing, and a
// save of many keys would otherwise copy every value once more. Writes to the application of the
// write before name only their key.
class ChangeLog {
 public:
  void addWrite(std::string_view app, std::string_view key) {
    if (isLastWrittenApplication(app)) {
      RecordFiller record(records_, 1 + sized(key));
      record.kind(Kind::WriteSameApplication);
      record.name(key);
      return;
    }
    lastAppAt_ = records_.size() + 1 + 4;  // behind the kind and the length
    lastAppSize_ = app.size();
    RecordFiller record(records_, 1 + sized(app) + sized(key));
    record.kind(Kind::Write);
    record.name(app);
    record.name(key);
  }
  void addDeleteKey(std::string_view app, std::string_view key) {
    forgetLastWrittenApplication();
    RecordFiller record(records_, 1 + sized(app) + sized(key));
    record.kind(Kind::DeleteKey);
    record.name(app);
    record.name(key);
  }
  void addDeleteApplication(std::string_view app) {
    forgetLastWrittenApplication();
    RecordFiller record(records_, 1 + 4 + sized(app));
    record.kind(Kind::DeleteApplications);
    record.count(1);
    record.name(app);
  }

  // Logs the deletion of those applications of `view` that `doomed` accepts; false (and nothing
  // logged) when it accepts none.
  bool addDeleteApplications(const ini::ProfileData& view,
                             const std::function<bool(std::string_view)>& doomed) {
    std::size_t size = 1 + 4;
    std::uint32_t count = 0;
    for (const auto& [app, keys] : view) {
      if (doomed(app)) {
        size += sized(app);
        ++count;
      }
    }
    if (count == 0) {
      return false;
    }
    forgetLastWrittenApplication();
    RecordFiller record(records_, size);
    record.kind(Kind::DeleteApplications);
    record.count(count);
    for (const auto& [app, keys] : view) {
      if (doomed(app)) {
        record.name(app);
      }
    }
    return true;
  }

  bool empty() const { return records_.empty(); }
  void clear() {
    records_.clear();
    forgetLastWrittenApplication();
  }

  // Replays the changes onto `data`, taking the values written from `values`: the view before
  // the replay. The log holds only records written above, so every read succeeds.
  void replay(ini::ProfileData& data, const ini::ProfileData& values) const {
    ByteReader reader(records_);
    std::uint8_t kind = 0;
    std::string_view writtenApp;  // of the last write: the one a WriteSameApplication names
    const ini::KeyMap* writtenAppValues = nullptr;
    const auto write = [&](std::string_view key) {
      const std::string* value =
          writtenAppValues != nullptr ? writtenAppValues->find(key) : nullptr;
      ApplyWrite(data, writtenApp, key,
                 value != nullptr ? std::string_view(*value) : std::string_view());
    };
    while (reader.u8(kind)) {
      switch (static_cast<Kind>(kind)) {
        case Kind::Write: {
          writtenApp = getName(reader);
          writtenAppValues = values.find(writtenApp);
          write(getName(reader));
          break;
        }
        case Kind::WriteSameApplication: {
          write(getName(reader));
          break;
        }
        case Kind::DeleteKey: {
          const std::string_view app = getName(reader);
          ApplyDeleteKey(data, app, getName(reader));
          break;
        }
        case Kind::DeleteApplications: {
          std::uint32_t count = 0;
          std::ignore = reader.u32(count);
          for (std::uint32_t i = 0; i < count; ++i) {
            data.erase(getName(reader));
          }
          break;
        }
      }
    }
  }

 private:
  enum class Kind : std::uint8_t { Write, WriteSameApplication, DeleteKey, DeleteApplications };

  // A record's bytes in place at the end of the buffer, which grows once for the whole record
  // (and seldom: it keeps its room from one commit to the next) rather than once per byte.
  class RecordFiller {
   public:
    RecordFiller(std::string& records, std::size_t size) : records_(records), at_(records.size()) {
      records_.resize(at_ + size);
    }
    void kind(Kind kind) { records_[at_++] = static_cast<char>(kind); }
    void count(std::uint32_t value) {
      StoreLittleEndian<std::uint32_t>(records_, at_, value);
      at_ += 4;
    }
    // Lengths fit: write() refuses values over 4 GiB, and names are shorter.
    void name(std::string_view bytes) {
      count(static_cast<std::uint32_t>(bytes.size()));
      if (!bytes.empty()) {
        std::memcpy(records_.data() + at_, bytes.data(), bytes.size());
      }
      at_ += bytes.size();
    }

   private:
    std::string& records_;
    std::size_t at_;
  };

  static std::size_t sized(std::string_view bytes) { return 4 + bytes.size(); }

  bool isLastWrittenApplication(std::string_view app) const {
    return lastAppAt_ != kNoApplication && app.size() == lastAppSize_ &&
           std::string_view(records_).substr(lastAppAt_, lastAppSize_) == app;
  }
  void forgetLastWrittenApplication() { lastAppAt_ = kNoApplication; }
  static std::string_view getName(ByteReader& reader) {
    std::uint32_t length = 0;
    std::string_view bytes;
    std::ignore = reader.u32(length) && reader.bytes(length, bytes);
    return bytes;
  }

  static constexpr std::size_t kNoApplication = static_cast<std::size_t>(-1);

  std::string records_;
  // Where the name of the application of the last record, when that is a write, lies in records_.
  std::size_t lastAppAt_ = kNoApplication;
  std::size_t lastAppSize_ = 0;
};

const std::string& EmptyProfileBytes() {
  static const std::string bytes = [] {
    std::string out;
    ini::EncodeProfile(ini::ProfileData{}, out);
    return out;
  }();
  return bytes;
}

Error OpenWellKnown(IniProfile& profile, const char* variable, std::string_view fileName) {
  if (const char* named = std::getenv(variable); named != nullptr && *named != '\0') {
    return profile.open(named);
  }
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr) {
    return MachineError();
  }
  std::string path(1, machine->bootDrive);
  path += ":\\TRV\\SYSTEM\\";
  path += fileName;
  return profile.open(path);
}

}  // namespace

struct IniProfile::Impl {
  std::string tarvoPath;
  std::filesystem::path hostPath;
  NewFileAccess newFileAccess = NewFileAccess::ByUmask;  // made so again when removed meanwhile
  // The version of the file `view` was built from; kept open so its identity stays unique.
  ini::UniqueFd loadedFile;
  ini::FileStamp loadedStamp;
  ini::ProfileData view;  // the loaded file with `pending` applied
  ChangeLog pending;
  // The bytes of the last commit: the next one reuses the buffer rather than fault in new pages.
  std::string encoded;

  void rebuildView(ini::ProfileData fromFile) {
    const ini::ProfileData before = std::exchange(view, std::move(fromFile));
    pending.replay(view, before);
  }

  Error load() {
    ini::UniqueFd fd;
    ini::FileStamp stamp;
    std::string bytes;
    if (Error error = ini::ReadProfileFile(hostPath, fd, stamp, bytes); Failed(error)) {
      return error;
    }
    ini::ProfileData data;
    if (!ini::DecodeProfile(bytes, data)) {
      return Error::IniDamaged;
    }
    rebuildView(std::move(data));
    loadedFile = std::move(fd);
    loadedStamp = stamp;
    return Error::None;
  }

  // Picks up another program's change. A file that became unreadable or damaged leaves the
  // last good view in place; the next commit reports it.
  void refresh() {
    ini::FileStamp current;
    if (Failed(ini::StampOfPath(hostPath, current)) || current.sameVersion(loadedStamp)) {
      return;
    }
    if (!current.present) {  // removed by another program
      rebuildView({});
      loadedFile.reset();
      loadedStamp = current;
      return;
    }
    // Unreadable or damaged now: the last good view stays, the next commit reports it.
    std::ignore = load();
  }

  Error commit() {
    if (pending.empty()) {
      return Error::None;
    }
    ini::UniqueFd locked;
    if (Error error = ini::LockProfileFile(hostPath, EmptyProfileBytes(), newFileAccess, locked);
        Failed(error)) {
      return error;
    }
    ini::FileStamp current;
    if (Error error = ini::StampOfFd(locked.get(), current); Failed(error)) {
      return error;
    }
    if (!current.sameVersion(loadedStamp)) {
      std::string bytes;
      if (Error error = ini::ReadAll(locked.get(), bytes); Failed(error)) {
        return error;
      }
      ini::ProfileData data;
      if (!ini::DecodeProfile(bytes, data)) {
        return Error::IniDamaged;  // never replace what we cannot read
      }
      rebuildView(std::move(data));
    }
    if ((current.mode & S_IWUSR) == 0) {
      return Error::AccessDenied;  // the file is read-only
    }
    std::string& contents = encoded;
    if (!ini::EncodeProfile(view, contents)) {
      return Error::BufferOverflow;
    }
    ini::UniqueFd newFile;
    ini::FileStamp newStamp;
    const Error error =
        ini::ReplaceProfileFile(hostPath, locked.get(), contents, newFile, newStamp);
    if (newFile.valid()) {  // renamed into place: committed, even if a later step failed
      loadedFile = std::move(newFile);
      loadedStamp = newStamp;
      pending.clear();
    }
    return error;
  }
};

IniProfile::IniProfile() = default;

IniProfile::~IniProfile() {
  if (impl_) {
    // A profile dropped without close() commits what it can; nobody is left to tell.
    std::ignore = impl_->commit();
  }
}

IniProfile::IniProfile(IniProfile&&) noexcept = default;

IniProfile& IniProfile::operator=(IniProfile&& other) noexcept {
  if (this != &other) {
    if (impl_) {
      // As in the destructor: the replaced profile has nobody left to tell.
      std::ignore = impl_->commit();
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Error IniProfile::open(std::string_view tarvoPath, NewFileAccess newFile) {
  if (impl_) {
    if (Error error = close(); Failed(error)) {
      return error;
    }
  }
  ResolvedPath resolved;
  if (Error error = ResolvePath(tarvoPath, resolved); Failed(error)) {
    return error;
  }
  auto impl = std::make_unique<Impl>();
  impl->tarvoPath = resolved.tarvoPath;
  impl->hostPath = resolved.hostPath;
  impl->newFileAccess = newFile;
  RemoveStaleTemporaries(impl->hostPath);
  Error error = impl->load();
  if (error == Error::FileNotFound) {
    error = ini::CreateProfileFileIfAbsent(impl->hostPath, EmptyProfileBytes(), newFile);
    if (!Failed(error)) {
      error = impl->load();
    }
  }
  if (!Failed(error)) {
    impl_ = std::move(impl);
  }
  return error;
}

Error IniProfile::openSystem() {
  return OpenWellKnown(*this, "SYSTEM_INI", "TRVSYS.INI");
}

Error IniProfile::openUser() {
  return OpenWellKnown(*this, "USER_INI", "TRVUSER.INI");
}

bool IniProfile::isOpen() const {
  return impl_ != nullptr;
}

const std::string& IniProfile::path() const {
  static const std::string none;
  return impl_ ? impl_->tarvoPath : none;
}

Error IniProfile::flush() {
  return impl_ ? impl_->commit() : Error::IniNotOpen;
}

Error IniProfile::close() {
  if (!impl_) {
    return Error::IniNotOpen;
  }
  const Error error = impl_->commit();
  impl_.reset();
  return error;
}

std::optional<std::string> IniProfile::read(std::string_view app, std::string_view key) {
  if (!impl_) {
    return std::nullopt;
  }
  impl_->refresh();
  const ini::KeyMap* keys = impl_->view.find(app);
  const std::string* value = keys ? keys->find(key) : nullptr;
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::size_t> IniProfile::valueSize(std::string_view app, std::string_view key) {
  if (!impl_) {
    return std::nullopt;
  }
  impl_->refresh();
  const ini::KeyMap* keys = impl_->view.find(app);
  const std::string* value = keys ? keys->find(key) : nullptr;
  return value ? std::optional<std::size_t>(value->size()) : std::nullopt;
}

Error IniProfile::write(std::string_view app, std::string_view key, std::string_view value) {
  if (!impl_) {
    return Error::IniNotOpen;
  }
  if (!ini::IsValidName(app) || !ini::IsValidName(key) ||
      value.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Error::InvalidParameter;
  }
  ApplyWrite(impl_->view, app, key, value);
  impl_->pending.addWrite(app, key);
  return Error::None;
}

Error IniProfile::deleteKey(std::string_view app, std::string_view key) {
  if (!impl_) {
    return Error::IniNotOpen;
  }
  impl_->refresh();
  const ini::KeyMap* keys = impl_->view.find(app);
  if (keys == nullptr || keys->find(key) == nullptr) {
    return Error::IniKeyNotFound;
  }
  ApplyDeleteKey(impl_->view, app, key);
  impl_->pending.addDeleteKey(app, key);
  return Error::None;
}

Error IniProfile::deleteApplication(std::string_view app) {
  if (!impl_) {
    return Error::IniNotOpen;
  }
  impl_->refresh();
  if (impl_->view.find(app) == nullptr) {
    return Error::IniKeyNotFound;
  }
  impl_->view.erase(app);
  impl_->pending.addDeleteApplication(app);
  return Error::None;
}

Error IniProfile::deleteApplications(std::span<const std::string> apps) {
  const std::unordered_set<std::string_view> names(apps.begin(), apps.end());
  return deleteApplicationsIf([&names](std::string_view app) { return names.contains(app); });
}

Error IniProfile::deleteApplicationsIf(const std::function<bool(std::string_view)>& doomed) {
  if (!impl_) {
    return Error::IniNotOpen;
  }
  impl_->refresh();
  // Logged first: erasing drops the names.
  if (!impl_->pending.addDeleteApplications(impl_->view, doomed)) {
    return Error::IniKeyNotFound;
  }
  impl_->view.eraseIf(doomed);
  return Error::None;
}

std::vector<std::string> IniProfile::applications() {
  std::vector<std::string> names;
  if (!impl_) {
    return names;
  }
  impl_->refresh();
  names.reserve(impl_->view.size());
  for (const auto& entry : impl_->view) {
    names.push_back(entry.first);
  }
  return names;
}

std::vector<std::string> IniProfile::keys(std::string_view app) {
  std::vector<std::string> names;
  if (!impl_) {
    return names;
  }
  impl_->refresh();
  if (const ini::KeyMap* keys = impl_->view.find(app)) {
    names.reserve(keys->size());
    for (const auto& entry : *keys) {
      names.push_back(entry.first);
    }
  }
  return names;
}

bool IniProfile::hasApplication(std::string_view app) {
  if (!impl_) {
    return false;
  }
  impl_->refresh();
  return impl_->view.find(app) != nullptr;
}

}  // namespace platform
