/*
 * Keeps the stack of pages that the front end can go back to, and places windows on the screen. A
 * page that gives way to the next one is pushed by its own code, which also hides it; PopPage
 * takes the last one off the stack and shows it again. The page on view is therefore normally not
 * on the stack. With an empty stack PopPage enables the Start menu item instead, and DestroyPages
 * drops the whole way back. The stack lives in the shared front end state.
 */
#include <algorithm>

#include "front_end/front_end_state.h"
#include "front_end/front_end_windows.h"
#include "platform/win/menu_template.h"
#include "platform/win/window.h"

namespace installer::front_end {

namespace {

namespace win = platform::win;

void EnableStartItem() {
  win::WindowMayBeGone(
      win::SetMenuItemAttributes(FrontEnd().frame, CMD_START, win::menu_attribute::kDisabled, 0));
}

}  // namespace

void PushPage(win::WindowHandle page) {
  FrontEndState& state = FrontEnd();
  // The sequence never stacks more than a few pages; a push beyond the stack is refused rather
  // than written past it.
  if (state.pageCount < state.pages.size())
    state.pages[state.pageCount++] = page;
}

void PopPage() {
  FrontEndState& state = FrontEnd();
  if (state.pageCount == 0) {
    EnableStartItem();
    return;
  }
  const win::WindowHandle page = state.pages[--state.pageCount];
  win::WindowMayBeGone(win::SetVisible(page, true));
  win::WindowMayBeGone(win::BringToFront(page));
}

void DestroyPages() {
  FrontEndState& state = FrontEnd();
  // The count goes down before the window is destroyed, so code that runs during the destruction
  // no longer finds that page on the stack.
  while (state.pageCount > 0)
    win::WindowMayBeGone(win::DestroyWindowTree(state.pages[--state.pageCount]));
}

win::Rect ClampToScreen(win::Rect rect) {
  const int screenWidth = win::QueryScreenMetric(win::ScreenMetric::ScreenWidth);
  const int screenHeight = win::QueryScreenMetric(win::ScreenMetric::ScreenHeight);
  if (rect.right > screenWidth) {
    // The width must be taken before an edge moves, as it follows from both. On a screen 800 wide,
    // left 700 and right 900 become 600 and 800.
    const int width = rect.width();
    rect.left = screenWidth - width;
    rect.right = screenWidth;
  }
  if (rect.top > screenHeight) {
    const int height = rect.height();
    rect.bottom = screenHeight - height;
    rect.top = screenHeight;
  }
  return rect;
}

void CenterWindowShow(win::WindowHandle window) {
  const win::WindowHandle owner = win::OwnerOf(window);
  win::Rect area{0, 0, win::QueryScreenMetric(win::ScreenMetric::ScreenWidth),
                 win::QueryScreenMetric(win::ScreenMetric::ScreenHeight)};
  if (owner != win::kNoWindow && owner != win::kDesktopWindow) {
    area = win::WindowRect(win::TopLevelOf(owner));
    // Over the front end's own frame the title bar, menu bar and border are taken off the top, so
    // the window is centred in the space below them.
    if (win::TopLevelOf(owner) == FrontEnd().frame) {
      area.top -= win::QueryScreenMetric(win::ScreenMetric::TitleBarHeight) +
                  win::QueryScreenMetric(win::ScreenMetric::MenuBarHeight) +
                  win::QueryScreenMetric(win::ScreenMetric::SizeBorderWidth);
    }
  }
  const win::Rect r = win::WindowRect(window);
  int x = area.left + (area.width() - r.width()) / 2;
  int y = area.bottom + (area.height() - r.height()) / 2;
  // The outer max wins: a window 900 wide on a screen of 800 would get -100 and is placed at 0.
  x = std::max(0, std::min(x, win::QueryScreenMetric(win::ScreenMetric::ScreenWidth) - r.width()));
  y = std::max(0,
               std::min(y, win::QueryScreenMetric(win::ScreenMetric::ScreenHeight) - r.height()));
  win::WindowMayBeGone(win::PlaceWindow(window, {x, y, x + r.width(), y + r.height()}));
  // Shown only after it has been placed, so it does not appear at its old position first.
  win::WindowMayBeGone(win::SetVisible(window, true));
  win::WindowMayBeGone(win::BringToFront(window));
}

}  // namespace installer::front_end
