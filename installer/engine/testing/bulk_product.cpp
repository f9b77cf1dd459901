/*
 * Plans a product of many files from a few numbers, writes those files to a host directory,
 * describes them in package text and fills the installer block for the install. PlanBulkProduct
 * fixes names and sizes; the text, the writing and the checking all work from that list. A file's
 * content depends on its position in the list, so WriteBulkFiles and FirstDifferentBulkFile must
 * be given the same files in the same order. SelectBulkProduct and PrepareBulkInstall take no plan
 * and store fixed paths, the first before the second.
 */
#include "bulk_product.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "language/package_context.h"

using namespace installer::shared;
using PL = installer::language::PackageContextLayout;
using CEL = installer::shared::CatalogEntryLayout;

namespace installer::engine::testing {
namespace {

constexpr std::string_view kBulkPackageName = "BIG.PKG";
constexpr std::string_view kWorkPackagePath = "C:\\TRV\\SYSTEM\\$VKOINST\\BIG.PKG";
constexpr std::int16_t kDriveSource = 4;

// Size weights: a power of two from 1 to 4096 chosen evenly, then a value within that octave,
// so small files are many and large ones few, as in a real product.
constexpr unsigned kWeightOctaves = 13;

// A content pool larger than any planned file: each file reads it from its own starting point,
// so no two files hold the same bytes and a file put in another's place is noticed.
constexpr std::size_t kPoolSize = std::size_t{1} << 20;
constexpr std::size_t kPoolStride = 4099;  // odd, so starting points differ for 2^20 files

// The state moves on by a fixed step at each call and the result is mixed from it, so one seed
// gives one sequence. The seeds used here are constants, which makes sizes and contents repeat
// from run to run.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const std::string& ContentPool() {
  static const std::string pool = [] {
    std::string bytes(kPoolSize, '\0');
    std::uint64_t state = 0x5EED;
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t v = SplitMix(state);
      // Shifts put the low byte first, so the pool is the same whatever the host's byte order. The
      // pool size is a multiple of 8, so the last group of eight ends exactly at its end.
      for (std::size_t k = 0; k < 8; ++k)
        bytes[i + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    return bytes;
  }();
  return pool;
}

// Calls `take` with the pieces of file `index`'s content, in order.
template <typename Take>
void ForEachContentPiece(std::size_t index, std::uint64_t size, Take take) {
  const std::string& pool = ContentPool();
  std::size_t start = (index * kPoolStride) % kPoolSize;
  while (size > 0) {
    // A piece stops at the end of the pool and the next one begins at its start. Index 255 starts
    // at 1045245, so 5000 bytes come as 3331 and then 1669. An empty file gives no piece at all.
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kPoolSize - start));
    take(std::string_view(pool).substr(start, piece));
    size -= piece;
    start = 0;
  }
}

// Pads with zeros but never cuts: 7 at width 4 becomes F0007, while 12345 becomes F12345, so names
// stay distinct beyond 9999 files.
std::string Numbered(char letter, std::size_t number, int width) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(width))
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return letter + digits;
}

// floor(total * part / whole) without overflow while whole * whole fits 64 bits.
std::uint64_t Share(std::uint64_t total, std::uint64_t part, std::uint64_t whole) {
  // The remainder is below whole, which keeps the second product small: Share(10, 3, 4) is 2 * 3 +
  // 2 * 3 / 4 = 7. It needs part no larger than whole, and whole above zero.
  return (total / whole) * part + (total % whole) * part / whole;
}

}  // namespace

// A shape without files gives an empty plan: the loop that divides by the sum of the weights does
// not run then, and no bytes are placed.
std::vector<BulkFile> PlanBulkProduct(const BulkProductShape& shape) {
  if (shape.filesPerDirectory == 0)
    throw std::invalid_argument("a directory must hold at least one file");
  std::vector<std::uint64_t> weights(shape.fileCount);
  std::uint64_t state = 0xB01D;
  std::uint64_t whole = 0;
  for (std::uint64_t& w : weights) {
    const std::uint64_t draw = SplitMix(state);
    // The remainder picks the octave and the upper half of the draw the place within it: remainder
    // 3 gives octave 8 and a weight from 8 to 15.
    const std::uint64_t octave = std::uint64_t{1} << (draw % kWeightOctaves);
    w = octave + (draw >> 32) % octave;
    whole += w;
  }
  // Below this limit the product in Share fits 64 bits. A weight is at most 8191, so up to 524288
  // files pass whatever the draws.
  if (whole >= (std::uint64_t{1} << 32))
    throw std::invalid_argument("too many files to share the bytes out exactly");

  // Each file takes the share of its running weight, so the sizes add up exactly.
  std::vector<BulkFile> files(shape.fileCount);
  std::uint64_t running = 0;
  std::uint64_t placed = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    running += weights[i];
    // Rounding the running end instead of each size loses nothing: 10 bytes over weights 1, 2 and
    // 1 end at 2, 7 and 10, giving sizes 2, 5 and 3. The last running weight equals whole, so the
    // last end is the total.
    const std::uint64_t end = Share(shape.totalBytes, running, whole);
    BulkFile& f = files[i];
    f.name = Numbered('F', i + 1, 4);
    f.relativePath = Numbered('D', i / shape.filesPerDirectory + 1, 2) + "\\" + f.name + ".DAT";
    f.size = end - placed;
    placed = end;
  }
  return files;
}

std::string BulkPackageText(std::span<const BulkFile> files, std::string_view condition) {
  const std::string_view hostDirectory = kBulkSourceDirectory.substr(2);  // without the drive
  std::string text;
  text.reserve(files.size() * 80);
  for (const BulkFile& f : files) {
    text += "FILE NAME='" + f.name + "', HOST='" + std::string(hostDirectory) + "\\" +
            f.relativePath + "', PWS='" + f.relativePath + "', SIZE=" + std::to_string(f.size);
    if (!condition.empty())
      text += ", WHEN='" + std::string(condition) + "'";
    text += "\r\n";
  }
  return text;
}

std::filesystem::path BulkHostPath(const std::filesystem::path& root, std::string_view relative) {
  std::string host(relative);
  // On a host that separates levels with a slash, a backslash would become part of the file name.
  std::replace(host.begin(), host.end(), '\\', '/');
  return root / host;
}

void WriteBulkFiles(const std::filesystem::path& root, std::span<const BulkFile> files) {
  std::set<std::filesystem::path> made;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path path = BulkHostPath(root, files[i].relativePath);
    if (made.insert(path.parent_path()).second)
      std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ForEachContentPiece(i, files[i].size, [&](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    // Closing flushes the last buffered bytes, so the check after it catches a late write error as
    // well as a failed open.
    out.close();
    if (!out)
      throw std::runtime_error("cannot write " + path.string());
  }
}

std::string FirstDifferentBulkFile(const std::filesystem::path& root,
                                   std::span<const BulkFile> files) {
  std::string got;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path path = BulkHostPath(root, files[i].relativePath);
    std::error_code ec;
    // The size is compared first because the read below takes just the planned bytes and would
    // miss anything appended. A missing file sets ec and counts as different.
    if (std::filesystem::file_size(path, ec) != files[i].size || ec)
      return files[i].relativePath;
    std::ifstream in(path, std::ios::binary);
    got.resize(static_cast<std::size_t>(files[i].size));
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    if (!in)
      return files[i].relativePath;
    std::string_view rest(got);
    bool same = true;
    // The pieces add up to the length of got, so remove_prefix never runs past the end. After a
    // mismatch the walk goes on, but same stays false.
    ForEachContentPiece(i, files[i].size, [&](std::string_view piece) {
      same = same && rest.substr(0, piece.size()) == piece;
      rest.remove_prefix(piece.size());
    });
    if (!same)
      return files[i].relativePath;
  }
  return {};
}

void SelectBulkProduct(const InstBlock& block) {
  (void)block.setIniDirectory("C:\\TRV\\SYSTEM");
  (void)block.setIniPath("C:\\TRV\\SYSTEM\\VKOIS.INI");
  block.record().setU16(PL::kSourceType, kDriveSource);

  const foundation::FixedRecord entry = block.catalogEntry(0).record();
  entry.setText(CEL::kName, "Bulk");
  entry.setText(CEL::kNumber, "1");
  entry.setText(CEL::kFeature, "0000");
  entry.setText(CEL::kVersion, "010000");
  entry.setText(CEL::kPackageFile, kBulkPackageName);
  block.setLastCatalogIndex(0);
  block.setSelectedIndex(0);
  block.record().setText(PL::kPackageFileName, kBulkPackagePath);
  block.record().setText(PL::kHostSession, kBulkSessionDrive);

  // The drive goes into the request as its session, so the source name is the package path without
  // it, \PKG\BIG.PKG.
  const TransferRequest request = block.transferRequest();
  (void)request.setLocalPath(kWorkPackagePath);
  (void)request.setLocalName(kBulkPackageName);
  (void)request.setSession(kBulkSessionDrive);
  request.setSourceType(kDriveSource);
  (void)request.setSourceName(kBulkPackagePath.substr(2));
}

// Leaves the catalog entry, the source type and the package name alone, so these must still stand
// from SelectBulkProduct.
void PrepareBulkInstall(const InstBlock& block) {
  block.record().setText(PL::kFileDirectory, kBulkFileDirectory);
  block.record().setText(PL::kHostSession, kBulkSessionDrive);
  block.record().setI32(PL::kOverwrite, 1);
}

}  // namespace installer::engine::testing
