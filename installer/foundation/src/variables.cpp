#include "foundation/variables.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/dbcs.h"
#include "foundation/product_prefix.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "platform/mutex_semaphore.h"
#include "platform/process.h"
#include "platform/shared_memory.h"

namespace installer::foundation {
namespace {

using platform::Error;

constexpr std::size_t npos = std::string_view::npos;

// Names compare after upper-casing the letters a to z; double-byte characters stay as they are.
// A name without a small letter (as the engine's are) is its own upper-case form.
void UpperCaseName(std::span<char> name) {
  const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
  if (std::none_of(name.begin(), name.end(), small))
    return;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (IsDbcsLeadByte(byte) && i + 1 < name.size()) {
      ++i;
    } else if (small(name[i])) {
      name[i] = static_cast<char>(byte - 'a' + 'A');
    }
  }
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  UpperCaseName(upper);
  return upper;
}

bool AcceptableName(std::string_view name) {
  return !name.empty() &&
         std::none_of(name.begin(), name.end(), [](char c) { return c == '=' || c == '\0'; });
}

std::string LockName() {
  return "\\SEM32\\VARS" + GetProductPrefix() + ".LCK";
}

// A variable to set (or remove) in a batch, with where its name's entry stands in the store.
struct PendingSetting {
  std::string_view upper;
  std::optional<std::string_view> value;
  std::size_t entry = npos;
  std::size_t oldLength = 0;  // the entry's bytes with its 0 byte; 0 when the name has none
  bool unterminated = false;  // the entry runs to the store's end: the store is damaged
  bool applied = false;

  // "NAME=value" and its 0 byte; a removal stores nothing.
  std::size_t newLength() const { return value ? upper.size() + value->size() + 2 : 0; }
  bool sameLengthReplace() const {
    return value && entry != npos && !unterminated && newLength() == oldLength;
  }
};

// What a batch works in, kept from call to call so that setting a variable allocates nothing.
struct SettingScratch {
  std::string names;  // the batch's names, upper-cased, one after the other
  std::vector<PendingSetting> pending;
  std::vector<const PendingSetting*> replaced;
  std::string front;  // the store's front part as the batch leaves it
};
// A batch with a huge value does not keep its memory for the rest of the process.
constexpr std::size_t kKeptScratch = 64 * 1024;

// The store as this process holds it, with the named mutex that guards it across programs:
// opened (or created) on first use and kept, so that a variable costs no mapping and no lock
// object of its own. A process that switches machines (only tests do) lets the old ones go.
struct HeldStore {
  std::mutex threads;  // the threads of this process
  std::string machine;
  platform::SharedMemory block;
  platform::MutexSemaphore lock;
  SettingScratch scratch;  // guarded by `threads`
};

HeldStore& Held() {
  static auto* held = new HeldStore;  // outlives every static that may still set a variable
  return *held;
}

std::string_view CurrentMachineRoot() {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  return machine != nullptr ? std::string_view(machine->root.native()) : std::string_view();
}

bool OpenStore(HeldStore& held, bool create) {
  if (!Failed(held.block.open(VariableStoreName())) && held.block.size() >= 2)
    return true;
  if (!create)
    return false;
  // A new block is all zero: already the empty store of two 0 bytes.
  const Error e = held.block.create(VariableStoreName(), kVariableStoreSize);
  if (e == Error::AlreadyExists)  // another program was quicker
    return !Failed(held.block.open(VariableStoreName())) && held.block.size() >= 2;
  return !Failed(e);
}

// Runs `use` over the store's bytes while this thread holds the store's lock. False, without
// calling it, when the store does not exist (and `create` is false) or cannot be had.
template <typename Use>
bool WithStore(bool create, Use use) {
  HeldStore& held = Held();
  std::lock_guard threads(held.threads);
  const std::string_view machine = CurrentMachineRoot();
  if (machine != held.machine) {
    BestEffort(held.block.release());
    held.lock.close();
    held.machine = machine;
  }
  if (!held.block.isOpen() && !OpenStore(held, create))
    return false;
  if (!held.lock.isOpen() && Failed(held.lock.open(LockName())))
    return false;
  platform::MutexOwner owner(held.lock);
  if (!owner.owned())
    return false;
  use(std::span<std::byte>(held.block.data(), std::min(held.block.size(), kVariableStoreSize)));
  return true;
}

std::string_view Value(std::span<const std::byte> store, std::size_t entry,
                       std::size_t nameLength) {
  const char* text = reinterpret_cast<const char*>(store.data());
  const std::size_t start = entry + nameLength + 1;
  const void* nul = std::memchr(text + start, 0, store.size() - start);
  const std::size_t end = nul ? static_cast<const char*>(nul) - text : store.size();
  return {text + start, end - start};
}

int Deliver(std::string_view value, int found, std::span<char> buffer, std::size_t& length) {
  if (buffer.empty()) {
    length = 0;
    return found;
  }
  if (value.size() + 1 <= buffer.size()) {
    std::memcpy(buffer.data(), value.data(), value.size());
    buffer[value.size()] = '\0';
    length = value.size() + 1;
  } else {
    std::memcpy(buffer.data(), value.data(), buffer.size() - 1);
    buffer[buffer.size() - 1] = '\0';
    length = buffer.size();
  }
  return found;
}

// Looks the upper-case name up; 1 store, 2 environment, 0 not found.
int Lookup(const std::string& upper, std::string& value) {
  bool found = false;
  WithStore(/*create=*/false, [&](std::span<std::byte> store) {
    const std::size_t entry = FindVariable(upper, store);
    if (entry != npos) {
      value = Value(store, entry, upper.size());
      found = true;
    }
  });
  if (found)
    return 1;
  if (std::optional<std::string> env = platform::EnvironmentValue(upper)) {
    value = std::move(*env);
    return 2;
  }
  return 0;
}

// Copies a piece of text up to the next "%" (or the end), stepping over double-byte characters.
std::size_t PieceEnd(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && text[i] != '%') {
    // No lead byte of a double-byte character is an ASCII one.
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool pair = byte >= 0x80 && IsDbcsLeadByte(byte) && i + 1 < text.size();
    i += pair ? 2 : 1;
  }
  return i;
}

bool Acceptable(const VariableSetting& setting) {
  return AcceptableName(setting.name) && !(setting.value && setting.value->find('\0') != npos);
}

// The offset of the 0 byte that ends the entries, walking from the entry at `at`; the store's
// size when the entries run to its end (a damaged store, with no room for anything).
std::size_t EntriesEndFrom(std::span<const std::byte> store, std::size_t at) {
  while (at < store.size() && store[at] != std::byte{0}) {
    const void* nul = std::memchr(store.data() + at, 0, store.size() - at);
    if (nul == nullptr)
      return store.size();
    at = static_cast<std::size_t>(static_cast<const std::byte*>(nul) - store.data()) + 1;
  }
  return at;
}

std::size_t UsedSize(std::size_t entriesEnd) {
  return std::max<std::size_t>(entriesEnd + 1, 2);
}

// One walk from the front finds the first entry of each name (as FindVariable would), ending
// as soon as every name is found. The entries' end when the walk reached it, else `walked` is
// where it stopped.
std::optional<std::size_t> FindEntries(std::span<const std::byte> store,
                                       std::span<PendingSetting> run, std::size_t& walked) {
  const char* text = reinterpret_cast<const char*>(store.data());
  std::size_t missing = run.size();
  std::size_t at = 0;
  while (at < store.size() && text[at] != '\0') {
    const std::size_t room = store.size() - at;
    const void* nul = std::memchr(text + at, 0, room);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) + 1 - at
                       : room;
    for (PendingSetting& setting : run) {
      const std::size_t nameLength = setting.upper.size();
      if (setting.entry == npos && room > nameLength && text[at + nameLength] == '=' &&
          std::memcmp(text + at, setting.upper.data(), nameLength) == 0) {
        setting.entry = at;
        setting.oldLength = length;
        setting.unterminated = nul == nullptr;
        --missing;
      }
    }
    if (nul == nullptr)
      return store.size();
    at += length;
    if (missing == 0) {
      walked = at;
      return std::nullopt;
    }
  }
  return at;
}

// Whether the change fits the store as it would made on its own, moving `entriesEnd` with it. A
// value set again at its old length fits whatever the store holds; the others need the store's
// end, and a damaged store takes none of them.
bool Fits(const PendingSetting& setting, std::size_t storeSize, std::size_t& entriesEnd) {
  if (setting.unterminated)
    return false;
  if (setting.sameLengthReplace())
    return true;
  const std::size_t used = UsedSize(entriesEnd);
  if (used > storeSize || used - setting.oldLength + setting.newLength() > storeSize)
    return false;
  entriesEnd = entriesEnd - setting.oldLength + setting.newLength();
  return true;
}

// Rewrites the store's front part as the applied changes, made one by one, leave it: the new
// entries first (the last set first), then the entries that stood before the last replaced or
// removed one, in their order; the entries after that move once, when the lengths changed.
void Rearrange(std::span<std::byte> store, std::span<const PendingSetting> run,
               std::size_t oldEntriesEnd, std::size_t newEntriesEnd, SettingScratch& scratch) {
  std::string& front = scratch.front;
  front.clear();
  for (auto setting = run.rbegin(); setting != run.rend(); ++setting) {
    if (setting->applied && setting->value)
      front.append(setting->upper).append(1, '=').append(*setting->value).push_back('\0');
  }
  std::vector<const PendingSetting*>& replaced = scratch.replaced;
  replaced.clear();
  for (const PendingSetting& setting : run) {
    if (setting.applied && setting.entry != npos)
      replaced.push_back(&setting);
  }
  std::sort(replaced.begin(), replaced.end(),
            [](const PendingSetting* a, const PendingSetting* b) { return a->entry < b->entry; });
  const char* text = reinterpret_cast<const char*>(store.data());
  std::size_t kept = 0;  // the end of the old front part
  for (const PendingSetting* setting : replaced) {
    front.append(text + kept, setting->entry - kept);
    kept = setting->entry + setting->oldLength;
  }
  if (front.size() != kept) {
    // Only a change of length moves the rest, and that change learnt where the entries end.
    std::memmove(store.data() + front.size(), store.data() + kept, oldEntriesEnd + 1 - kept);
  }
  std::memcpy(store.data(), front.data(), front.size());
  if (newEntriesEnd == 0)
    store[1] = std::byte{0};  // the empty store
  if (front.capacity() > kKeptScratch)
    std::string().swap(front);
}

// Makes the changes of settings with distinct names as setting them one by one would, walking
// the store once and moving its entries once; the number done.
int ApplyRun(std::span<std::byte> store, std::span<PendingSetting> run, SettingScratch& scratch) {
  std::size_t walked = 0;
  std::optional<std::size_t> found = FindEntries(store, run, walked);
  const bool needsEnd = !std::all_of(run.begin(), run.end(), [](const PendingSetting& setting) {
    return setting.sameLengthReplace() || setting.unterminated;
  });
  if (!found && needsEnd)
    found = EntriesEndFrom(store, walked);
  std::size_t entriesEnd = found.value_or(npos);  // unknown only when no change needs it
  const std::size_t oldEntriesEnd = entriesEnd;
  int done = 0;
  for (PendingSetting& setting : run) {
    setting.applied = Fits(setting, store.size(), entriesEnd);
    done += setting.applied ? 1 : 0;
  }
  Rearrange(store, run, oldEntriesEnd, entriesEnd, scratch);
  return done;
}

// The acceptable settings with their names upper-cased.
void Prepare(std::span<const VariableSetting> settings, SettingScratch& scratch) {
  std::size_t namesLength = 0;
  for (const VariableSetting& setting : settings)
    namesLength += setting.name.size();
  scratch.names.clear();
  scratch.names.reserve(namesLength);  // the names below stay where they are
  scratch.pending.clear();
  for (const VariableSetting& setting : settings) {
    if (!Acceptable(setting))
      continue;
    const std::size_t start = scratch.names.size();
    scratch.names.append(setting.name);
    const std::span<char> upper(scratch.names.data() + start, setting.name.size());
    UpperCaseName(upper);
    scratch.pending.push_back(
        {.upper = std::string_view(upper.data(), upper.size()), .value = setting.value});
  }
}

// How many settings from the front name no variable twice: a name met again sees the store as
// the earlier change left it, so it starts the next run.
std::size_t DistinctRunLength(std::span<const PendingSetting> pending) {
  for (std::size_t i = 1; i < pending.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (pending[j].upper == pending[i].upper)
        return i;
    }
  }
  return pending.size();
}

}  // namespace

std::string VariableStoreName() {
  return "\\SHAREMEM\\VARS" + GetProductPrefix();
}

std::size_t VariableStoreUsedSize(std::span<const std::byte> store) {
  return UsedSize(EntriesEndFrom(store, 0));
}

std::size_t FindVariable(std::string_view upperName, std::span<const std::byte> store) {
  const char* text = reinterpret_cast<const char*>(store.data());
  std::size_t at = 0;
  while (at < store.size() && text[at] != '\0') {
    const std::size_t room = store.size() - at;
    // The "=" where this name's would end turns most other entries away without comparing them.
    if (room > upperName.size() && text[at + upperName.size()] == '=' &&
        std::memcmp(text + at, upperName.data(), upperName.size()) == 0) {
      return at;
    }
    const void* nul = std::memchr(text + at, 0, room);
    if (nul == nullptr)
      return npos;
    at = static_cast<std::size_t>(static_cast<const char*>(nul) - text) + 1;
  }
  return npos;
}

int RemoveVariable(std::string_view upperName, std::span<std::byte> store) {
  PendingSetting removal{.upper = upperName, .value = std::nullopt};
  SettingScratch scratch;
  return ApplyRun(store, std::span(&removal, 1), scratch) == 1 && removal.entry != npos ? 1 : 0;
}

int GetVariable(std::string_view name, std::span<char> buffer, std::size_t& length) {
  if (!AcceptableName(name))
    return 0;
  std::string value;
  const int found = Lookup(UpperName(name), value);
  if (found == 0) {
    if (!buffer.empty())
      buffer[0] = '\0';
    length = 0;
    return 0;
  }
  return Deliver(value, found, buffer, length);
}

int GetVariable(std::string_view name, std::string& value) {
  value.clear();
  if (!AcceptableName(name))
    return 0;
  return Lookup(UpperName(name), value);
}

int SetVariable(std::string_view name, std::optional<std::string_view> value) {
  const VariableSetting setting{name, value};
  return SetVariables(std::span(&setting, 1));
}

int SetVariables(std::span<const VariableSetting> settings) {
  const auto firstAcceptable = std::find_if(settings.begin(), settings.end(), Acceptable);
  if (firstAcceptable == settings.end())
    return 0;
  // A kill must not leave the block half moved.
  platform::MustCompleteSection section;
  int done = 0;
  WithStore(/*create=*/true, [&](std::span<std::byte> store) {
    SettingScratch& scratch = Held().scratch;  // this thread holds it with the store
    Prepare(settings.subspan(firstAcceptable - settings.begin()), scratch);
    std::span<PendingSetting> rest(scratch.pending);
    while (!rest.empty()) {
      const std::size_t runLength = DistinctRunLength(rest);
      done += ApplyRun(store, rest.first(runLength), scratch);
      rest = rest.subspan(runLength);
    }
  });
  return done;
}

int ClearVariable(std::string_view name) {
  (void)SetVariable(name, std::nullopt);
  return 1;
}

int SubstituteVariables(std::string_view input, std::string& output) {
  output.clear();
  if (input.size() > kSubstituteLimit)
    return -1;
  auto append = [&output](std::string_view text) {
    if (output.size() + text.size() > kSubstituteLimit)
      return false;
    output.append(text);
    return true;
  };
  std::size_t at = 0;
  for (;;) {
    const std::size_t literalEnd = PieceEnd(input, at);
    if (!append(input.substr(at, literalEnd - at)))
      return -1;
    if (literalEnd >= input.size())
      return 0;
    const std::size_t nameStart = literalEnd + 1;
    const std::size_t nameEnd = PieceEnd(input, nameStart);
    const std::string_view name = input.substr(nameStart, nameEnd - nameStart);
    if (nameEnd >= input.size()) {  // no closing "%": the text stays as it stands
      return append(input.substr(literalEnd)) ? 0 : -1;
    }
    char value[kSubstituteLimit + 1];
    std::size_t length = 0;
    if (GetVariable(name, value, length) != 0 && !append(value))
      return -1;
    at = nameEnd + 1;
  }
}

}  // namespace installer::foundation
