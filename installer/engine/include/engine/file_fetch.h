// Bringing one file from the installation source: the host transfer for the three host types,
// a copy (or an unpacking run) for a drive or a LAN directory reached through a drive letter.
// The fetch asks nothing itself: it returns 0 or the number of the message that explains the
// failure, and its callers ask whether to try again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/transfer_file.h"
#include "language/package_context.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "shared/inst_block.h"
#include "shared/message_ids.h"
#include "shared/request_block.h"

namespace installer::engine {

enum class FetchKind : std::uint16_t { Text = 1, Binary = 2 };

// Whether a drive fetch may replace a file at the local path, or only take a free name.
// ReplaceReadOnly: a read-only file there gives way to the copy too (a package's own file of an
// earlier install); it loses the attribute only when the copy takes its place.
enum class LocalTarget { Replace, ReplaceReadOnly, New };

// Source types of the installer block (offset 5878) and the transfer request (+522).
inline constexpr std::uint16_t kSourceJqHost = 1;
inline constexpr std::uint16_t kSourceKroHost = 2;
inline constexpr std::uint16_t kSourceZroHost = 3;
inline constexpr std::uint16_t kSourceDrive = 4;
// The source drive kind of a diskette: removable, or not ready when the package was read. Its
// files are fetched volume by volume.
inline constexpr std::int16_t kDiskDriveKind = 4;

// Message numbers of a drive fetch.
inline constexpr std::uint16_t kFetchOtherFailure = shared::kMessageTransferFailed;
// Not a message: a fetch to a new name found the name taken by now and wrote nothing.
inline constexpr std::uint16_t kFetchNameTaken = 0xFFFF;

// 0 when the file stands at `localPath`, else a message number. While the fetch runs, the local
// path stands in the installer block's transfer field (offset 33062) and in `transfer`. A drive
// fetch converts `sourceName` to upper case in place. A failure whose code has no message of its
// own leaves the code in `questions` for the next question. A plain drive copy to a
// LocalTarget::New path gives kFetchNameTaken, at once, when that name is taken.
std::uint16_t FetchFile(TransferState& transfer, shared::QuestionState& questions,
                        const shared::InstBlock& block, std::string_view localPath,
                        std::string& sourceName, std::string_view session, std::uint8_t unpack,
                        std::uint16_t sourceType, FetchKind kind,
                        LocalTarget localTarget = LocalTarget::Replace,
                        const platform::FoundPath* foundTarget = nullptr);

// What a plain drive copy never takes from its source.
inline constexpr std::uint32_t kAttributesNotCopied =
    platform::attr::kReadOnly | platform::attr::kHidden;

// Whether a drive fetch of `sourceName` to `localPath` is a plain copy (one that leaves the
// kAttributesNotCopied off the file it places) rather than an unpacking run.
bool DriveFetchCopiesPlainly(std::uint8_t unpack, std::string_view sourceName,
                             std::string_view localPath);

// Copies (or unpacks) the file from the drive whose letter is the first character of
// `driveLetter`. Two attempts, 500 ms apart. `foundTarget`: the caller's look-up of `localPath`
// in this moment, which spares the copy its own.
std::uint16_t CopyFromDrive(shared::QuestionState& questions, std::string_view localPath,
                            std::string& sourceName, std::string_view driveLetter,
                            std::uint8_t unpack, LocalTarget localTarget = LocalTarget::Replace,
                            const platform::FoundPath* foundTarget = nullptr);

// The full path of a drive source: `sourceName` itself when it names a drive, else on the drive
// whose letter is the first character of `driveLetter`. 0, or the system's code of a path that
// names no drive or is too long.
std::uint16_t DriveSourcePath(std::string_view sourceName, std::string_view driveLetter,
                              std::string& sourcePath);

// The plain copy of a drive fetch: two attempts, 500 ms apart. 0 or a message number (or
// kFetchNameTaken), with the system's code of the last attempt in `systemCode`. It touches no
// state of the run, so that several threads may copy at once.
std::uint16_t CopyDriveFile(const std::string& sourcePath, std::string_view localPath,
                            LocalTarget localTarget, const platform::FoundPath* foundTarget,
                            std::uint16_t& systemCode);

// The full source name of a file that a package or the product table names: the alternative for
// the package's source type, completed with the product's location, or with `sourceDirectory`
// (the command line's) when one is given.
std::string PackageSourceName(const language::PackageContext& package, std::string_view written,
                              std::string_view sourceDirectory = {});

// The message that stands for the system's code of a failed copy; 151 for a code without one.
std::uint16_t CopyFailureMessage(std::uint16_t systemCode);

}  // namespace installer::engine
