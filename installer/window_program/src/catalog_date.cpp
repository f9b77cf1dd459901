/*
 * Builds the texts that describe the current catalog: its file date and time, in the user's
 * country format, and its name from the package record. FormatCatalogDate looks up the catalog
 * file in the INI directory, formats its last write time and stores both texts in the program
 * state. It must run again after that file is replaced, since nothing here watches the file.
 */
#include "window_program/catalog_date.h"

#include <cstddef>
#include <tuple>

#include "language/package_context.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

constexpr std::size_t kCatalogDateLength = 30;
constexpr char kCatalogFile[] = "VKOICAT.PKG";

}  // namespace

std::string CurrentCatalogPath() {
  return std::string(Program().block.iniDirectory()) + "\\" + kCatalogFile;
}

std::string CatalogDateText(const platform::FileDate& date, const platform::FileTime& time,
                            const shared::CountryFormats& formats) {
  const std::string day = std::to_string(date.day);
  const std::string month = std::to_string(date.month);
  // The year is counted from 1980 and shown without its century: 1995 gives 80 + 15 = 95.
  const std::string year = std::to_string(80 + (date.year - 1980));
  const std::string& sep = formats.dateSeparator;
  std::string text;
  switch (formats.dateOrder) {
    case 0:
      text = month + sep + day + sep + year;
      break;
    case 1:
      text = day + sep + month + sep + year;
      break;
    case 2:
      text = year + sep + month + sep + day;
      break;
    default:
      break;
  }
  std::string minutes;
  std::ignore = shared::TwoDigits(time.minutes, minutes);  // always 1
  text = " ( " + text + " " + std::to_string(time.hours) + formats.timeSeparator + minutes + " )";
  // The limit counts the brackets and blanks too, so long country separators cost the end of the
  // text.
  if (text.size() > kCatalogDateLength)
    text.resize(kCatalogDateLength);
  return text;
}

void FormatCatalogDate() {
  ProgramState& p = Program();
  platform::FileInfo info;
  // A catalog that cannot be queried leaves the date empty, but the name is still set below.
  if (platform::Failed(platform::QueryPathInfo(CurrentCatalogPath(), info))) {
    p.catalogDateText.clear();
  } else {
    shared::CountryFormats formats;
    shared::QueryCountryFormats(formats);
    p.catalogDateText = CatalogDateText(info.lastWriteDate, info.lastWriteTime, formats);
  }
  p.catalogNameText =
      std::string(p.block.record().text(language::PackageContextLayout::kCatalogName));
}

}  // namespace installer::window_program
