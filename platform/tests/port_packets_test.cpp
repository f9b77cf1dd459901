// How stamped records travel to a message port in packets: the sender puts the records of one post
// into as few packets as the packet limit allows, and the receiver takes a packet whole or, when
// it is malformed, not at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "named_object.h"
#include "platform/byte_io.h"
#include "platform/detail/unique_fd.h"
#include "port_inbox.h"
#include "port_links.h"
#include "port_wire.h"

namespace platform {
namespace {

using detail::kMaxPortPacketBytes;
using detail::kPortHeaderBytes;
using detail::kPortStampBytes;

// An address of its own for every test.
std::string TestAddress() {
  static int made = 0;
  return std::string(1, '\0') + "tarvo-test/port-packets/" + std::to_string(::getpid()) + "/" +
         std::to_string(++made);
}

// The text a record of message `message` carries to make it `recordBytes` long with its stamp.
std::string TextFor(std::uint32_t message, std::size_t recordBytes) {
  return std::string(recordBytes - kPortStampBytes - kPortHeaderBytes,
                     static_cast<char>('a' + message % 26));
}

TEST(PortPacketTest, RecordsOfOnePostSharePacketsUpToTheLimit) {
  constexpr std::size_t kSmall = kPortStampBytes + kPortHeaderBytes + 5;
  const struct {
    const char* name;
    std::vector<std::size_t> recordBytes;  // each with its stamp
    std::vector<std::size_t> packets;      // records in each packet; empty: only within the limit
  } cases[] = {
      {"three small records", {kSmall, kSmall, kSmall}, {3}},
      {"a record of the longest text between small ones",
       {kSmall, kMaxPortPacketBytes, kSmall, kSmall},
       {1, 1, 2}},
      {"two records that fill a packet exactly",
       {kMaxPortPacketBytes / 2, kMaxPortPacketBytes - kMaxPortPacketBytes / 2},
       {2}},
      {"two records a byte too long for one packet",
       {kMaxPortPacketBytes / 2, kMaxPortPacketBytes - kMaxPortPacketBytes / 2 + 1},
       {1, 1}},
      {"more records than one call sends", std::vector<std::size_t>(100, kSmall + 1000), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = TestAddress();
    int listening = -1;
    ASSERT_EQ(detail::ListenForRecords(address, listening), Error::None);
    const detail::UniqueFd listener(listening);

    std::vector<std::string> texts;
    std::vector<std::vector<std::byte>> wires;
    for (std::size_t n = 0; n < c.recordBytes.size(); ++n) {
      texts.push_back(TextFor(static_cast<std::uint32_t>(n), c.recordBytes[n]));
      const std::string_view text = texts.back();
      wires.push_back(detail::EncodePortMessage(7, static_cast<std::uint32_t>(n), 0, 0, &text));
    }
    const std::vector<std::span<const std::byte>> records(wires.begin(), wires.end());
    std::atomic<std::uint64_t> stamps{100};
    ASSERT_EQ(detail::SendOnPortLink(address, records, stamps, std::chrono::milliseconds(0)),
              Error::None);

    const detail::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK));
    ASSERT_TRUE(connection.valid());
    std::vector<std::byte> packet(kMaxPortPacketBytes + 1);
    std::vector<std::size_t> packets;
    std::uint64_t nextStamp = 100;
    std::uint32_t nextMessage = 0;
    for (;;) {
      const ssize_t got = ::recv(connection.get(), packet.data(), packet.size(), MSG_TRUNC);
      if (got < 0)
        break;  // all read
      ASSERT_LE(static_cast<std::size_t>(got), kMaxPortPacketBytes);
      std::vector<detail::StampedPortMessage> messages;
      ASSERT_TRUE(detail::DecodePortPacket(std::span(packet).first(static_cast<std::size_t>(got)),
                                           messages));
      packets.push_back(messages.size());
      for (const auto& m : messages) {
        EXPECT_EQ(m.stamp, nextStamp++);
        EXPECT_EQ(m.message.message, nextMessage);
        EXPECT_EQ(m.message.text, texts[nextMessage]);
        ++nextMessage;
      }
    }
    EXPECT_EQ(nextMessage, c.recordBytes.size());
    if (!c.packets.empty()) {
      EXPECT_EQ(packets, c.packets);
    }
  }
}

// A stamped record as it leads or follows others in a packet.
void AppendStamped(std::vector<std::byte>& packet, std::uint64_t stamp, std::uint32_t message,
                   std::string_view text) {
  std::byte stampBytes[kPortStampBytes];
  detail::StorePortStamp(stamp, stampBytes);
  packet.insert(packet.end(), std::begin(stampBytes), std::end(stampBytes));
  detail::AppendPortMessage(packet, 1, message, 0, 0, &text);
}

// Another sender's packets, not all of them well formed. Each malformed packet begins with a good
// record, which must not come out either.
TEST(PortPacketTest, TheReceiverTakesAPacketWholeOrNotAtAll) {
  std::vector<std::vector<std::byte>> packets;
  const auto packetOf = [](std::uint32_t first, std::size_t count, std::size_t textBytes) {
    std::vector<std::byte> packet;
    for (std::uint32_t n = first; n < first + count; ++n)
      AppendStamped(packet, n, n, std::string(textBytes, 'x'));
    return packet;
  };
  packets.push_back(packetOf(1, 3, 4));  // good
  const auto malformed = [&](std::uint32_t first, auto&& spoil) {
    std::vector<std::byte> packet = packetOf(first, 2, 4);
    spoil(packet);
    packets.push_back(packet);
  };
  constexpr std::size_t kTextWord = kPortStampBytes + kPortHeaderBytes - 4;
  const std::size_t second = kPortStampBytes + kPortHeaderBytes + 4;  // where the second begins
  malformed(100, [](auto& p) { p.pop_back(); });                      // runs past the end
  malformed(110, [](auto& p) { p.push_back(std::byte{0}); });         // a byte too many
  malformed(120, [&](auto& p) { p.resize(second + kPortStampBytes + kPortHeaderBytes - 1); });
  malformed(130, [&](auto& p) {  // a length that lies beyond the longest text
    StoreLittleEndian<std::uint32_t>(p, second + kTextWord, 0x80000000u | (1u << 20));
  });
  malformed(140, [&](auto& p) {  // a text length without the text flag
    StoreLittleEndian<std::uint32_t>(p, second + kTextWord, 4);
  });
  packets.push_back(packetOf(4, 2, 0));  // good
  // Good, and as long as a packet may be.
  constexpr std::size_t kBothTexts = kMaxPortPacketBytes - 2 * (kPortStampBytes + kPortHeaderBytes);
  std::vector<std::byte> largest;
  AppendStamped(largest, 6, 6, std::string(kBothTexts / 2, 'y'));
  AppendStamped(largest, 7, 7, std::string(kBothTexts - kBothTexts / 2, 'z'));
  ASSERT_EQ(largest.size(), kMaxPortPacketBytes);
  packets.push_back(largest);

  const std::string address = TestAddress();
  detail::PortInbox inbox;
  ASSERT_EQ(inbox.open(address), Error::None);
  detail::UniqueFd sender;
  ASSERT_EQ(detail::ConnectRecordSocket(address, std::chrono::milliseconds(0), sender),
            Error::None);
  for (const auto& packet : packets)
    ASSERT_EQ(::send(sender.get(), packet.data(), packet.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(packet.size()));

  for (std::uint32_t expected = 1; expected <= 7; ++expected) {
    PortMessage message;
    ASSERT_EQ(inbox.take(message, 5000), Error::None) << expected;
    EXPECT_EQ(message.message, expected);
  }
  PortMessage none;
  EXPECT_EQ(inbox.take(none, 0), Error::Timeout) << none.message;
}

}  // namespace
}  // namespace platform
