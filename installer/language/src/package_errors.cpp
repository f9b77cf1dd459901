/*
 * Keeps a bounded list of package errors beside a total that goes on counting once the list is
 * full, with each text cut to a limit before it is stored.
 */
#include "language/package_errors.h"

#include "foundation/fixed_record.h"

using namespace installer::foundation;

namespace installer::language {
namespace {

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, CutAtCharacter(text, kPackageErrorTextLimit)));
}

}  // namespace

void RecordPackageError(PackageErrorList& list, PackageMessage message, std::uint32_t line,
                        std::string_view insert1, std::string_view insert2,
                        std::string_view fileName) {
  ++list.count;
  if (list.entries.size() >= kKeptPackageErrors)
    return;
  list.entries.push_back(
      PackageError{static_cast<int>(message), line, Cut(insert1), Cut(insert2), Cut(fileName)});
}

void AppendPackageErrors(PackageErrorList& to, const PackageErrorList& from) {
  for (const PackageError& e : from.entries) {
    if (to.entries.size() >= kKeptPackageErrors)
      break;
    to.entries.push_back(e);
  }
  // Adds the whole total, not the number copied, so errors that either list had no room for still
  // count.
  to.count += from.count;
}

}  // namespace installer::language
