/*
 * Finds, loads and calls an entry of an exit library and passes its outcome on to the installation
 * block. CallExitLibrary drives it: it keeps the library of the last call loaded, tries the
 * candidate paths when another is named, picks the calling form from the library and entry names,
 * and looks up the address only when needed. The caller's ExitLibraryState carries the module, the
 * names and one address per form between calls.
 */
#include "shared/exit_library.h"

#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/paths.h"
#include "foundation/variables.h"
#include "language/package_context.h"
#include "platform/path.h"
#include "platform/process.h"
#include "shared/command_line_options.h"

using namespace installer::foundation;

namespace installer::shared {
namespace {

constexpr std::string_view kLibraryExtension = ".DLL";
// The order matters: EntryFormOf turns a name's position plus one into its ExitEntryForm value.
constexpr std::string_view kHookNames[] = {"VKOIHOOK1", "VKOIHOOK2", "VKOIHOOK3"};
constexpr std::size_t kDirectoryFieldCount = 20;

std::string Upper(std::string_view text) {
  std::string out(text);
  UpperCaseNls(out);
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

bool NamesADirectory(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

// The file-name part with its ".DLL" extension, whatever case it was written in.
std::string LibraryFileName(std::string_view library) {
  // "C:\X\myexit.dll" and "myexit" both give "myexit.DLL". Any other extension stays part of the
  // name, so "A.EXT" becomes "A.EXT.DLL".
  std::string name(FileNamePart(library));
  if (name.size() >= kLibraryExtension.size() &&
      SameName(std::string_view(name).substr(name.size() - kLibraryExtension.size()),
               kLibraryExtension)) {
    name.resize(name.size() - kLibraryExtension.size());
  }
  return name + std::string(kLibraryExtension);
}

// The directory must not be empty, as its last character is read; Candidates checks this before
// each call.
std::string Joined(std::string directory, std::string_view name) {
  if (directory.back() != '\\')
    directory += '\\';
  return directory + std::string(name);
}

// Where the library may come from, in the order they are tried.
std::vector<std::string> Candidates(const InstBlock& block, std::string_view library) {
  std::vector<std::string> out;
  const std::string fileName = LibraryFileName(library);
  if (std::string staging; GetVariable("VKOITMPDIR", staging) != 0 && !staging.empty())
    out.push_back(Joined(std::move(staging), fileName));
  // A library given with a path is tried exactly as written, with no extension added; the other
  // candidates use only its file name.
  if (NamesADirectory(library))
    out.emplace_back(library);
  if (const std::string_view options = CommandLineOptions(block).programDirectory();
      !options.empty()) {
    out.push_back(Joined(std::string(options), fileName));
  }
  if (std::string own; !Failed(platform::ProgramDirectory(own)) && !own.empty())
    out.push_back(Joined(std::move(own), fileName));
  return out;
}

// The old library goes first, so after a failed load the state is empty. The names are recorded by
// CallExitLibrary, once the entry is found too.
bool Load(ExitLibraryState& state, const InstBlock& block, std::string_view library) {
  ReleaseExitLibrary(state);
  for (const std::string& candidate : Candidates(block, library)) {
    if (!Failed(state.module.load(candidate)))
      return true;
  }
  return false;
}

// The FILE, WORK and AUX1 to AUX18 directory fields, in that order, at this process's mapping.
std::array<char*, kDirectoryFieldCount> DirectoryFields(const InstBlock& block) {
  using language::PackageContext;
  using CL = language::PackageContextLayout;
  // The pointers lead into the block's own bytes, not to copies, so what a hook writes through
  // them changes the block.
  std::byte* base = block.record().bytes().data();
  const auto at = [base](foundation::TextField field) {
    return reinterpret_cast<char*>(base + field.offset);
  };
  // FILE and WORK take slots 0 and 1, so AUX n goes to slot n + 1: AUX1 to 2, AUX18 to 19.
  std::array<char*, kDirectoryFieldCount> fields{at(CL::kFileDirectory), at(CL::kWorkDirectory)};
  for (int n = 1; n <= language::kAuxDirectoryCount; ++n)
    fields[static_cast<std::size_t>(n) + 1] = at(PackageContext::AuxDirectory(n));
  return fields;
}

// The forms report differently. Hook1 and Hook3 return 0 here, Hook2's code is returned without
// being stored in the block, and a general exit's code is both returned and, unless 0, stored.
std::uint16_t CallEntry(const InstBlock& block, ExitEntryForm form, void* address,
                        std::string_view argument) {
  switch (form) {
    case ExitEntryForm::Hook1: {
      const std::array<char*, kDirectoryFieldCount> d = DirectoryFields(block);
      // A hook of this form reports through the block.
      std::ignore = reinterpret_cast<HookEntry1*>(address)(
          argument.empty() ? 0 : 1, kHookFieldLength, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
          d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15], d[16], d[17], d[18], d[19]);
      return 0;
    }
    case ExitEntryForm::Hook2:
      return reinterpret_cast<HookEntry2*>(address)();
    case ExitEntryForm::Hook3: {
      std::int32_t value = 0;
      const std::uint16_t rc = reinterpret_cast<HookEntry3*>(address)(block.resultCode(), &value);
      // The value is stored even when the hook leaves it at 0, so an earlier result does not
      // linger.
      block.setHook3Result(value);
      if (rc != 0)
        block.setResultCode(rc);
      return 0;
    }
    case ExitEntryForm::General:
      break;
  }
  // The entry expects a zero-terminated text, which a string_view does not promise.
  const std::string text(argument);
  const std::uint16_t rc = reinterpret_cast<ExitEntry*>(address)(text.c_str());
  if (rc != 0)
    block.setResultCode(rc);
  return rc;
}

}  // namespace

// Hook forms apply only when the library is written like the block's hook library path, case
// aside. The same file named another way is called as a general exit.
ExitEntryForm EntryFormOf(const InstBlock& block, std::string_view library,
                          std::string_view entry) {
  if (!SameName(library, block.hookLibraryPath()))
    return ExitEntryForm::General;
  for (std::size_t n = 0; n < std::size(kHookNames); ++n) {
    if (SameName(entry, kHookNames[n]))
      return static_cast<ExitEntryForm>(n + 1);
  }
  return ExitEntryForm::General;
}

std::uint16_t CallExitLibrary(ExitLibraryState& state, const InstBlock& block,
                              std::string_view library, std::string_view entry,
                              std::string_view argument) {
  const bool sameLibrary = state.module.isLoaded() && SameName(library, state.loadedLibrary);
  if (!sameLibrary && !Load(state, block, library))
    return kExitLibraryNotFound;
  const ExitEntryForm form = EntryFormOf(block, library, entry);
  // The slot is taken after loading, because Load clears all addresses. Each form has its own, as
  // the addresses are cast to different function types.
  void*& address = state.entries[static_cast<std::size_t>(form)];
  if (!sameLibrary || entry != state.loadedEntry || address == nullptr) {
    // Forgetting the name before the lookup keeps a failed one from passing for a found entry in
    // the next call.
    state.loadedEntry.clear();
    if (Failed(state.module.entry(entry, address)) || address == nullptr) {
      address = nullptr;
      return kExitEntryNotFound;
    }
  }
  state.loadedEntry = entry;
  state.loadedLibrary = library;

  // The exit runs in this process and may change its current directories, so they are saved and
  // put back around the call.
  const std::string directories = platform::SerializeCurrentDirectories();
  const std::uint16_t rc = CallEntry(block, form, address, argument);
  platform::RestoreCurrentDirectories(directories);
  return rc;
}

// The addresses point into the unloaded module, so they must be cleared with it.
void ReleaseExitLibrary(ExitLibraryState& state) {
  state.module.unload();
  state.loadedLibrary.clear();
  state.loadedEntry.clear();
  state.entries = {};
}

}  // namespace installer::shared
