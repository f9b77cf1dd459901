// Bringing the file of one FILE statement to its target during an install or update: the target
// path, the fetch from a drive, LAN directory or host (unpacking where the statement asks for
// it), files taken out of the pack of a PACKFILE statement, and the progress messages of a file.
// Each function returns 0 or the number of the message that explains the failure; a failure
// that reaches the user has been asked about before the function returns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/action_run.h"
#include "engine/file_fetch.h"
#include "language/package_statement.h"
#include "shared/installer_own_files.h"
#include "shared/message_ids.h"

namespace installer::engine {

// A target outside the product's directories and outside the system folders a package may name.
inline constexpr std::uint16_t kTargetOutsideProduct = shared::kMessageTargetOutsideProduct;
// A target or edited file that is one of the installer's own files (its INI file, catalog,
// programs and libraries): no package may write or delete them.
inline constexpr std::uint16_t kTargetIsInstallerFile = shared::kMessageTargetIsInstallerFile;
// The pack a PACKID names is missing.
inline constexpr std::uint16_t kPackFileMissing = shared::kMessageNoPackFile;

struct TargetPath {
  std::string path;             // empty when the statement has no PWS
  bool outsideProduct = false;  // allowed, but outside FILE, WORK and AUX1 to AUX18
  // When it was resolved the name was free in a directory that is there. Only as of that moment:
  // whoever writes it on that ground creates it exclusively, which tells a name taken meanwhile.
  bool isNew = false;
  // The target as that look-up found it: the copy that follows in the same moment takes it rather
  // than looking the name up again.
  platform::FoundPath found;
};

// The real places of the product's directories (FILE, WORK, AUX1 to AUX18), learnt once for a
// run of files. Each is learnt again when the block names another directory in its stead (an
// empty text names none, as the empty place it starts with tells).
struct ProductDirectoryPlaces {
  struct Place {
    std::string directory;  // the block's text it was learnt for
    std::string real;       // upper case, links followed; empty when it holds nothing
  };
  std::array<Place, 2 + language::kAuxDirectoryCount> places;
};

// The target of a FILE statement, as a full path with "." and ".." worked out (the PWS is trimmed
// in the statement, its variables replaced). An absolute PWS sets the statement's PWSPATH to "is
// the path". 0, or kTargetOutsideProduct for a target that leaves the product's directories (by
// ".." or an absolute path) and is not in a system folder of the boot drive ("<boot>:\TRV\...")
// named by an absolute PWS, or kTargetIsInstallerFile for one of the installer's own files; then
// no target is given. Both checks look at where the file really lands, links followed.
std::uint16_t ResolveTargetPath(const shared::InstBlock& block, language::FileStatement& statement,
                                TargetPath& target);
// The same with the real places of the installer's own files learnt once for a run of files.
std::uint16_t ResolveTargetPath(const shared::InstBlock& block,
                                const shared::OwnFilePlaces& ownFiles,
                                language::FileStatement& statement, TargetPath& target);
// The same with the product's directories' places learnt once for the run as well: whoever keeps
// them forgets them when outside code may have moved them, as it does the installer's own files.
std::uint16_t ResolveTargetPath(const shared::InstBlock& block,
                                const shared::OwnFilePlaces& ownFiles,
                                ProductDirectoryPlaces& productPlaces,
                                language::FileStatement& statement, TargetPath& target);

// Fetches (and unpacks) one file to `target`, asking Retry or Cancel after a failure. `target`
// may come back as the name of a copy whose replacement was deferred to the next system start.
// For a LocalTarget::New target that CopiesToNewNames places, the copy only takes the free name:
// kFetchNameTaken, without a question, when another program took it meanwhile.
std::uint16_t CopyPackageFile(const ActionRun& run, std::string& target, std::string_view source,
                              std::string_view volume, std::string_view unpack,
                              std::string_view workDirectory, std::string_view replaceInUse,
                              bool deferAll, LocalTarget localTarget = LocalTarget::Replace,
                              const platform::FoundPath* foundTarget = nullptr);

// CopyPackageFile of a plain drive copy over the file at `target` whose first attempt was made
// elsewhere (by a copy worker) and failed with the message `failed`: it goes on from there as from
// a failed attempt of its own (a file in use waits for the next start where `replaceInUse` lets
// it, any other failure is asked about with Retry and Cancel). The system's code of a failure
// without a message of its own is the caller's to leave for the question.
std::uint16_t ReplaceAfterFailedAttempt(const ActionRun& run, std::string& target,
                                        std::string_view source, std::string_view volume,
                                        std::string_view unpack, std::string_view workDirectory,
                                        std::string_view replaceInUse, std::uint16_t failed);

// Whether CopyPackageFile places a file of this UNPACK value by a plain copy that can take a new
// name only (and not by an unpacker, a host transfer or a deferred copy).
bool CopiesToNewNames(const ActionRun& run, std::string_view unpack, bool deferAll);

// Takes the file of a FILE statement with a PACKID out of its pack, which is fetched and unpacked
// into `packDirectory` once per loaded package.
std::uint16_t UnpackPackFile(const ActionRun& run, std::string& target,
                             std::string_view packDirectory, const language::FileStatement& file,
                             std::string_view exitLibrary, bool deferAll);

// Posts the status text and the file names of the file in work (messages 5113 and 320). Message
// 320 names the transfer request's target and source name fields (0 for an empty one) and
// carries copies of both: the target, a NUL, the source.
void PostFileProgress(const ActionRun& run, std::uint32_t statusText, std::string_view source,
                      std::string_view target);

// Sets VKOICURUPS, VKOICURUPD and VKOICURUPDIR for an unpacking; without a packed file removes
// them.
void SetUnpackVariables(std::optional<std::string_view> packedFile, std::string_view target);

// Adds the read-only and hidden attributes asked for (none is removed). 0 or the system's error
// code; a failure other than "file not found" is shown (141) when `run` is given.
std::uint16_t ApplyFileAttributes(const ActionRun* run, std::string_view path, bool readOnly,
                                  bool hidden);

// The first PACKFILE statement whose ID equals `id` (case ignored), or none.
language::PackageStatement* FindPackFile(language::PackageStatementList& statements,
                                         std::string_view id);

}  // namespace installer::engine
