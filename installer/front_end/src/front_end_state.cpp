#include "front_end/front_end_state.h"

#include "foundation/fixed_record.h"

namespace installer::front_end {

using OL = shared::CommandLineOptionsLayout;

FrontEndState& FrontEnd() {
  static FrontEndState state;
  return state;
}

bool Unattended() {
  return (foundation::FixedRecord(FrontEnd().options).u16(OL::kFlags) & OL::kFlagNonInteractive) !=
         0;
}

std::string_view ErrorLog() {
  return foundation::FixedRecord(FrontEnd().options).text(OL::kErrorLog);
}

}  // namespace installer::front_end
