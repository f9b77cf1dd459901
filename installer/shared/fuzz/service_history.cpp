// Arbitrary bytes as the stored values of a service history: decoded, written out again and
// decoded once more, which must give the same history.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/service_history.h"

namespace {

// Drives the service history decoder and encoder with fuzzer input and aborts when a property
// fails, which the fuzzer records as a crash. The input is decoded, its item count bounded, and
// the re-encoded form decoded again for a field-by-field comparison.
void Check(bool condition) {
  if (!condition)
    std::abort();
}

// Levels are compared by position, so a changed order counts as a difference.
bool SameLevels(const installer::shared::ServiceRecord& a,
                const installer::shared::ServiceRecord& b) {
  if (a.levels.size() != b.levels.size())
    return false;
  for (std::size_t n = 0; n < a.levels.size(); ++n) {
    const installer::shared::ServiceLevel& x = a.levels[n];
    const installer::shared::ServiceLevel& y = b.levels[n];
    if (x.level != y.level || x.dateTime != y.dateTime || x.sourceType != y.sourceType)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace installer::shared;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  ServiceHistory history;
  // Arbitrary bytes must still decode with result 0.
  Check(DecodeServiceHistory(bytes, history) == 0);
  std::size_t items = 0;
  for (const ServiceRecord& record : history) {
    Check(ServiceRecordName(record).size() <= ServiceRecordItemLayout::kNameSize);
    // A record accounts for one item of its own plus one for each level.
    items += 1 + record.levels.size();
  }
  // The division rounds down, so a partial item at the end cannot count.
  Check(items <= size / kServiceItemSize);

  const std::string encoded = EncodeServiceHistory(history);
  // Encoding must write exactly the items counted above.
  Check(encoded.size() == items * kServiceItemSize);
  ServiceHistory again;
  Check(DecodeServiceHistory(encoded, again) == 0);
  Check(again.size() == history.size());
  for (std::size_t n = 0; n < history.size(); ++n) {
    const ServiceRecord& a = history[n];
    const ServiceRecord& b = again[n];
    Check(a.backupSaved == b.backupSaved && a.updated == b.updated && a.name == b.name &&
          a.display == b.display && SameLevels(a, b));
  }
  return 0;
}
