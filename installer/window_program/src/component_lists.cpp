#include "window_program/component_lists.h"

#include <algorithm>
#include <new>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "window/inst_message.h"
#include "window/vkoipii_ids.h"
#include "window_program/program_state.h"

using installer::shared::ComponentBlock;
using installer::shared::ComponentRecord;

namespace installer::window_program {
namespace {

namespace win = platform::win;

constexpr std::size_t kItemTextLimit = 61;
constexpr std::size_t kUnderlineLimit = 5;
constexpr std::size_t kNoDescriptionsLimit = 256;

// The block holds 100 records, whatever the count in shared memory says.
std::size_t RecordCount(std::size_t count) {
  return std::min(count, shared::ComponentBlockLayout::kRecordCount);
}

// Calls `visit` for each blank-separated word of a REQUIRES value until it answers false.
template <typename Visit>
void ForEachWord(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos)
      return;
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (!visit(text.substr(at, end - at)))
      return;
    at = end;
  }
}

// The first record whose ID is the word (case counts).
std::optional<std::size_t> RecordWithId(const ComponentBlock& components, std::size_t count,
                                        std::string_view id) {
  for (std::size_t k = 0; k < count; ++k) {
    if (components.component(k).id() == id)
      return k;
  }
  return std::nullopt;
}

bool Selected(const ComponentRecord& r) {
  return r.selected() != 0;
}
bool Displayed(const ComponentRecord& r) {
  return r.display() != 0;
}

bool Requires(const ComponentRecord& dependant, std::string_view id) {
  bool found = false;
  ForEachWord(dependant.requirements(), [&](std::string_view word) {
    found = word == id;
    return !found;
  });
  return found;
}

std::string ItemText(win::WindowHandle list, int index) {
  std::string text = win::ListItemText(list, index).value_or(std::string{});
  if (text.size() > kItemTextLimit - 1)
    text.resize(kItemTextLimit - 1);
  return text;
}

std::string ResourceString(std::uint16_t id, std::size_t limit) {
  std::string text;
  if (Program().resources.loadString(id, text) != platform::res::ResourceError::None)
    text.clear();
  if (text.size() > limit - 1)
    text.resize(limit - 1);
  return text;
}

// One pass of the required components. Answers whether it selected anything; `refused` when
// the user said no to one.
bool RequiredComponentsPass(win::WindowHandle owner, const ComponentBlock& components,
                            std::size_t count, bool& refused) {
  bool changed = false;
  for (std::size_t i = 0; i < count && !refused; ++i) {
    const ComponentRecord needing = components.component(i);
    if (!Selected(needing))
      continue;
    ForEachWord(needing.requirements(), [&](std::string_view word) {
      const auto j = RecordWithId(components, count, word);
      if (!j)
        return true;
      const ComponentRecord needed = components.component(*j);
      if (Selected(needed) || needed.installed() != 0)
        return true;
      if (!Displayed(needed)) {
        needed.setSelected(1);
        changed = true;
        return true;
      }
      if (owner == win::kNoWindow)
        return true;
      if (window::ShowInstMessage(owner, kMessageRequiredComponent, needing.name(), needed.name(),
                                  "", "", window::STYLE_HELP_QUESTION_YES_NO) != window::MBID_YES) {
        refused = true;
        return false;
      }
      needed.setSelected(1);
      changed = true;
      return true;
    });
  }
  return changed;
}

// The state of a delete check: which components stay because an installed component that is
// not deleted needs them. Such a component is never added to the delete again, so the check
// cannot swing between deleting and keeping it.
struct DeleteCheck {
  const ComponentBlock& components;
  std::size_t count;
  std::vector<bool> kept;
};

// Selects the hidden components that the deleted ones require, until nothing changes.
void AddHiddenRequirements(DeleteCheck& check) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < check.count; ++i) {
      const ComponentRecord deleted = check.components.component(i);
      if (!Selected(deleted))
        continue;
      ForEachWord(deleted.requirements(), [&](std::string_view word) {
        const auto j = RecordWithId(check.components, check.count, word);
        if (!j || check.kept[*j])
          return true;
        const ComponentRecord needed = check.components.component(*j);
        if (!Displayed(needed) && !Selected(needed)) {
          needed.setSelected(1);
          changed = true;
        }
        return true;
      });
    }
  }
}

// An installed component that is not deleted and requires record i; none when there is none.
// Only the hidden components that stay are looked at, or only the others.
std::optional<std::size_t> DependantOf(const DeleteCheck& check, std::size_t i, bool kept) {
  const std::string_view id = check.components.component(i).id();
  for (std::size_t j = 0; j < check.count; ++j) {
    const ComponentRecord r = check.components.component(j);
    if (check.kept[j] != kept || Selected(r) || r.installed() == 0 || r.requirements().empty())
      continue;
    if (Requires(r, id))
      return j;
  }
  return std::nullopt;
}

enum class DependantsResult { Settled, Added, Refused };

void EndProcessor() {
  ProgramState& program = Program();
  if (program.block.engineReady() == 0)
    return;
  if (shared::KillChildProcess(program.processors, shared::KillKind::ProcessTree,
                               program.processors.currentEngine) == 0) {
    program.block.setEngineReady(0);
  }
}

// Keeps the deleted components that must stay: a hidden one that an installed component needs,
// and whatever a hidden component that stays needs. Then asks about the installed components
// that need a displayed deleted one, until nothing changes or one is added.
DependantsResult CheckDependants(win::WindowHandle owner, DeleteCheck& check) {
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < check.count; ++i) {
      const ComponentRecord deleted = check.components.component(i);
      if (!Selected(deleted))
        continue;
      const auto j = DependantOf(check, i, false);
      if (DependantOf(check, i, true) || (j && !Displayed(deleted))) {
        deleted.setSelected(0);
        check.kept[i] = true;
        changed = true;
        continue;
      }
      if (!j)
        continue;
      const ComponentRecord dependant = check.components.component(*j);
      if (window::ShowInstMessage(owner, kMessageDependantComponent, deleted.name(),
                                  dependant.name(), "", "",
                                  window::STYLE_HELP_QUESTION_YES_NO) == window::MBID_NO) {
        EndProcessor();
        return DependantsResult::Refused;
      }
      dependant.setSelected(1);
      return DependantsResult::Added;
    }
  }
  return DependantsResult::Settled;
}

// The underline of a component's name in the descriptions text: as wide as the name.
std::string Underline(win::WindowHandle dialog, std::string_view name, std::string_view mark) {
  if (mark.empty())
    return {};
  const int markWidth = win::TextWidthIn(dialog, mark);
  const int nameWidth = win::TextWidthIn(dialog, name);
  // Without a measurable font the name's length stands in for its width.
  const std::size_t times =
      markWidth > 0 ? static_cast<std::size_t>(nameWidth / markWidth) : name.size() / mark.size();
  std::string underline;
  underline.reserve(times * mark.size());
  for (std::size_t n = 0; n < times; ++n)
    underline.append(mark);
  return underline;
}

bool AnyDescription(const ComponentBlock& components, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (!components.component(k).description().empty())
      return true;
  }
  return false;
}

void AppendDescriptions(win::WindowHandle dialog, const ComponentBlock& components,
                        std::size_t count, std::string& text) {
  const std::string mark = ResourceString(window::STR_UNDERLINE, kUnderlineLimit + 1);
  const win::WindowHandle list =
      win::ControlOf(dialog, window::directories_dialog::ID_COMPONENT_LIST);
  // The list holds the displayed records in record order: each item's record lies after the
  // previous item's.
  std::size_t from = 0;
  for (int item = win::NextSelectedItem(list); item != win::kNoItem;
       item = win::NextSelectedItem(list, item)) {
    const std::string name = ItemText(list, item);
    std::size_t k = from;
    while (k < count && components.component(k).name() != name)
      ++k;
    if (k == count) {
      from = count;
      continue;
    }
    from = k + 1;
    const ComponentRecord r = components.component(k);
    if (r.description().empty())
      continue;
    text.append(r.name()).append("\r\n");
    text.append(Underline(dialog, r.name(), mark)).append("\r\n");
    text.append(r.description()).append("\r\n\r\n");
  }
  if (!text.empty())
    text.resize(text.size() - 4);
}

}  // namespace

void FillComponentList(win::WindowHandle list, const ComponentBlock& components,
                       std::size_t count) {
  count = RecordCount(count);
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord r = components.component(k);
    if (!Selected(r) && Displayed(r))
      std::ignore = win::InsertListItem(list, win::kInsertEnd, r.name());  // a lost item is absent
  }
}

void ReadComponentSelection(win::WindowHandle list, const ComponentBlock& components,
                            std::size_t count) {
  count = RecordCount(count);
  for (std::size_t k = 0; k < count; ++k)
    components.component(k).setSelected(0);
  for (int item = win::NextSelectedItem(list); item != win::kNoItem;
       item = win::NextSelectedItem(list, item)) {
    const std::string name = ItemText(list, item);
    for (std::size_t k = 0; k < count; ++k) {
      if (components.component(k).name() == name) {
        components.component(k).setSelected(1);
        break;
      }
    }
  }
}

int ResolveRequiredComponents(win::WindowHandle owner, const ComponentBlock& components,
                              std::size_t count) {
  count = RecordCount(count);
  bool refused = false;
  while (RequiredComponentsPass(owner, components, count, refused) && !refused) {
  }
  return refused ? 1 : 0;
}

int CheckDeleteDependencies(win::WindowHandle owner, const ComponentBlock& components,
                            std::size_t count) {
  DeleteCheck check{components, RecordCount(count), std::vector<bool>(RecordCount(count))};
  for (;;) {
    AddHiddenRequirements(check);
    switch (CheckDependants(owner, check)) {
      case DependantsResult::Settled:
        return 0;
      case DependantsResult::Refused:
        return 1;
      case DependantsResult::Added:
        break;
    }
  }
}

std::int64_t TotalSelectedSize(const ComponentBlock& components, std::size_t count) {
  count = RecordCount(count);
  std::int64_t total = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ComponentRecord r = components.component(k);
    if (Selected(r))
      total += r.sizeBytes();
  }
  return total;
}

std::uint16_t BuildComponentDescriptions(win::WindowHandle dialog, const ComponentBlock& components,
                                         std::size_t count, std::string& text) {
  count = RecordCount(count);
  text.clear();
  try {
    if (!AnyDescription(components, count)) {
      text = ResourceString(window::STR_NO_DESCRIPTIONS, kNoDescriptionsLimit);
      return 0;
    }
    AppendDescriptions(dialog, components, count, text);
  } catch (const std::bad_alloc&) {
    text.clear();
    return kMessageNoMemory;
  }
  return 0;
}

int AllItemsSelected(win::WindowHandle list) {
  const int last = win::ListItemCount(list) - 1;
  int item = win::NextSelectedItem(list);
  if (item != 0)
    return 0;
  for (int next = win::NextSelectedItem(list, item); next != win::kNoItem;
       next = win::NextSelectedItem(list, item)) {
    if (next != item + 1)
      return 0;
    item = next;
  }
  return item == last ? 1 : 0;
}

}  // namespace installer::window_program
