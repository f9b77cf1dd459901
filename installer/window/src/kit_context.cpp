/*
 * Gives all callers one shared, changeable context, constructed on first use.
 */
#include "window/kit_context.h"

namespace installer::window {

KitContext& WindowKit() {
  static KitContext context;
  return context;
}

}  // namespace installer::window
