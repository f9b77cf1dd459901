// The main window's product list is not built yet: refreshing it does nothing. The definition is
// weak, so the main window's own FillProductList takes its place as soon as it is linked.
#include "window_program/main_window.h"

namespace installer::window_program {

[[gnu::weak]] void FillProductList() {}

}  // namespace installer::window_program
