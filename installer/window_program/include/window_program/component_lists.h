// The components of a package as the install and delete dialogs offer them: the component list,
// the selection copied into the component records, the components that REQUIRES adds to an
// install or a delete, the size of a selection and the text of the descriptions window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/types.h"
#include "shared/component_block.h"
#include "shared/message_ids.h"

namespace installer::window_program {

// Messages the component lists use.
using shared::kMessageDependantComponent;
using shared::kMessageNoMemory;
using shared::kMessageRequiredComponent;

// Every function takes the first `count` records of the block (at most the block's 100).

// Appends, in record order, the name of every displayed record that is not selected (so an
// install of further components does not offer the installed ones).
void FillComponentList(platform::win::WindowHandle list, const shared::ComponentBlock& components,
                       std::size_t count);

// Clears every selected flag, then selects the first record named by each selected list item.
void ReadComponentSelection(platform::win::WindowHandle list,
                            const shared::ComponentBlock& components, std::size_t count);

// Adds the components that the selected ones require: a displayed one after asking (184), a
// hidden one silently. 0 when the selection is complete, 1 when the user refused one (the
// selections made so far stay). Without an owner nothing is asked and nothing fails.
int ResolveRequiredComponents(platform::win::WindowHandle owner,
                              const shared::ComponentBlock& components, std::size_t count);

// Adds to a delete the hidden components the deleted ones require and, after asking (216), the
// installed components that require a deleted one. A hidden component that an installed one
// still needs stays, and so does what it requires. 0 when the delete may go on; 1 when the user
// refused (the processing program has then been ended).
int CheckDeleteDependencies(platform::win::WindowHandle owner,
                            const shared::ComponentBlock& components, std::size_t count);

// The bytes of the selected components.
std::int64_t TotalSelectedSize(const shared::ComponentBlock& components, std::size_t count);

// The text of the descriptions window for the items selected in the dialog's component list:
// per component its name, an underline, its description. String 807 when the package describes
// none of its components. 0, or 163 when there is no memory for the text.
std::uint16_t BuildComponentDescriptions(platform::win::WindowHandle dialog,
                                         const shared::ComponentBlock& components,
                                         std::size_t count, std::string& text);

// 1 when every item of the list is selected, else 0 (also for an empty list).
int AllItemsSelected(platform::win::WindowHandle list);

}  // namespace installer::window_program
