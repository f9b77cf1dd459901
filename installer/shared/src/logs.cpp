#include "shared/logs.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "shared/country_formats.h"
#include "shared/drive_queries.h"
#include "shared/installer_paths.h"

namespace installer::shared {
namespace {

constexpr char kEndOfFileMark = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDefaultHistoryFile = "VKOINSTS.OUT";
constexpr std::string_view kStampGap = "  ";

// Another program appending to the same log holds it only for one line; wait for it rather than
// lose the line. The wait is measured in time, not in tries: on a busy machine the other writer
// can hold the file through many of our tries while it waits for the processor itself.
constexpr auto kOpenWaitLimit = std::chrono::seconds(3);
constexpr auto kOpenRetryWait = std::chrono::milliseconds(5);

platform::Error OpenForAppend(std::string_view fileName, platform::File& file) {
  const auto deadline = std::chrono::steady_clock::now() + kOpenWaitLimit;
  for (;;) {
    const platform::Error e =
        file.open(fileName, platform::Access::ReadWrite, platform::Share::DenyWrite,
                  platform::Disposition::OpenOrCreate);
    if (e != platform::Error::SharingViolation || std::chrono::steady_clock::now() >= deadline)
      return e;
    std::this_thread::sleep_for(kOpenRetryWait);
  }
}

// Drops a final Ctrl-Z and then one final line end (CR LF, CR or LF), and leaves the file
// position at the new end, where the line end before the new text goes.
platform::Error TidyEnd(platform::File& file, std::uint64_t size) {
  char tail[3] = {};
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, sizeof tail);
  std::size_t done = 0;
  if (tailSize > 0) {
    if (const auto e =
            file.seek(static_cast<std::int64_t>(size - tailSize), platform::SeekFrom::Begin);
        Failed(e))
      return e;
    if (const auto e = file.read(std::span<char>(tail, tailSize), done); Failed(e))
      return e;
  }
  std::string_view end(tail, done);
  if (!end.empty() && end.back() == kEndOfFileMark)
    end.remove_suffix(1);
  if (end.ends_with(kLineEnd))
    end.remove_suffix(2);
  else if (!end.empty() && (end.back() == '\r' || end.back() == '\n'))
    end.remove_suffix(1);
  const std::uint64_t newSize = size - (done - end.size());
  if (newSize != size) {
    if (const auto e = file.setSize(newSize); Failed(e))
      return e;
  }
  return file.seek(static_cast<std::int64_t>(newSize), platform::SeekFrom::Begin);
}

platform::Error AppendToOpenFile(platform::File& file, bool existed, std::string_view text) {
  std::uint64_t size = 0;
  if (const auto e = file.size(size); Failed(e))
    return e;
  // A file made by another program after our look still gets its line end.
  if (existed || size > 0) {
    if (const auto e = TidyEnd(file, size); Failed(e))
      return e;
    if (const auto e = file.write(kLineEnd); Failed(e))
      return e;
  }
  if (const auto e = file.write(text); Failed(e))
    return e;
  if (text != std::string_view(&kEndOfFileMark, 1)) {
    if (const auto e = file.write(kLineEnd); Failed(e))
      return e;
  }
  return platform::Error::None;
}

std::string StampedLine(std::string_view text) {
  char stamp[kTimeStampBufferSize] = {};
  MakeTimeStamp(stamp);
  try {
    std::string line(stamp);
    line += kStampGap;
    line += text;
    return line;
  } catch (const std::bad_alloc&) {
    return std::string(text);
  }
}

int StoreErrorLog(std::span<char> errorLog, const std::string& path) {
  if (path.size() + 1 > errorLog.size())
    return 0;
  std::fill(errorLog.begin(), errorLog.end(), '\0');
  std::copy(path.begin(), path.end(), errorLog.begin());
  return 1;
}

bool ErrorLogNamed(std::span<const char> errorLog) {
  return errorLog.empty() || errorLog[0] != '\0';
}

}  // namespace

std::uint16_t AppendLine(std::string_view fileName, std::string_view text) {
  platform::FileInfo info;
  const bool existed = !Failed(platform::QueryPathInfo(fileName, info));
  platform::File file;
  if (const auto e = OpenForAppend(fileName, file); Failed(e))
    return platform::Code(e);
  const platform::Error written = AppendToOpenFile(file, existed, text);
  const platform::Error closed = file.close();
  return platform::Code(Failed(written) ? written : closed);
}

std::uint16_t WriteHistoryLine(std::string_view fileName, std::string_view text) {
  return AppendLine(fileName.empty() ? kDefaultHistoryFile : fileName, StampedLine(text));
}

std::uint16_t WriteLogLine(std::string_view logName, std::string_view text) {
  if (logName.empty())
    return 0;
  if (text.empty() || text == "\n")
    return AppendLine(logName, text);
  return AppendLine(logName, StampedLine(text));
}

int SetupL1Log(std::span<char> errorLog) {
  if (ErrorLogNamed(errorLog))
    return 0;
  std::string boot;
  const char drive = GetBootDrive(boot) == 0 && !boot.empty() ? boot[0] : 'C';
  if (QueryDriveKind(drive, true, true) != kDriveLocalFixed)
    return 0;
  std::string path(1, drive);
  path += ":\\TRV\\INSTALL\\INST_L1.LOG";
  if (AppendLine(path, " ") != 0)
    return 0;
  return StoreErrorLog(errorLog, path);
}

int SetupL1LogOnDrive(std::span<char> errorLog, std::string_view programDirectory) {
  if (ErrorLogNamed(errorLog))
    return 0;
  const std::string path = std::string(programDirectory.substr(0, 2)) + "\\INST_L1.LOG";
  if (AppendLine(path, " ") != 0)
    return 0;
  return StoreErrorLog(errorLog, path);
}

}  // namespace installer::shared
