/*
 * Turns the service history into marks of installed components, and changes that history for an
 * action: it is read whole, a record is added or removed, and the whole is written back. The
 * overload that takes only the block opens the profile around the one that works on an open
 * profile.
 */
#include "engine/service_history.h"

#include <tuple>

#include "language/condition.h"
#include "platform/ini_profile.h"
#include "shared/ini_names.h"
#include "shared/service_history.h"

using namespace installer::language;
using namespace installer::shared;

namespace installer::engine {

std::uint16_t ReadInstalledComponentMarks(const InstBlock& block,
                                          std::vector<InstalledComponentMark>& marks) {
  // Emptied before the read, so a failed read leaves no marks from an earlier call; whatever code
  // the read fails with, the result here is 1.
  marks.clear();
  ServiceHistory history;
  if (ReadServiceHistory(block, history) != 0)
    return 1;
  for (const ServiceRecord& record : history) {
    marks.push_back({std::string(ServiceRecordName(record)),
                     static_cast<std::int16_t>(record.backupSaved),
                     static_cast<std::int16_t>(record.updated)});
  }
  return 0;
}

std::uint16_t UpdateServiceHistory(const InstBlock& block, const ComponentBlock& components,
                                   std::uint16_t mode) {
  platform::IniProfile ini;
  if (platform::Failed(ini.open(block.iniPath())))
    return 0;  // as a value that cannot be written: not detected
  const std::uint16_t result = UpdateServiceHistory(ini, block, components, mode);
  std::ignore = ini.close();  // a failed write is not reported, as above
  return result;
}

std::uint16_t UpdateServiceHistory(platform::IniProfile& ini, const InstBlock& block,
                                   const ComponentBlock& components, std::uint16_t mode) {
  ServiceHistory history;
  // A history that cannot be read ends the call before the write below, which would otherwise
  // replace it with an incomplete one.
  if (const std::uint16_t read = ReadServiceHistory(block, history); read != 0)
    return read;
  // Any mode other than install and update takes the removing branch, which is handed the mode as
  // well.
  if (mode == kActionInstall || mode == kActionUpdate) {
    if (const std::uint16_t added = AddServiceRecord(history, block, components, mode); added != 0)
      return added;
  } else {
    std::ignore = RemoveServiceRecord(history, block, components, mode);  // always 0
  }
  std::ignore = WriteServiceHistory(ini, ProductIniApp(block), history);  // always 0
  return 0;
}

}  // namespace installer::engine
