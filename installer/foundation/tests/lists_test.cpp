// Lists that own their data: the codes of every operation and the links after each change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/lists.h"

namespace installer::foundation {
namespace {

ListNode* Append(ListHead& head, std::uint16_t size = 8) {
  std::unique_ptr<ListNode> node;
  EXPECT_EQ(ListNewNode(node, size), LIST_OK);
  ListNode* raw = node.get();
  EXPECT_EQ(ListAppend(std::move(node), &head), LIST_OK);
  return raw;
}

TEST(Lists, ResultCodes) {
  ListHead head;
  std::unique_ptr<ListNode> none;
  std::unique_ptr<ListNode> node;
  ASSERT_EQ(ListNewNode(node, 4), 0);
  EXPECT_EQ(ListAppend(std::move(none), &head), 9);     // no node
  EXPECT_EQ(ListAppend(std::move(node), nullptr), 10);  // no head variable
  EXPECT_EQ(ListRemove(nullptr, &head), 1);             // no node
  ListNode* first = Append(head);
  EXPECT_EQ(ListRemove(first, nullptr), 2);  // no list
  ListHead empty;
  EXPECT_EQ(ListRemove(first, &empty), 2);  // empty list
  EXPECT_EQ(ListFree(&empty), 9);
  EXPECT_EQ(ListFree(&head), 0);
  EXPECT_EQ(head.first, nullptr);
}

TEST(Lists, AppendRemoveAndDropKeepTheLinks) {
  ListHead head;
  ListNode* a = Append(head);
  EXPECT_EQ(head.first, a);
  EXPECT_EQ(a->previous, nullptr);
  ListNode* b = Append(head);
  ListNode* c = Append(head);
  ListNode* d = Append(head);
  EXPECT_EQ(d->previous, c);
  EXPECT_EQ(c->next, d);
  EXPECT_EQ(ListCount(head.first), 4);

  EXPECT_EQ(ListRemove(a, &head), 0);  // the head: the next node takes over
  EXPECT_EQ(head.first, b);
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(ListRemove(d, &head), 0);  // the last: the previous loses its next
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(ListDropLast(&head), 0);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(ListDropLast(&head), 0);  // one node left: the list empties
  EXPECT_EQ(head.first, nullptr);
  EXPECT_EQ(ListDropLast(&head), 0);
}

TEST(Lists, NextCountAndFind) {
  std::byte* data = reinterpret_cast<std::byte*>(1);
  EXPECT_EQ(ListNext(nullptr, &data), nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(ListCount(nullptr), 0);

  ListHead head;
  for (const char* name : {"Base", "base", "Tools"}) {
    ListNode* node = Append(head, 70);
    std::memcpy(node->data.get() + 4, name, std::strlen(name));  // after two 16-bit values
  }
  std::byte* second = nullptr;
  EXPECT_EQ(ListNext(head.first, &second), head.first->next);
  EXPECT_EQ(second, head.first->next->data.get());
  EXPECT_EQ(ListFind(head.first, "base"), head.first->next);  // case-sensitive
  EXPECT_EQ(ListFind(head.first, "Tools"), head.first->next->next);
  EXPECT_EQ(ListFind(head.first, "Tool"), nullptr);
  EXPECT_EQ(ListFind(head.first, nullptr), nullptr);
}

TEST(Lists, StringArrays) {
  std::vector<std::unique_ptr<char[]>> array(3);
  bool allocated = false;
  EXPECT_EQ(AllocStringArray(array, 256, allocated), 0);
  EXPECT_TRUE(allocated);
  EXPECT_EQ(array[2][255], '\0');
  FreeStringArray(array, allocated);
  EXPECT_FALSE(allocated);
  EXPECT_EQ(array[0], nullptr);
}

}  // namespace
}  // namespace installer::foundation
