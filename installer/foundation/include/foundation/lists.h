// Doubly linked lists whose nodes own their data blocks. A list is known by its head: the first
// node, kept by the caller in a ListHead, which frees whatever is still linked when it goes.
// Results are the list codes: 0 done, 1 no node (ListRemove), 2 no list or an empty list
// (ListRemove), 8 no memory, 9 no node (ListAppend) or an empty list (ListFree), 10 no head
// variable (ListAppend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace installer::foundation {

inline constexpr std::uint16_t LIST_OK = 0;
inline constexpr std::uint16_t LIST_NO_NODE = 1;
inline constexpr std::uint16_t LIST_EMPTY = 2;
inline constexpr std::uint16_t LIST_NO_MEMORY = 8;
inline constexpr std::uint16_t LIST_APPEND_NO_NODE = 9;
inline constexpr std::uint16_t LIST_FREE_EMPTY = 9;
inline constexpr std::uint16_t LIST_NO_HEAD = 10;

struct ListNode {
  std::unique_ptr<std::byte[]> data;  // zero-filled when allocated
  std::size_t size = 0;
  ListNode* next = nullptr;
  ListNode* previous = nullptr;

  std::span<std::byte> bytes() const { return {data.get(), size}; }
};

// The caller's head variable. Owns the linked nodes.
class ListHead {
 public:
  ListHead() = default;
  ~ListHead();
  ListHead(ListHead&& other) noexcept : first(other.first) { other.first = nullptr; }
  ListHead& operator=(ListHead&& other) noexcept;
  ListHead(const ListHead&) = delete;
  ListHead& operator=(const ListHead&) = delete;

  ListNode* first = nullptr;
};

// A new node with a zero-filled data block of `dataSize` bytes (none for 0): 0, or 8.
std::uint16_t ListNewNode(std::unique_ptr<ListNode>& out, std::uint16_t dataSize);
// The node becomes the last node of the list: 0, 9 (no node) or 10 (no head variable).
std::uint16_t ListAppend(std::unique_ptr<ListNode> node, ListHead* head);
// Unlinks the node and frees it with its data: 0, 1 (no node) or 2 (no list, empty list).
// The node must belong to the list.
std::uint16_t ListRemove(ListNode* node, ListHead* head);
// Frees every node with its data and clears the head: 0, or 9 for an empty list.
std::uint16_t ListFree(ListHead* head);
// Frees the last node: 0.
std::uint16_t ListDropLast(ListHead* head);
// The node after `node` (none for none); `data` (when given) receives its data or none.
ListNode* ListNext(const ListNode* node, std::byte** data = nullptr);
std::uint16_t ListCount(const ListNode* first);
// The first node whose record name equals `text` byte for byte (case-sensitive). The name is
// the NUL-terminated text that follows a record's two leading 16-bit values.
ListNode* ListFind(const ListNode* first, const char* text);

// Arrays of equal zero-filled buffers. `allocated` says whether the slots hold blocks.
std::uint16_t AllocStringArray(std::span<std::unique_ptr<char[]>> array, std::size_t size,
                               bool& allocated);
void FreeStringArray(std::span<std::unique_ptr<char[]>> array, bool& allocated);

}  // namespace installer::foundation
