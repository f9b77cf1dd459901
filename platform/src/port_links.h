// Private: the sending side of message ports. A process keeps one connection ("link") to each
// port it posts to, so the credential check of the receiver is made once, at connect, and a post
// is one packet on an open connection (or a few, for many messages or long texts).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/error.h"

namespace platform::detail {

// Sends the records, in their order, to the port listening at `address`, each led by a stamp
// taken from `stamps` (the machine's counter) while no other post of this process can come
// between the stamps and the packets; records go several to a packet (port_wire.h), and as many
// as the connection takes go with one system call. A
// full connection is left to drain and a fresh one made; a connection whose port went away is
// made again once. FileNotFound when nobody listens at `address`; Timeout when the port's backlog
// stayed full for `patience`. A failure may come after the first records were sent.
Error SendOnPortLink(const std::string& address,
                     std::span<const std::span<const std::byte>> records,
                     std::atomic<std::uint64_t>& stamps, std::chrono::milliseconds patience);

// This process's id, kept current across fork() without asking the kernel on every post.
int PortSenderProcessId();

}  // namespace platform::detail
