/*
 * Keeps doubly linked lists whose nodes own a data block, and arrays of separately allocated
 * strings. A node belongs to a unique_ptr until ListAppend hands it to the head; from then on the
 * list's functions free it through FreeNode. Allocation does not throw: failure comes back as a
 * status code.
 */
#include "foundation/lists.h"

#include <cstring>
#include <new>

namespace installer::foundation {
namespace {

// Takes over a raw node and frees it on return, its data block included.
void FreeNode(ListNode* node) {
  std::unique_ptr<ListNode> owned(node);
}

}  // namespace

ListHead::~ListHead() {
  ListFree(this);
}

ListHead& ListHead::operator=(ListHead&& other) noexcept {
  // Without this test, moving a list onto itself would free its nodes.
  if (this != &other) {
    ListFree(this);
    first = other.first;
    other.first = nullptr;
  }
  return *this;
}

std::uint16_t ListNewNode(std::unique_ptr<ListNode>& out, std::uint16_t dataSize) {
  auto node = std::unique_ptr<ListNode>(new (std::nothrow) ListNode());
  if (!node)
    return LIST_NO_MEMORY;
  if (dataSize > 0) {
    // The trailing parentheses zero the block. If the allocation fails, the node is freed on
    // return and out keeps what it held.
    node->data.reset(new (std::nothrow) std::byte[dataSize]());
    if (!node->data)
      return LIST_NO_MEMORY;
    node->size = dataSize;
  }
  out = std::move(node);
  return LIST_OK;
}

std::uint16_t ListAppend(std::unique_ptr<ListNode> node, ListHead* head) {
  if (!node)
    return LIST_APPEND_NO_NODE;
  if (head == nullptr)
    return LIST_NO_HEAD;
  // Ownership is given up only after the checks, so a call refused for want of a head frees the
  // node.
  ListNode* raw = node.release();
  raw->next = nullptr;
  if (head->first == nullptr) {
    raw->previous = nullptr;
    head->first = raw;
    return LIST_OK;
  }
  ListNode* last = head->first;
  while (last->next != nullptr)
    last = last->next;
  last->next = raw;
  raw->previous = last;
  return LIST_OK;
}

std::uint16_t ListRemove(ListNode* node, ListHead* head) {
  if (node == nullptr)
    return LIST_NO_NODE;
  if (head == nullptr || head->first == nullptr)
    return LIST_EMPTY;
  // Removing the first node has to move the head; elsewhere the neighbours are joined. The node
  // must belong to this list, which is not checked, and is freed here, so the caller's pointer is
  // dead afterwards.
  if (node == head->first) {
    head->first = node->next;
    if (head->first != nullptr)
      head->first->previous = nullptr;
  } else {
    if (node->previous != nullptr)
      node->previous->next = node->next;
    if (node->next != nullptr)
      node->next->previous = node->previous;
  }
  FreeNode(node);
  return LIST_OK;
}

std::uint16_t ListFree(ListHead* head) {
  if (head == nullptr || head->first == nullptr)
    return LIST_FREE_EMPTY;
  ListNode* node = head->first;
  head->first = nullptr;
  while (node != nullptr) {
    // The link is read before the node that holds it is freed.
    ListNode* next = node->next;
    FreeNode(node);
    node = next;
  }
  return LIST_OK;
}

std::uint16_t ListDropLast(ListHead* head) {
  if (head == nullptr || head->first == nullptr)
    return LIST_OK;
  ListNode* last = head->first;
  while (last->next != nullptr)
    last = last->next;
  if (last->previous != nullptr) {
    last->previous->next = nullptr;
  } else {
    head->first = nullptr;
  }
  FreeNode(last);
  return LIST_OK;
}

ListNode* ListNext(const ListNode* node, std::byte** data) {
  // A null node is treated like the last one: the result is null, and so is *data if it was asked
  // for.
  ListNode* next = node != nullptr ? node->next : nullptr;
  if (data != nullptr)
    *data = next != nullptr ? next->data.get() : nullptr;
  return next;
}

std::uint16_t ListCount(const ListNode* first) {
  std::uint16_t count = 0;
  for (; first != nullptr; first = first->next)
    ++count;
  return count;
}

ListNode* ListFind(const ListNode* first, const char* text) {
  if (text == nullptr)
    return nullptr;
  constexpr std::size_t kNameOffset = 4;  // after the two leading 16-bit values
  const std::size_t wanted = std::strlen(text);
  for (const ListNode* node = first; node != nullptr; node = node->next) {
    if (node->size <= kNameOffset)
      continue;
    const char* name = reinterpret_cast<const char*>(node->data.get()) + kNameOffset;
    const std::size_t room = node->size - kNameOffset;
    const void* nul = std::memchr(name, 0, room);
    // The name ends at its NUL or, lacking one, at the end of the block, so the comparison never
    // reads past it. A block of 10 bytes leaves room for 6.
    const std::size_t length = nul ? static_cast<const char*>(nul) - name : room;
    if (length == wanted && std::memcmp(name, text, wanted) == 0) {
      return const_cast<ListNode*>(node);
    }
  }
  return nullptr;
}

std::uint16_t AllocStringArray(std::span<std::unique_ptr<char[]>> array, std::size_t size,
                               bool& allocated) {
  allocated = true;
  for (auto& slot : array) {
    slot.reset(new (std::nothrow) char[size]());
    if (!slot) {
      allocated = false;
      return LIST_NO_MEMORY;
    }
  }
  return LIST_OK;
}

// Clearing the flag makes a second call do nothing.
void FreeStringArray(std::span<std::unique_ptr<char[]>> array, bool& allocated) {
  if (!allocated)
    return;
  for (auto& slot : array)
    slot.reset();
  allocated = false;
}

}  // namespace installer::foundation
