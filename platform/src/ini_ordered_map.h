// Names mapped to values, kept in the order they were first added (a profile lists its
// applications and keys in that order), with lookup by name in constant time. Private to the
// platform library.
//
// Entries sit in one vector in order; an open-addressing table of entry positions finds them
// by name. Erasing leaves a dead entry behind, moved out of the order at the next growth of the
// table, so a profile of many keys costs one allocation per long name or value and none per
// index node. A map of a few entries (most applications) has no table: comparing the stored
// hashes of its entries in turn is as quick as probing, and it saves an allocation per map.
//
// Dead entries are not freed but kept behind the ordered ones, with the room of their names and
// values (and, for a map of maps, the room of the inner map), and a new entry takes one of them
// over. A profile whose applications are replaced wholesale (a save of every user: each user's
// application deleted, then written again) thus rebuilds itself in the memory it already holds,
// without an allocation or a free per application, key or long value. The price: a map holds the
// memory of its entries at their most until it is dropped (a handle's view is, whenever another
// program changed the file), and only a long value loses its room when its entry is taken over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ini {

template <class Value>
class OrderedMap;
template <class Value>
void Vacate(OrderedMap<Value>& map);

// Empties a value whose entry is taken over by a new one. Room of a long value is not kept: a
// profile that once held a large value would otherwise hold its memory for good.
inline void Vacate(std::string& value) {
  constexpr std::size_t kKeptRoom = 256;
  if (value.capacity() > kKeptRoom) {
    std::string().swap(value);
  } else {
    value.clear();
  }
}

template <class Value>
class OrderedMap {
  struct Slot {
    std::string name;
    Value value{};
    std::size_t hash = 0;
    bool live = true;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const std::string&, const Value&>;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    value_type operator*() const { return {it_->name, it_->value}; }
    const_iterator& operator++() {
      ++it_;
      skipDead();
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.it_ == b.it_;
    }

   private:
    friend class OrderedMap;
    using Base = typename std::vector<Slot>::const_iterator;
    const_iterator(Base it, Base end) : it_(it), end_(end) { skipDead(); }
    void skipDead() {
      while (it_ != end_ && !it_->live) {
        ++it_;
      }
    }
    Base it_{};
    Base end_{};
  };

  Value* find(std::string_view name) {
    const std::size_t at = locate(name, std::hash<std::string_view>{}(name));
    return at == kNone ? nullptr : &slots_[at].value;
  }
  const Value* find(std::string_view name) const {
    const std::size_t at = locate(name, std::hash<std::string_view>{}(name));
    return at == kNone ? nullptr : &slots_[at].value;
  }
  // The value of `name`, appended (default-constructed) when absent. The entry it gave last is
  // tried first, without hashing or probing: writes come in runs to one application.
  Value& findOrAdd(std::string_view name) {
    if (recent_ < used_ && slots_[recent_].live && slots_[recent_].name == name) {
      return slots_[recent_].value;
    }
    const std::size_t hash = std::hash<std::string_view>{}(name);
    const std::size_t at = locate(name, hash);
    if (at == kNone) {
      return append(name, hash);
    }
    recent_ = at;
    return slots_[at].value;
  }
  // A new value appended under `name`; nullptr when the name is taken.
  Value* add(std::string_view name) {
    const std::size_t hash = std::hash<std::string_view>{}(name);
    return locate(name, hash) == kNone ? &append(name, hash) : nullptr;
  }
  bool erase(std::string_view name) {
    const std::size_t at = locate(name, std::hash<std::string_view>{}(name));
    if (at == kNone) {
      return false;
    }
    kill(slots_[at]);
    return true;
  }
  // Erases every entry whose name `doomed` accepts, in one pass without lookups; how many. The
  // erased entries are set aside for reuse at once, as many may be added again.
  template <class Predicate>
  std::size_t eraseIf(Predicate&& doomed) {
    std::size_t erased = 0;
    for (std::size_t at = 0; at < used_; ++at) {
      Slot& slot = slots_[at];
      if (slot.live && doomed(std::string_view(slot.name))) {
        kill(slot);
        ++erased;
      }
    }
    if (erased != 0) {
      compact();
      if (!table_.empty()) {
        rebuildTable(std::max(live_, table_.size() / 2));  // the size it had: they may come back
      }
    }
    return erased;
  }
  // Erases every entry, keeping their room for the entries that follow.
  void clear() {
    used_ = 0;
    recent_ = kNone;
    live_ = 0;
    table_.clear();
  }
  void reserve(std::size_t count) {
    slots_.reserve(count);
    if (count > kLinearLimit && count * 2 > table_.size()) {
      rebuildTable(count);
    }
  }

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  const_iterator begin() const { return const_iterator(slots_.begin(), orderEnd()); }
  const_iterator end() const { return const_iterator(orderEnd(), orderEnd()); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.size() != b.size()) {
      return false;
    }
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if ((*x).first != (*y).first || !((*x).second == (*y).second)) {
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::size_t kFirstCapacity = 8;             // table cells hold slot position + 1
  static constexpr std::size_t kLinearLimit = kFirstCapacity;  // entries, dead ones too

  typename std::vector<Slot>::const_iterator orderEnd() const {
    return slots_.begin() + static_cast<std::ptrdiff_t>(used_);
  }

  std::size_t locate(std::string_view name, std::size_t hash) const {
    if (table_.empty()) {
      for (std::size_t at = 0; at < used_; ++at) {
        const Slot& slot = slots_[at];
        if (slot.live && slot.hash == hash && slot.name == name) {
          return at;
        }
      }
      return kNone;
    }
    const std::size_t mask = table_.size() - 1;
    for (std::size_t cell = hash & mask;; cell = (cell + 1) & mask) {
      const std::uint32_t entry = table_[cell];
      if (entry == kEmpty) {
        return kNone;
      }
      const Slot& slot = slots_[entry - 1];
      if (slot.live && slot.hash == hash && slot.name == name) {
        return entry - 1;
      }
    }
  }

  // The entry keeps its name and value, and their room, until a new entry takes it over.
  void kill(Slot& slot) {
    slot.live = false;
    --live_;
  }

  bool hasRoomForOneMore() const {
    const std::size_t wanted = used_ + 1;
    if (table_.empty()) {
      return wanted <= kLinearLimit && wanted <= slots_.capacity();
    }
    return wanted * 2 <= table_.size();
  }

  Value& append(std::string_view name, std::size_t hash) {
    if (!hasRoomForOneMore()) {
      compact();
      // A new map starts with room for a few entries: most applications hold several keys, and
      // growing one entry at a time would move them at every step.
      if (slots_.capacity() < kFirstCapacity) {
        slots_.reserve(kFirstCapacity);
      }
      if (live_ + 1 > kLinearLimit) {
        rebuildTable(live_ + 1);
      } else {
        table_.clear();  // compaction moved the entries: a few are found without a table
      }
    }
    Slot& slot = used_ < slots_.size() ? slots_[used_] : slots_.emplace_back();
    recent_ = used_++;
    slot.name.assign(name);
    Vacate(slot.value);
    slot.hash = hash;
    slot.live = true;
    ++live_;
    if (!table_.empty()) {
      place(used_ - 1);
    }
    return slot.value;
  }

  // The live entries move up in order; the dead ones go behind them, where new entries take
  // them over. Swapping moves no name or value bytes, only their buffers.
  void compact() {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < used_; ++at) {
      if (slots_[at].live) {
        if (at != kept) {
          std::swap(slots_[kept], slots_[at]);
        }
        ++kept;
      }
    }
    used_ = kept;
    recent_ = kNone;
  }

  // A table at least twice the entries it must hold, so probes stay short.
  void rebuildTable(std::size_t entries) {
    std::size_t cells = 16;
    while (cells < entries * 2) {
      cells *= 2;
    }
    table_.assign(cells, kEmpty);
    for (std::size_t i = 0; i < used_; ++i) {
      place(i);
    }
  }

  void place(std::size_t position) {
    const std::size_t mask = table_.size() - 1;
    std::size_t cell = slots_[position].hash & mask;
    while (table_[cell] != kEmpty) {
      cell = (cell + 1) & mask;
    }
    table_[cell] = static_cast<std::uint32_t>(position + 1);
  }

  // The first used_ in order of addition, dead ones among them waiting for compaction; the rest
  // dead and free to be taken over.
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> table_;  // open addressing, linear probing, power-of-two size
  std::size_t used_ = 0;
  std::size_t live_ = 0;
  std::size_t recent_ = kNone;  // the entry findOrAdd gave last, while it keeps its place
};

// A map whose entry is taken over starts empty, with the room of the entries it held.
template <class Value>
void Vacate(OrderedMap<Value>& map) {
  map.clear();
}

}  // namespace platform::ini
