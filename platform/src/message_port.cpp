/*
 * Carries messages between processes as posts to windows. A table in shared memory maps a window
 * handle to its owner, a process id and a nonce, which together give the socket address the
 * owner's port listens on. A post looks the window up, encodes the message as a record and sends
 * it over a port link; the receiving MessagePort takes records from its inbox and drops those for
 * windows it no longer has. A process has at most one open port, and open() must come before
 * createWindow(), which attaches the table.
 */
#include "platform/message_port.h"

#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "named_object.h"
#include "platform/byte_io.h"
#include "port_inbox.h"
#include "port_links.h"
#include "port_wire.h"

namespace platform {

namespace detail {

// --- The machine-wide table of windows -----------------------------------------------------------

constexpr std::uint32_t kWindowTableEntries = 4096;

// A free entry is all zero. The pid alone would not tell an owner apart once the system reuses it,
// hence the nonce.
struct WindowEntry {
  std::uint32_t handle;  // kNoWindow: free
  std::int32_t pid;      // owner's process
  std::uint32_t nonce;   // owner's port
  std::uint32_t reserved;
};

// Lies in memory shared between processes, so it can hold no pointers. The mutex guards lastHandle
// and the entries; nextStamp is atomic and used without it.
struct WindowTableLayout {
  pthread_mutex_t mutex;
  std::uint32_t lastHandle;  // handles are never handed out twice while the table lives
  std::uint32_t entryCount;
  std::atomic<std::uint64_t> nextStamp;  // of posted records (port_wire.h)
  WindowEntry entries[kWindowTableEntries];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the stamp counter is shared between processes");

struct PortOwner {
  std::int32_t pid = 0;
  std::uint32_t nonce = 0;
};

namespace {

// The listening port and its senders build the address separately, so both must come here: pid
// 1234 with nonce 77 gives the id "1234.77".
std::string PortAddress(const MachineKey& key, PortOwner owner) {
  return SocketAddress(key, "port", std::to_string(owner.pid) + "." + std::to_string(owner.nonce));
}

}  // namespace

class WindowTable {
 public:
  static Error ForCurrentMachine(std::shared_ptr<WindowTable>& out);
  ~WindowTable() { detail::DetachBlock(blockName_.memoryPath, block_); }

  Error add(PortOwner owner, WindowHandle& out) {
    detail::RobustLock lock(&layout_->mutex);
    WindowEntry* slot = freeEntry();
    if (slot == nullptr)
      return Error::NotEnoughMemory;
    // After 4294967295 the counter wraps to 0, which marks a free entry, so that value is skipped.
    do {
      ++layout_->lastHandle;
    } while (layout_->lastHandle == kNoWindow);
    *slot = WindowEntry{layout_->lastHandle, owner.pid, owner.nonce, 0};
    out = slot->handle;
    return Error::None;
  }

  void remove(WindowHandle window, PortOwner owner) {
    detail::RobustLock lock(&layout_->mutex);
    for (WindowEntry& entry : layout_->entries)
      if (entry.handle == window && entry.pid == owner.pid && entry.nonce == owner.nonce)
        entry = WindowEntry{};
  }

  void removeAllOf(PortOwner owner) {
    detail::RobustLock lock(&layout_->mutex);
    for (WindowEntry& entry : layout_->entries)
      if (entry.handle != kNoWindow && entry.pid == owner.pid && entry.nonce == owner.nonce)
        entry = WindowEntry{};
  }

  // The port address of a window's owner; the last one asked for is kept, as a process posts
  // to the same few windows again and again.
  std::string addressOf(PortOwner owner) {
    // A process-local mutex, apart from the table's: it guards only the cached owner and address.
    // The result is a copy made under the lock.
    std::lock_guard lock(addressMutex_);
    if (owner.pid != lastOwner_.pid || owner.nonce != lastOwner_.nonce || lastAddress_.empty()) {
      lastOwner_ = owner;
      lastAddress_ = PortAddress(key_, owner);
    }
    return lastAddress_;
  }

  std::atomic<std::uint64_t>& stamps() { return layout_->nextStamp; }

  // The owner is a copy and may be gone by the time the caller uses it. kNoWindow is refused
  // first, since it would match any free entry.
  bool find(WindowHandle window, PortOwner& owner) {
    if (window == kNoWindow)
      return false;
    detail::RobustLock lock(&layout_->mutex);
    for (const WindowEntry& entry : layout_->entries) {
      if (entry.handle == window) {
        owner = PortOwner{entry.pid, entry.nonce};
        return true;
      }
    }
    return false;
  }

 private:
  WindowTable() = default;

  // A free entry, or else one whose owner died without closing its port.
  WindowEntry* freeEntry() {
    // Called with the table's mutex held. Owners are tested only when no entry is free, which
    // spares up to 4096 system calls.
    for (WindowEntry& entry : layout_->entries)
      if (entry.handle == kNoWindow)
        return &entry;
    for (WindowEntry& entry : layout_->entries) {
      // Signal 0 sends nothing and only tests the process. Other errors, such as a lack of
      // permission, mean that it may be alive, so its entry stays.
      if (::kill(entry.pid, 0) != 0 && errno == ESRCH) {
        entry = WindowEntry{};
        return &entry;
      }
    }
    return nullptr;
  }

  WindowTableLayout* layout_ = nullptr;
  detail::AttachedBlock block_;
  detail::BlockName blockName_;
  detail::MachineKey key_;
  std::mutex addressMutex_;
  PortOwner lastOwner_;
  std::string lastAddress_;
};

namespace {

// A new block is all zero, which is an empty table: only the mutex needs setting up.
void InitializeWindowTable(std::byte* data) {
  auto* layout = reinterpret_cast<WindowTableLayout*>(data);
  detail::InitRobustMutex(&layout->mutex);
  layout->entryCount = kWindowTableEntries;
}

}  // namespace

Error WindowTable::ForCurrentMachine(std::shared_ptr<WindowTable>& out) {
  // Allocated and never freed, so that code running during static teardown can still lock the
  // mutex and look in the map.
  static auto* mutex = new std::mutex;
  static auto* tables = new std::map<std::string, std::shared_ptr<WindowTable>>;
  // At the normal end of the process the references are dropped, so that the last process of a
  // machine removes the table from the host's shared memory.
  static struct Dropper {
    ~Dropper() {
      // Declared before the lock and so destroyed after it: the tables are let go with the mutex
      // already free. A table that a port still holds stays attached until the port releases it.
      std::map<std::string, std::shared_ptr<WindowTable>> dropped;
      std::lock_guard lock(*mutex);
      dropped.swap(*tables);
    }
  } dropper;
  detail::MachineKey key;
  if (Error e = detail::CurrentMachineKey(key); Failed(e))
    return e;
  std::lock_guard lock(*mutex);
  auto& table = (*tables)[key.tag];
  if (!table) {
    auto fresh = std::shared_ptr<WindowTable>(new WindowTable);
    fresh->key_ = key;
    Error e = detail::NameBlock(key, "windows", "WINDOWS", fresh->blockName_);
    if (!Failed(e))
      e = detail::AttachBlock(fresh->blockName_, detail::AttachMode::OpenOrCreate,
                              sizeof(WindowTableLayout), InitializeWindowTable, fresh->block_);
    // A block that exists may have been made with another size; a smaller one would put entries
    // outside the mapping. `fresh` detaches it on return.
    if (!Failed(e) && fresh->block_.size < sizeof(WindowTableLayout))
      e = Error::InvalidData;
    if (Failed(e)) {
      tables->erase(key.tag);
      return e;
    }
    fresh->layout_ = reinterpret_cast<WindowTableLayout*>(fresh->block_.data);
    table = std::move(fresh);
  }
  out = table;
  return Error::None;
}

}  // namespace detail

namespace {

using detail::PortOwner;
using detail::WindowTable;

// --- Ports ---------------------------------------------------------------------------------------

std::atomic<bool> gPortOpen{false};

// A post to another process waits this long for room in a full port before it fails.
constexpr std::chrono::milliseconds kPostPatience{2000};

}  // namespace

namespace detail {

namespace {

// Top bit of the text word; the other 31 hold the length. It tells an empty text from none: no
// text is 0, an empty one 0x80000000, five bytes 0x80000005.
constexpr std::uint32_t kHasText = 0x80000000u;

}  // namespace

std::vector<std::byte> EncodePortMessage(WindowHandle window, std::uint32_t message,
                                         std::uint32_t param1, std::uint32_t param2,
                                         const std::string_view* text) {
  std::vector<std::byte> wire;
  AppendPortMessage(wire, window, message, param1, param2, text);
  return wire;
}

// Appends, so that several records can share one buffer. Growth may move the buffer, so spans into
// it are to be taken afterwards. The length of the text is the caller's to check.
void AppendPortMessage(std::vector<std::byte>& wire, WindowHandle window, std::uint32_t message,
                       std::uint32_t param1, std::uint32_t param2, const std::string_view* text) {
  wire.reserve(wire.size() + kPortHeaderBytes + (text != nullptr ? text->size() : 0));
  BasicByteWriter writer(wire);
  writer.u32(window);
  writer.u32(message);
  writer.u32(param1);
  writer.u32(param2);
  writer.u32(text != nullptr ? static_cast<std::uint32_t>(text->size()) | kHasText : 0);
  if (text != nullptr)
    writer.raw(*text);
}

// The record must be used up exactly: missing or extra bytes fail, and so does a length without
// the text flag. `out` changes only on success.
bool DecodePortMessage(std::span<const std::byte> record, PortMessage& out) {
  ByteReader reader(record);
  PortMessage message;
  std::uint32_t textWord = 0;
  if (!reader.u32(message.window) || !reader.u32(message.message) || !reader.u32(message.param1) ||
      !reader.u32(message.param2) || !reader.u32(textWord))
    return false;
  const std::size_t textLength = textWord & ~kHasText;
  message.hasText = (textWord & kHasText) != 0;
  std::string_view text;
  if (textLength > kMaxPortMessageText || reader.left() != textLength ||
      (!message.hasText && textLength != 0) || !reader.bytes(textLength, text))
    return false;
  message.text.assign(text);
  out = std::move(message);
  return true;
}

void StorePortStamp(std::uint64_t stamp, std::span<std::byte, kPortStampBytes> out) {
  StoreLittleEndian<std::uint64_t>(out, 0, stamp);
}

namespace {

// How long the stamped record at the start of `rest` says it is; 0 when its header is cut short or
// it claims a text longer than any message's.
std::size_t StampedRecordLength(std::span<const std::byte> rest) {
  if (rest.size() < kPortStampBytes + kPortHeaderBytes)
    return 0;
  const auto textWord =
      LoadLittleEndian<std::uint32_t>(rest, kPortStampBytes + kPortHeaderBytes - 4);
  const std::size_t textLength = textWord & ~kHasText;
  return textLength <= kMaxPortMessageText ? kPortStampBytes + kPortHeaderBytes + textLength : 0;
}

}  // namespace

// A packet is one or more records, each behind its stamp, and is taken whole or not at all; an
// empty one is refused. With 8-byte stamps and 20-byte headers, a 5-byte text and then no text
// take 33 and 28 bytes, so the second record starts at 33 and the loop ends at 61.
bool DecodePortPacket(std::span<const std::byte> packet, std::vector<StampedPortMessage>& out) {
  out.clear();
  while (!packet.empty()) {
    const std::size_t length = StampedRecordLength(packet);
    StampedPortMessage stamped;
    if (length == 0 || length > packet.size() ||
        !DecodePortMessage(packet.subspan(kPortStampBytes, length - kPortStampBytes),
                           stamped.message)) {
      out.clear();
      return false;
    }
    stamped.stamp = LoadLittleEndian<std::uint64_t>(packet, 0);
    out.push_back(std::move(stamped));
    packet = packet.subspan(length);
  }
  return !out.empty();
}

}  // namespace detail

namespace {

// Where posts to `window` go, and how long they wait for room there.
struct PostTarget {
  // Keeps the shared memory mapped while the send uses its stamp counter.
  std::shared_ptr<WindowTable> table;
  std::string address;
  std::chrono::milliseconds patience{0};
};

Error FindPostTarget(WindowHandle window, PostTarget& out) {
  if (Error e = WindowTable::ForCurrentMachine(out.table); Failed(e))
    return e;
  PortOwner owner;
  if (!out.table->find(window, owner))
    return Error::InvalidHandle;
  out.address = out.table->addressOf(owner);
  // A full port of our own process would never drain while we wait for it.
  out.patience =
      owner.pid == detail::PortSenderProcessId() ? std::chrono::milliseconds(0) : kPostPatience;
  return Error::None;
}

// Sends the records, one after the other, each a span of `wire`.
Error SendRecords(const PostTarget& target, std::span<const std::span<const std::byte>> records) {
  const Error e =
      detail::SendOnPortLink(target.address, records, target.table->stamps(), target.patience);
  // Nobody listening at the address means the owner went away after the lookup or died and left
  // its entry; callers see a window that does not exist.
  return e == Error::FileNotFound ? Error::InvalidHandle : e;
}

Error Post(WindowHandle window, std::uint32_t message, std::uint32_t param1, std::uint32_t param2,
           const std::string_view* text) {
  if (text != nullptr && text->size() > kMaxPortMessageText)
    return Error::InvalidParameter;
  PostTarget target;
  if (Error e = FindPostTarget(window, target); Failed(e))
    return e;
  const std::vector<std::byte> wire =
      detail::EncodePortMessage(window, message, param1, param2, text);
  const std::span<const std::byte> record(wire);
  return SendRecords(target, std::span(&record, 1));
}

}  // namespace

Error PostToWindow(WindowHandle window, std::uint32_t message, std::uint32_t param1,
                   std::uint32_t param2) {
  return Post(window, message, param1, param2, nullptr);
}

Error PostToWindow(WindowHandle window, std::uint32_t message, std::uint32_t param1,
                   std::uint32_t param2, std::string_view text) {
  return Post(window, message, param1, param2, &text);
}

// All texts are checked before the first record goes out, so an oversized one stops the whole
// batch. An empty batch succeeds without looking at the window.
Error PostToWindow(WindowHandle window, std::span<const PortPost> messages) {
  std::size_t bytes = 0;
  for (const PortPost& post : messages) {
    if (post.text && post.text->size() > kMaxPortMessageText)
      return Error::InvalidParameter;
    bytes += detail::kPortHeaderBytes + (post.text ? post.text->size() : 0);
  }
  if (messages.empty())
    return Error::None;
  if (messages.size() == 1) {
    const PortPost& post = messages.front();
    return Post(window, post.message, post.param1, post.param2, post.text ? &*post.text : nullptr);
  }
  PostTarget target;
  if (Error e = FindPostTarget(window, target); Failed(e))
    return e;
  std::vector<std::byte> wire;
  wire.reserve(bytes);
  std::vector<std::size_t> ends;
  ends.reserve(messages.size());
  for (const PortPost& post : messages) {
    detail::AppendPortMessage(wire, window, post.message, post.param1, post.param2,
                              post.text ? &*post.text : nullptr);
    ends.push_back(wire.size());
  }
  std::vector<std::span<const std::byte>> records;
  records.reserve(messages.size());
  std::size_t begin = 0;
  // Cuts the finished buffer at the ends noted above. With 20-byte headers, a 5-byte text and then
  // no text give ends 25 and 45, so the records are [0, 25) and [25, 45).
  for (std::size_t end : ends) {
    records.push_back(std::span<const std::byte>(wire).subspan(begin, end - begin));
    begin = end;
  }
  return SendRecords(target, records);
}

// An entry can outlive a crashed owner, so its socket is probed as well. A receiver with a full
// backlog counts as existing.
bool WindowExists(WindowHandle window) {
  std::shared_ptr<WindowTable> table;
  PortOwner owner;
  if (Failed(WindowTable::ForCurrentMachine(table)) || !table->find(window, owner))
    return false;
  return !Failed(detail::ProbeRecordSocket(table->addressOf(owner)));
}

MessagePort::MessagePort() = default;

MessagePort::~MessagePort() {
  BestEffort(close());
}

MessagePort::MessagePort(MessagePort&& other) noexcept
    : table_(std::move(other.table_)),
      inbox_(std::move(other.inbox_)),
      nonce_(std::exchange(other.nonce_, 0)),
      windows_(std::move(other.windows_)) {
  other.windows_.clear();
}

MessagePort& MessagePort::operator=(MessagePort&& other) noexcept {
  if (this != &other) {
    // At most one of the two is open. If it is `other`, this close() returns early and leaves
    // gPortOpen set for the port that moves in.
    BestEffort(close());
    table_ = std::move(other.table_);
    inbox_ = std::move(other.inbox_);
    nonce_ = std::exchange(other.nonce_, 0);
    windows_ = std::move(other.windows_);
    other.windows_.clear();
  }
  return *this;
}

int MessagePort::descriptor() const {
  return inbox_ ? inbox_->descriptor() : -1;
}

Error MessagePort::open() {
  // The inbox test comes first, so an open port does not touch the flag. The exchange lets just
  // one of several threads through.
  if (inbox_ || gPortOpen.exchange(true))
    return Error::AlreadyExists;
  std::uint32_t nonce = 0;
  // 0 stands for no port. If the system gives no random bytes, 1 is used, and the pid alone tells
  // the port apart.
  while (nonce == 0)
    if (::getrandom(&nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce))
      nonce = 1;
  detail::MachineKey key;
  Error e = detail::CurrentMachineKey(key);
  auto inbox = std::make_unique<detail::PortInbox>();
  if (!Failed(e))
    e = inbox->open(detail::PortAddress(key, PortOwner{::getpid(), nonce}));
  if (Failed(e)) {
    gPortOpen = false;
    return e;
  }
  inbox_ = std::move(inbox);
  nonce_ = nonce;
  return Error::None;
}

// The windows leave the table while the nonce still identifies them and before the socket closes,
// so new posts fail at the lookup. The inbox was handed the table's stamp counter, so it goes
// before the table. The flag is cleared last, when another port may open.
Error MessagePort::close() {
  if (!inbox_)
    return Error::None;
  if (!windows_.empty() && table_)
    table_->removeAllOf(PortOwner{::getpid(), nonce_});
  windows_.clear();
  inbox_.reset();
  table_.reset();
  nonce_ = 0;
  gPortOpen = false;
  return Error::None;
}

Error MessagePort::createWindow(WindowHandle& out) {
  if (!inbox_)
    return Error::InvalidHandle;
  // The table is attached with the first window, not before: a port without windows (a process
  // that may show some) keeps no table of the machine alive. No record reaches the port before
  // it has a window, so its inbox learns the senders' counter in time.
  if (!table_) {
    if (Error e = WindowTable::ForCurrentMachine(table_); Failed(e))
      return e;
    inbox_->takeStampsFrom(table_->stamps());
  }
  if (Error e = table_->add(PortOwner{::getpid(), nonce_}, out); Failed(e))
    return e;
  windows_.insert(out);
  return Error::None;
}

Error MessagePort::destroyWindow(WindowHandle window) {
  // The port's own set decides: another port's handle, or one destroyed before, is refused without
  // touching the table. A handle in the set means that table_ is attached.
  if (windows_.erase(window) == 0)
    return Error::InvalidHandle;
  table_->remove(window, PortOwner{::getpid(), nonce_});
  return Error::None;
}

bool MessagePort::tryReceive(PortMessage& out) {
  if (!inbox_)
    return false;
  while (inbox_->take(out, 0) == Error::None) {
    if (ownsWindow(out.window))
      return true;
    // Otherwise the window was destroyed since the message was posted.
  }
  return false;
}

// Without a timeout this waits with no limit; zero looks without waiting. The deadline is fixed at
// the start, so dropped messages do not extend the wait: with 50 ms, one dropped after 30 leaves
// 20.
Error MessagePort::receive(PortMessage& out, std::optional<std::chrono::milliseconds> timeout) {
  if (!inbox_)
    return Error::InvalidHandle;
  const auto deadline =
      std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  for (;;) {
    int waitMs = -1;
    if (timeout) {
      // Rounded up, so that 0.4 ms left waits 1 ms and not 0, which would end the wait early. A
      // passed deadline becomes 0, and a wait beyond INT_MAX is cut and renewed by the loop.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
    }
    const Error e = inbox_->take(out, waitMs);
    if (e == Error::None) {
      if (ownsWindow(out.window))
        return Error::None;
      continue;  // the window was destroyed since the message was posted
    }
    if (e != Error::Timeout)
      return e;
    if (waitMs == 0)
      return Error::Timeout;
  }
}

}  // namespace platform
