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

bool Holds(std::string_view text, char c) {
  return std::memchr(text.data(), c, text.size()) != nullptr;
}

bool AcceptableName(std::string_view name) {
  return !name.empty() && !Holds(name, '=') && !Holds(name, '\0');
}

std::string LockName() {
  return "\\SEM32\\VARS" + GetProductPrefix() + ".LCK";
}

// The store's entries as this process last left them, with the 0 byte that ends them. While the
// store still starts with these bytes its entries end where they did, and a change that moves
// them need not walk them all to learn it; a change by another program shows as a difference.
class KnownEntries {
 public:
  std::optional<std::size_t> end(std::span<const std::byte> store) const {
    if (copy_.empty() || copy_.size() > store.size() ||
        std::memcmp(store.data(), copy_.data(), copy_.size()) != 0)
      return std::nullopt;
    return copy_.size() - 1;
  }
  // After changes that learnt where the entries end.
  void remember(std::span<const std::byte> store, std::size_t end) {
    if (end >= store.size() || end >= kLongest) {  // damaged, or too long to keep a copy of
      forget();
      return;
    }
    copy_.assign(store.begin(), store.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  }
  void forget() { copy_.clear(); }

 private:
  static constexpr std::size_t kLongest = 64 * 1024;
  std::vector<std::byte> copy_;
};

// The store as this process holds it, with the named mutex that guards it across programs:
// opened (or created) on first use and kept, so that a variable costs no mapping and no lock
// object of its own. A process that switches machines (only tests do) lets the old ones go.
struct HeldStore {
  std::mutex threads;  // the threads of this process
  std::string machine;
  platform::SharedMemory block;
  platform::MutexSemaphore lock;
  // Guarded by `threads`, kept from call to call:
  KnownEntries known;
  std::string entryText;  // the entry being set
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
    held.known.forget();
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

constexpr std::size_t kKeptEntryText = 64 * 1024;

// Where the store's entries end (the offset of the 0 byte after the last one), measured at the
// first change made under one hold of the lock and then kept up to date by the changes: several
// variables set together walk the store once.
class EntriesEnd {
 public:
  explicit EntriesEnd(const KnownEntries* known = nullptr) : known_(known) {}

  std::size_t of(std::span<const std::byte> store) {
    if (!end_ && known_ != nullptr)
      end_ = known_->end(store);
    if (!end_) {
      // An entry takes at least two bytes, so a used size of 2 is the empty store; a damaged one
      // stays past the store's end.
      const std::size_t used = VariableStoreUsedSize(store);
      end_ = used == 2 ? 0 : used - 1;
    }
    return *end_;
  }
  // The used size as VariableStoreUsedSize gives it.
  std::size_t used(std::span<const std::byte> store) {
    return std::max<std::size_t>(of(store) + 1, 2);
  }
  void moved(std::size_t end) { end_ = end; }
  // Before entries are rearranged without moving the end: the copy of what this process left
  // is compared while it still can be, so that the changes after it keep it.
  void rearranging(std::span<const std::byte> store) {
    if (!end_ && known_ != nullptr)
      end_ = known_->end(store);
  }

  // Known after the changes when one of them needed it, or the store was as this process left it.
  std::optional<std::size_t> known() const { return end_; }

 private:
  const KnownEntries* known_;
  std::optional<std::size_t> end_;
};

// Puts the new text of an existing entry first, as removing it and adding the new one would: the
// entries before it move up behind the new text, those after it stay where they are unless the
// entry changes its length. A value that is set again at the same length (the engine's per-file
// variables, set near the front) so costs no walk of the whole store. False when it does not fit.
bool ReplaceEntry(std::span<std::byte> store, std::size_t entry, std::size_t nameLength,
                  std::string_view entryText, EntriesEnd& entriesEnd) {
  const std::size_t oldLength = Value(store, entry, nameLength).size() + nameLength + 2;
  const std::size_t newLength = entryText.size();
  if (entry + oldLength > store.size())
    return false;  // a damaged store is left as it is
  if (newLength != oldLength) {
    const std::size_t used = entriesEnd.used(store);
    if (used > store.size() || used - oldLength + newLength > store.size())
      return false;
    const std::size_t tail = entry + oldLength;
    std::memmove(store.data() + entry + newLength, store.data() + tail, used - tail);
    entriesEnd.moved(entriesEnd.of(store) - oldLength + newLength);
  } else {
    entriesEnd.rearranging(store);
  }
  std::memmove(store.data() + newLength, store.data(), entry);
  std::memcpy(store.data(), entryText.data(), newLength);
  return true;
}

// Removes the entry at `entry`; false for a damaged store, which is left as it is.
bool RemoveEntry(std::span<std::byte> store, std::size_t entry, EntriesEnd& entriesEnd) {
  const std::size_t used = entriesEnd.used(store);
  const auto* nul =
      static_cast<const std::byte*>(std::memchr(store.data() + entry, 0, store.size() - entry));
  if (nul == nullptr || used > store.size())
    return false;
  const std::size_t entryLength = static_cast<std::size_t>(nul - (store.data() + entry)) + 1;
  const std::size_t tail = used - (entry + entryLength);
  std::memmove(store.data() + entry, store.data() + entry + entryLength, tail);
  if (tail == 1)
    store[entry + 1] = std::byte{0};  // removing the only entry: the empty store
  entriesEnd.moved(entriesEnd.of(store) - entryLength);
  return true;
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
  return AcceptableName(setting.name) && !(setting.value && Holds(*setting.value, '\0'));
}

std::size_t EntryLength(const VariableSetting& setting) {
  return setting.name.size() + (setting.value ? setting.value->size() + 2 : 0);
}

// The entry's text as it is stored ("NAME=value" and its NUL), its name upper-case: one string
// for both.
void BuildEntryText(const VariableSetting& setting, std::string& entryText) {
  const std::optional<std::string_view>& value = setting.value;
  entryText.assign(setting.name);
  UpperCaseName(entryText);
  if (value)
    entryText.append("=").append(*value).push_back('\0');
}

// Makes one change to the store: 1 done, 0 when it does not fit (the store is left as it was).
int ApplySetting(std::span<std::byte> store, std::string_view upper, std::string_view entryText,
                 bool hasValue, EntriesEnd& entriesEnd) {
  const std::size_t entry = FindVariable(upper, store);
  if (entry != npos && hasValue)
    return ReplaceEntry(store, entry, upper.size(), entryText, entriesEnd) ? 1 : 0;
  const std::size_t added = hasValue ? entryText.size() : 0;  // a clear adds nothing
  const std::size_t used = entriesEnd.used(store);
  if (used > store.size() || used + added > store.size())
    return 0;
  if (entry != npos) {
    (void)RemoveEntry(store, entry, entriesEnd);  // a damaged store stays as it is, as ever
    return 1;
  }
  std::memmove(store.data() + added, store.data(), used);
  std::memcpy(store.data(), entryText.data(), added);
  entriesEnd.moved(entriesEnd.of(store) + added);
  return 1;
}

}  // namespace

std::string VariableStoreName() {
  return "\\SHAREMEM\\VARS" + GetProductPrefix();
}

std::size_t VariableStoreUsedSize(std::span<const std::byte> store) {
  std::size_t at = 0;
  while (at < store.size() && store[at] != std::byte{0}) {
    const void* nul = std::memchr(store.data() + at, 0, store.size() - at);
    if (nul == nullptr)
      return store.size() + 1;  // damaged: no room for anything
    at = static_cast<std::size_t>(static_cast<const std::byte*>(nul) - store.data()) + 1;
  }
  return std::max<std::size_t>(at + 1, 2);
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
  const std::size_t entry = FindVariable(upperName, store);
  EntriesEnd entriesEnd;
  return entry != npos && RemoveEntry(store, entry, entriesEnd) ? 1 : 0;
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
    HeldStore& held = Held();
    std::string& entryText = held.entryText;
    EntriesEnd entriesEnd(&held.known);
    std::size_t longest = 0;
    for (const VariableSetting& setting : settings)
      longest = std::max(longest, EntryLength(setting));
    entryText.reserve(longest);
    for (auto setting = firstAcceptable; setting != settings.end(); ++setting) {
      if (setting != firstAcceptable && !Acceptable(*setting))
        continue;
      BuildEntryText(*setting, entryText);
      const std::string_view upper(entryText.data(), setting->name.size());
      done += ApplySetting(store, upper, entryText, setting->value.has_value(), entriesEnd);
    }
    if (const std::optional<std::size_t> end = entriesEnd.known())
      held.known.remember(store, *end);
    else
      held.known.forget();  // another program changed the store since
    if (entryText.capacity() > kKeptEntryText)
      std::string().swap(entryText);  // a huge value does not stay for the rest of the process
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
