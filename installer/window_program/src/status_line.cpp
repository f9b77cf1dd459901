/*
 * Builds the text of the status line and paints it in a band along the top edge of the window.
 * StatusLineText picks a text by the current view and, for a selected product, fills the catalog's
 * origin, name and date into a message. PaintStatusLine asks for that text anew at each painting,
 * so a change in the program state appears only when the band is repainted.
 */
#include "window_program/status_line.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "dialog_kit.h"
#include "foundation/paths.h"
#include "language/package_context.h"
#include "shared/message_ids.h"
#include "window/inst_message.h"
#include "window_program/main_window.h"
#include "window_program/program_state.h"

namespace installer::window_program {

namespace {

namespace win = platform::win;
using dialog_kit::LoadText;

constexpr std::size_t kStatusTextLength = 80;
constexpr std::size_t kTextLimit = 256;

// Where the current catalog came from (installer-block source type).
std::string OriginText() {
  using foundation::SourceType;
  switch (static_cast<SourceType>(
      Program().block.record().i16(language::PackageContextLayout::kSourceType))) {
    case SourceType::Jq:
      return LoadText(window::STR_ORIGIN_JQ, kTextLimit);
    case SourceType::Zro:
      return LoadText(window::STR_ORIGIN_ZRO, kTextLimit);
    case SourceType::Drive:
      return LoadText(window::STR_ORIGIN_DRIVE, kTextLimit);
    default:
      // Any source type not listed above gets this text too.
      return LoadText(window::STR_ORIGIN_KRO, kTextLimit);
  }
}

}  // namespace

std::string StatusLineText() {
  const ProgramState& p = Program();
  std::string text;
  switch (p.block.view()) {
    case VIEW_INSTALLED:
      text = LoadText(window::STR_INSTALLED_VIEW, kTextLimit);
      break;
    case VIEW_UPDATED:
      text = LoadText(window::STR_UPDATED_VIEW, kTextLimit);
      break;
    default:
      // A negative index means that no product is selected, so the general catalog text is shown.
      if (p.block.selectedIndex() < 0) {
        text = LoadText(window::STR_CURRENT_CATALOG_VIEW, kTextLimit);
      } else {
        const std::string name = p.catalogNameText.empty()
                                     ? LoadText(window::STR_CURRENT_CATALOG_NAME, kTextLimit)
                                     : p.catalogNameText;
        const std::string origin = OriginText();
        text = window::LoadMessageText(shared::kMessageCatalogStatus,
                                       {origin, name, p.catalogDateText, std::string_view()});
      }
  }
  if (text.size() > kStatusTextLength)
    text.resize(kStatusTextLength);
  return text;
}

void PaintStatusLine(win::Painter& painter, const win::FontMetrics& font) {
  const win::Size size = painter.size();
  // The y axis runs upwards: with a height of 300 and an extent of 16 the band reaches from 277 to
  // 300.
  const win::Rect band{0, size.cy - (font.maxBaselineExtent + 7), size.cx, size.cy};
  // An update area that lies wholly below the band needs no painting here.
  if (painter.updateRect().top <= band.bottom)
    return;
  const win::Color ink = win::SystemColor(win::ColorRole::WindowText);
  painter.fill(band, win::SystemColor(win::ColorRole::ButtonFace));
  painter.line({0, band.top - 1}, {size.cx - 1, band.top - 1}, ink);
  painter.line({0, band.bottom + 2}, {size.cx - 1, band.bottom + 2}, ink);
  const std::string text = StatusLineText();
  // The width is estimated from the average character, so the centring is approximate: 40
  // characters of 8 in a width of 600 start at 300 - 160 = 140. A text wider than the window
  // starts at 0.
  const int width = font.averageCharWidth * static_cast<int>(text.size());
  const int x = std::max(0, size.cx / 2 - width / 2);
  painter.text({x, band.bottom + 5 + font.maxDescender}, text, ink);
}

}  // namespace installer::window_program
