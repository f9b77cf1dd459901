/*
 * Checks the blob encoder and parser against each other, then the parser against bytes broken on
 * purpose. The tests share one sample blob of four resources, and the damage cases write straight
 * into its header and directory, so they depend on the sample's sorted order and on the byte
 * layout. A refused blob must answer as an empty one.
 */
#include "platform/res/resource_blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace platform::res {
namespace {

// The list is not in directory order. Encoded, it becomes string 2, string 310, dialog 400, icon
// 567, and the damage cases below count on the first two being strings.
std::string SampleBlob() {
  const CompiledResource resources[] = {
      {ResourceType::Dialog, 400, "dialog bytes"},
      {ResourceType::String, 310, "Installation and Maintenance"},
      {ResourceType::String, 2, ""},
      {ResourceType::Icon, 567, "png"},
  };
  std::string blob;
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this function
  // has to return a string.
  EXPECT_TRUE(EncodeResourceBlob(resources, blob));
  return blob;
}

// Overwrites four bytes in place, lowest byte first: 0x10000000 is written as 00 00 00 10. The
// caller keeps `at` + 3 inside the blob.
void PutU32(std::string& blob, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    blob[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(ResourceBlobTest, FindsEveryResourceByTypeAndId) {
  const std::string bytes = SampleBlob();
  ResourceBlob blob;
  ASSERT_TRUE(blob.parse(bytes));
  EXPECT_EQ(blob.size(), 4u);
  EXPECT_EQ(blob.find(ResourceType::String, 310), "Installation and Maintenance");
  // An empty resource is found with empty bytes, which differs from the missing value of an absent
  // one.
  EXPECT_EQ(blob.find(ResourceType::String, 2), "");
  EXPECT_EQ(blob.find(ResourceType::Dialog, 400), "dialog bytes");
  EXPECT_EQ(blob.find(ResourceType::Icon, 567), "png");
  EXPECT_FALSE(blob.find(ResourceType::Bitmap, 567).has_value());
  EXPECT_FALSE(blob.find(ResourceType::String, 311).has_value());
  // Directory order is by type, then id.
  const auto entries = blob.entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].id, 2);
  EXPECT_EQ(entries[1].id, 310);
  EXPECT_EQ(entries[2].type, ResourceType::Dialog);
}

TEST(ResourceBlobTest, EmptyBlobHoldsNothing) {
  std::string bytes;
  ASSERT_TRUE(EncodeResourceBlob({}, bytes));
  ResourceBlob blob;
  ASSERT_TRUE(blob.parse(bytes));
  EXPECT_FALSE(blob.find(ResourceType::String, 0).has_value());
}

TEST(ResourceBlobTest, ResourceDefinedTwiceIsRefused) {
  const CompiledResource twice[] = {{ResourceType::String, 7, "a"}, {ResourceType::String, 7, "b"}};
  std::string bytes;
  EXPECT_FALSE(EncodeResourceBlob(twice, bytes));
  // The same id in another type is another resource.
  const CompiledResource distinct[] = {{ResourceType::String, 7, "a"}, {ResourceType::Menu, 7, ""}};
  EXPECT_TRUE(EncodeResourceBlob(distinct, bytes));
}

TEST(ResourceBlobTest, DamagedBlobsAreRefusedWhole) {
  const std::string good = SampleBlob();
  const std::size_t directory = kResourceBlobHeaderSize;
  // A directory entry takes 12 bytes: type at 0, id at 2, offset at 4, size at 8. Copying the
  // first four bytes therefore repeats a type and id pair. The size 0xFFFFFFF0 is one that wraps
  // in 32-bit sums: added to an offset of 64 it would give 48, which looks as if it fitted.
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"bad magic", [](std::string& b) { b[0] = 'X'; }},
      {"unknown version", [](std::string& b) { b[4] = 2; }},
      {"truncated", [](std::string& b) { b.pop_back(); }},
      {"trailing byte", [](std::string& b) { b.push_back('\0'); }},
      {"header only", [](std::string& b) { b.resize(kResourceBlobHeaderSize); }},
      {"count beyond the blob", [](std::string& b) { PutU32(b, 8, 0x10000000); }},
      {"offset past the end",
       [&](std::string& b) {
         // This is the offset of the second entry, string 310. Its 28 bytes cannot start where the
         // blob ends.
         PutU32(b, directory + 12 + 4, static_cast<std::uint32_t>(b.size()));
       }},
      {"size past the end", [&](std::string& b) { PutU32(b, directory + 8, 0xFFFFFFF0u); }},
      {"resource inside the directory", [&](std::string& b) { PutU32(b, directory + 4, 0); }},
      {"directory out of order",
       [&](std::string& b) {
         // Swap the ids of the first two entries (both strings).
         std::swap(b[directory + 2], b[directory + 12 + 2]);
         // Both bytes of the id have to move: 310 is 0x0136, so its high byte is 1 where that of 2
         // is 0.
         std::swap(b[directory + 3], b[directory + 12 + 3]);
       }},
      {"pair given twice",
       [&](std::string& b) { std::memcpy(&b[directory + 12], &b[directory], 4); }},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    ResourceBlob blob;
    EXPECT_FALSE(blob.parse(bytes)) << c.what;
    // The undamaged blob does hold string 310, so finding it here would mean that part of a
    // refused blob was kept.
    EXPECT_FALSE(blob.find(ResourceType::String, 310).has_value()) << c.what;
    EXPECT_EQ(blob.size(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace platform::res
