#include "platform/message_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/built_files.h"
#include "port_wire.h"
#include "testing/temp_machine.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class MessagePortTest : public ::testing::Test {
 protected:
  MessagePortTest() { EXPECT_EQ(port.open(), Error::None); }

  testing::TempMachine machine;
  MessagePort port;
};

TEST_F(MessagePortTest, PostsFromAnotherProcessArriveInOrderWithTheirTexts) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  std::filesystem::create_directories(machine.hostPath("C:\\TRV"));
  std::filesystem::copy_file(platform::testing::BuiltFile("tarvo_test_child"),
                             machine.hostPath("C:\\TRV\\CHILD.EXE"));
  ProgramResult result;
  ASSERT_EQ(RunProgram("C:\\TRV\\CHILD.EXE", "post " + std::to_string(window) + " 300", result),
            Error::None);
  ASSERT_EQ(result.result, 0);

  pollfd waiting{port.descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 1);
  for (std::uint32_t i = 0; i < 300; ++i) {
    PortMessage message;
    ASSERT_EQ(port.receive(message, 5s), Error::None) << i;
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.message, 1000 + i);
    EXPECT_EQ(message.param1, i);
    EXPECT_EQ(message.param2, i * 2);
    EXPECT_TRUE(message.hasText);
    EXPECT_EQ(message.text, "text " + std::to_string(i));
  }
  PortMessage none;
  EXPECT_FALSE(port.tryReceive(none));
  EXPECT_EQ(port.receive(none, 20ms), Error::Timeout);
}

TEST_F(MessagePortTest, TextIsCopiedWhenPosted) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  std::string text("progress \0 50%", 14);
  ASSERT_EQ(PostToWindow(window, 5113, 1, 2, text), Error::None);
  text.assign("changed afterwards");
  ASSERT_EQ(PostToWindow(window, 5119, 0, 0), Error::None);

  PortMessage message;
  ASSERT_TRUE(port.tryReceive(message));
  EXPECT_EQ(message.text, std::string("progress \0 50%", 14));
  ASSERT_TRUE(port.tryReceive(message));
  EXPECT_EQ(message.message, 5119u);
  EXPECT_FALSE(message.hasText);
  EXPECT_EQ(PostToWindow(window, 1, 0, 0, std::string(kMaxPortMessageText + 1, 'x')),
            Error::InvalidParameter);
}

// Several messages posted together arrive as if posted one after the other, between the posts
// made before and after them, each with a copy of its text as it was when posted.
TEST_F(MessagePortTest, MessagesPostedTogetherArriveInTheirOrderWithCopiedTexts) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  std::string status("status \0 text", 13);
  std::string names = "C:\\PROD\\A.DLL";
  ASSERT_EQ(PostToWindow(window, 1, 10, 11), Error::None);
  const PortPost together[] = {{2, 20, 21, status}, {3, 30, 31, std::nullopt}, {4, 40, 41, names}};
  ASSERT_EQ(PostToWindow(window, together), Error::None);
  status.assign("changed afterwards");
  names.assign("changed too");
  ASSERT_EQ(PostToWindow(window, 5, 50, 51), Error::None);
  // Too long a text anywhere: nothing of the batch goes.
  const std::string tooLong(kMaxPortMessageText + 1, 'x');
  const PortPost refused[] = {{6, 0, 0, std::nullopt}, {7, 0, 0, tooLong}};
  EXPECT_EQ(PostToWindow(window, refused), Error::InvalidParameter);
  EXPECT_EQ(PostToWindow(window, std::span<const PortPost>()), Error::None);

  const struct {
    std::uint32_t message;
    bool hasText;
    std::string text;
  } expected[] = {{1, false, ""},
                  {2, true, std::string("status \0 text", 13)},
                  {3, false, ""},
                  {4, true, "C:\\PROD\\A.DLL"},
                  {5, false, ""}};
  for (const auto& e : expected) {
    PortMessage message;
    ASSERT_TRUE(port.tryReceive(message)) << e.message;
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.message, e.message);
    EXPECT_EQ(message.param1, e.message * 10);
    EXPECT_EQ(message.param2, e.message * 10 + 1);
    EXPECT_EQ(message.hasText, e.hasText);
    EXPECT_EQ(message.text, e.text);
  }
  PortMessage none;
  EXPECT_FALSE(port.tryReceive(none));
}

TEST_F(MessagePortTest, PostsToWindowsThatAreGoneFailQuietly) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  ASSERT_EQ(PostToWindow(window, 1, 0, 0), Error::None);
  ASSERT_EQ(port.destroyWindow(window), Error::None);
  EXPECT_EQ(PostToWindow(window, 2, 0, 0), Error::InvalidHandle);
  const PortPost together[] = {{2, 0, 0, std::nullopt}, {3, 0, 0, "text"}};
  EXPECT_EQ(PostToWindow(window, together), Error::InvalidHandle);
  EXPECT_FALSE(WindowExists(window));
  PortMessage message;
  EXPECT_FALSE(port.tryReceive(message));  // queued before the window went: dropped
  EXPECT_EQ(PostToWindow(kNoWindow, 1, 0, 0), Error::InvalidHandle);
  EXPECT_EQ(PostToWindow(window + 1000, 1, 0, 0), Error::InvalidHandle);

  // A window whose owner died.
  int handOver[2];
  ASSERT_EQ(pipe(handOver), 0);
  pid_t owner = fork();
  if (owner == 0) {
    EXPECT_EQ(port.close(), platform::Error::None);
    MessagePort childPort;
    WindowHandle childWindow = kNoWindow;
    if (childPort.open() != Error::None || childPort.createWindow(childWindow) != Error::None)
      _exit(1);
    if (write(handOver[1], &childWindow, sizeof childWindow) != sizeof childWindow)
      _exit(2);
    for (;;)
      pause();
  }
  WindowHandle orphan = kNoWindow;
  ASSERT_EQ(read(handOver[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  EXPECT_TRUE(WindowExists(orphan));
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  EXPECT_EQ(PostToWindow(orphan, 1, 0, 0), Error::InvalidHandle);
  close(handOver[0]);
  close(handOver[1]);
}

TEST_F(MessagePortTest, HandlesAreNeverHandedOutTwice) {
  WindowHandle first = kNoWindow;
  WindowHandle second = kNoWindow;
  ASSERT_EQ(port.createWindow(first), Error::None);
  ASSERT_EQ(port.destroyWindow(first), Error::None);
  ASSERT_EQ(port.createWindow(second), Error::None);
  EXPECT_NE(first, second);
  EXPECT_NE(second, kNoWindow);
  EXPECT_TRUE(port.ownsWindow(second));
  EXPECT_EQ(port.destroyWindow(first), Error::InvalidHandle);

  MessagePort another;
  EXPECT_EQ(another.open(), Error::AlreadyExists);  // one port per process
  EXPECT_EQ(port.close(), platform::Error::None);
  EXPECT_FALSE(WindowExists(second));
  EXPECT_EQ(another.open(), Error::None);
}

// A forked process that runs `body` and exits with what it returns.
pid_t Fork(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0)
    _exit(body());
  return child;
}

int ExitCodeOf(pid_t child) {
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Passes a token from one process to another, so that one posts only after the other's post
// went out.
class TokenPipe {
 public:
  TokenPipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~TokenPipe() {
    for (const int end : ends_)
      close(end);
  }
  TokenPipe(const TokenPipe&) = delete;
  TokenPipe& operator=(const TokenPipe&) = delete;

  bool pass() const { return send('t'); }
  bool take() const {
    char token = 0;
    return receive(token);
  }
  // A value of plain bytes (a window handle) travels the same way.
  template <typename T>
  bool send(const T& value) const {
    return write(ends_[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }
  template <typename T>
  bool receive(T& value) const {
    return read(ends_[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }

 private:
  int ends_[2] = {-1, -1};
};

// Takes `total` messages from the port, counting those `isWrong` rejects (the n-th message is
// given with n), with both posters reaped before the reading or after it. A message that does not
// come ends the posters. Then nothing more may be waiting.
template <typename IsWrong>
void ExpectAllInOrder(MessagePort& port, std::uint32_t total, bool readMeanwhile, pid_t first,
                      pid_t second, IsWrong isWrong) {
  if (!readMeanwhile) {
    EXPECT_EQ(ExitCodeOf(first), 0);
    EXPECT_EQ(ExitCodeOf(second), 0);
  }
  std::uint32_t wrong = 0;
  for (std::uint32_t expected = 0; expected < total; ++expected) {
    PortMessage message;
    if (port.receive(message, 5s) != Error::None) {
      ADD_FAILURE() << "no message " << expected;
      kill(first, SIGKILL);
      kill(second, SIGKILL);
      break;
    }
    wrong += isWrong(message, expected) ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0u);
  if (readMeanwhile) {
    EXPECT_EQ(ExitCodeOf(first), 0);
    EXPECT_EQ(ExitCodeOf(second), 0);
  }
  PortMessage none;
  EXPECT_FALSE(port.tryReceive(none));
}

// Two processes post in turns, each after the other's post went out. The one that posts second
// in every turn made its connection to the port first, yet the port hands the messages out in
// the order they were posted.
TEST_F(MessagePortTest, PostsOfDifferentProcessesArriveInTheOrderTheyWerePosted) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  constexpr std::uint32_t kTurns = 50;
  const TokenPipe toEarly;
  const TokenPipe toLate;
  const pid_t early = Fork([&] {
    if (PostToWindow(window, 0, 0, 0) != Error::None || !toLate.pass())
      return 1;
    for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
      if (!toEarly.take() || PostToWindow(window, 2 + 2 * turn, 0, 0) != Error::None ||
          !toLate.pass())
        return 2;
    }
    return 0;
  });
  const pid_t late = Fork([&] {
    if (!toLate.take())
      return 1;
    for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
      if (PostToWindow(window, 1 + 2 * turn, 0, 0) != Error::None || !toEarly.pass() ||
          !toLate.take())
        return 2;
    }
    return 0;
  });
  EXPECT_EQ(ExitCodeOf(early), 0);
  EXPECT_EQ(ExitCodeOf(late), 0);
  for (std::uint32_t expected = 0; expected <= 2 * kTurns; ++expected) {
    PortMessage message;
    ASSERT_EQ(port.receive(message, 5s), Error::None) << expected;
    EXPECT_EQ(message.message, expected);
  }
  PortMessage none;
  EXPECT_FALSE(port.tryReceive(none));
}

// As above, with the port read while the two post: records that wait and records that arrive
// while the reader waits come out in the order they were posted all the same.
TEST_F(MessagePortTest, PostsOfDifferentProcessesArriveInOrderWhileThePortIsRead) {
  WindowHandle window = kNoWindow;
  ASSERT_EQ(port.createWindow(window), Error::None);
  constexpr std::uint32_t kTurns = 2000;
  const TokenPipe toFirst;
  const TokenPipe toSecond;
  const auto poster = [&](std::uint32_t parity, const TokenPipe& takeFrom,
                          const TokenPipe& passTo) {
    return Fork([&, parity] {
      for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
        if ((parity == 1 || turn > 0) && !takeFrom.take())
          return 1;
        if (PostToWindow(window, 2 * turn + parity, 0, 0) != Error::None || !passTo.pass())
          return 2;
      }
      return 0;
    });
  };
  const pid_t first = poster(0, toFirst, toSecond);
  const pid_t second = poster(1, toSecond, toFirst);
  std::uint32_t outOfOrder = 0;
  for (std::uint32_t expected = 0; expected < 2 * kTurns; ++expected) {
    PortMessage message;
    if (port.receive(message, 5s) != Error::None) {
      ADD_FAILURE() << "no message " << expected;
      kill(first, SIGKILL);
      kill(second, SIGKILL);
      break;
    }
    outOfOrder += message.message != expected ? 1 : 0;
  }
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(ExitCodeOf(first), 0);
  EXPECT_EQ(ExitCodeOf(second), 0);
}

// One process posts batches of 1 to 20 messages, another single messages, in turns, each after
// the other's post went out: the port hands them out in the order they were posted, whether it
// is read meanwhile or only once both are done (then batches fill connections part-way through
// and go on over fresh ones).
TEST_F(MessagePortTest, BatchesAndSinglePostsOfTwoProcessesArriveInTheOrderTheyWerePosted) {
  constexpr std::uint32_t kTurns = 300;
  const auto batchSize = [](std::uint32_t turn) { return 1 + turn % 20; };
  std::uint32_t total = 0;
  for (std::uint32_t turn = 0; turn < kTurns; ++turn)
    total += batchSize(turn) + 1;
  for (const bool readMeanwhile : {false, true}) {
    SCOPED_TRACE(readMeanwhile ? "read meanwhile" : "read afterwards");
    WindowHandle window = kNoWindow;
    ASSERT_EQ(port.createWindow(window), Error::None);
    const TokenPipe toBatcher;
    const TokenPipe toSingle;
    const pid_t batcher = Fork([&] {
      std::uint32_t next = 0;
      std::vector<PortPost> batch;
      for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
        if (turn > 0 && !toBatcher.take())
          return 1;
        batch.clear();
        for (std::uint32_t n = 0; n < batchSize(turn); ++n)
          batch.push_back({next++, turn, n, std::nullopt});
        if (PostToWindow(window, batch) != Error::None || !toSingle.pass())
          return 2;
        ++next;  // the other one's
      }
      return 0;
    });
    const pid_t single = Fork([&] {
      std::uint32_t next = 0;
      for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
        next += batchSize(turn);
        if (!toSingle.take() || PostToWindow(window, next++, turn, 0, "one") != Error::None ||
            !toBatcher.pass())
          return 1;
      }
      return 0;
    });
    ExpectAllInOrder(
        port, total, readMeanwhile, batcher, single,
        [](const PortMessage& message, std::uint32_t n) { return message.message != n; });
    ASSERT_EQ(port.destroyWindow(window), Error::None);
  }
}

// Two processes post batches of messages with long texts in turns, each after the other's post
// went out, so that batches fill several packets and packets hold the records of several
// messages: the port hands out every message with its text, in the order they were posted,
// whether it is read meanwhile or only once both are done.
TEST_F(MessagePortTest, BatchesOfLongTextsOfTwoProcessesArriveInTheOrderTheyWerePosted) {
  constexpr std::uint32_t kTurns = 60;
  const auto batchSize = [](std::uint32_t turn) -> std::uint32_t { return 1 + turn % 5; };
  // Texts from a few bytes to the longest, so that packets split at all kinds of places.
  const auto textOf = [](std::uint32_t message) {
    const std::size_t lengths[] = {3, kMaxPortMessageText / 3, kMaxPortMessageText / 2 + 7,
                                   kMaxPortMessageText, 1000};
    return std::string(lengths[message % 5], static_cast<char>('a' + message % 26));
  };
  std::uint32_t total = 0;
  for (std::uint32_t turn = 0; turn < kTurns; ++turn)
    total += 2 * batchSize(turn);
  for (const bool readMeanwhile : {false, true}) {
    SCOPED_TRACE(readMeanwhile ? "read meanwhile" : "read afterwards");
    WindowHandle window = kNoWindow;
    ASSERT_EQ(port.createWindow(window), Error::None);
    const TokenPipe toFirst;
    const TokenPipe toSecond;
    const auto poster = [&](std::uint32_t parity, const TokenPipe& takeFrom,
                            const TokenPipe& passTo) {
      return Fork([&, parity] {
        std::uint32_t next = 0;
        std::vector<std::string> texts;
        std::vector<PortPost> batch;
        for (std::uint32_t turn = 0; turn < kTurns; ++turn) {
          if (parity == 1)
            next += batchSize(turn);  // the first one's
          if ((parity == 1 || turn > 0) && !takeFrom.take())
            return 1;
          texts.clear();
          batch.clear();
          for (std::uint32_t n = 0; n < batchSize(turn); ++n)
            texts.push_back(textOf(next + n));
          for (std::uint32_t n = 0; n < batchSize(turn); ++n)
            batch.push_back({next + n, turn, n, texts[n]});
          next += batchSize(turn);
          if (PostToWindow(window, batch) != Error::None || !passTo.pass())
            return 2;
          if (parity == 0)
            next += batchSize(turn);  // the second one's
        }
        return 0;
      });
    };
    const pid_t first = poster(0, toFirst, toSecond);
    const pid_t second = poster(1, toSecond, toFirst);
    ExpectAllInOrder(port, total, readMeanwhile, first, second,
                     [&](const PortMessage& message, std::uint32_t n) {
                       return message.message != n || message.text != textOf(n);
                     });
    ASSERT_EQ(port.destroyWindow(window), Error::None);
  }
}

// A process keeps its connection to a port between posts; once the port's owner is gone, posts
// fail as for any window that is gone, and a new port of the same process is reached.
TEST_F(MessagePortTest, PostsThroughAKeptConnectionFailQuietlyOnceTheOwnerIsGone) {
  const TokenPipe handOver;
  const TokenPipe go;
  const pid_t owner = Fork([&] {
    BestEffort(port.close());
    for (int round = 0; round < 2; ++round) {
      MessagePort childPort;
      WindowHandle childWindow = kNoWindow;
      PortMessage message;
      if (childPort.open() != Error::None || childPort.createWindow(childWindow) != Error::None ||
          !handOver.send(childWindow) || childPort.receive(message, 5s) != Error::None ||
          !handOver.pass() || !go.take())
        return 1;
    }
    for (;;)
      pause();
  });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WindowHandle remote = kNoWindow;
    ASSERT_TRUE(handOver.receive(remote));
    ASSERT_EQ(PostToWindow(remote, 1, 0, 0), Error::None);
    ASSERT_TRUE(handOver.take());  // received: the connection is made and kept
    if (round == 0) {
      ASSERT_TRUE(go.pass());  // the owner closes this port and opens another
      continue;
    }
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    EXPECT_EQ(PostToWindow(remote, 2, 0, 0), Error::InvalidHandle);
    EXPECT_EQ(PostToWindow(remote, 3, 0, 0, "text"), Error::InvalidHandle);
    const PortPost together[] = {{4, 0, 0, std::nullopt}, {5, 0, 0, "text"}};
    EXPECT_EQ(PostToWindow(remote, together), Error::InvalidHandle);
    EXPECT_FALSE(WindowExists(remote));
  }
}

std::string Bytes(const std::vector<std::byte>& wire) {
  return std::string(reinterpret_cast<const char*>(wire.data()), wire.size());
}

// Each process decodes what another encoded: the record layout is fixed.
TEST(PortWireTest, RecordsAreFiveLittleEndianWordsThenTheText) {
  using namespace std::literals;
  const std::string_view text = "A\0\xFF"sv;
  const struct {
    const char* name;
    const std::string_view* text;
    std::string wire;
  } cases[] = {
      {"without text", nullptr,
       "\x04\x03\x02\x01\x00\x80\x00\x00\xEF\xBE\xAD\xDE\x00\x00\x00\x00\x00\x00\x00\x00"s},
      {"with text", &text,
       "\x04\x03\x02\x01\x00\x80\x00\x00\xEF\xBE\xAD\xDE\x00\x00\x00\x00\x03\x00\x00\x80"
       "A\0\xFF"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wire = detail::EncodePortMessage(0x01020304, 0x8000, 0xDEADBEEF, 0, c.text);
    EXPECT_EQ(Bytes(wire), c.wire);
    PortMessage decoded;
    ASSERT_TRUE(detail::DecodePortMessage(wire, decoded));
    EXPECT_EQ(decoded.window, 0x01020304u);
    EXPECT_EQ(decoded.message, 0x8000u);
    EXPECT_EQ(decoded.param1, 0xDEADBEEFu);
    EXPECT_EQ(decoded.param2, 0u);
    EXPECT_EQ(decoded.hasText, c.text != nullptr);
    EXPECT_EQ(decoded.text, c.text != nullptr ? *c.text : "");
  }
}

TEST(PortWireTest, MalformedRecordsAreRefused) {
  const std::string_view text = "abc";
  const auto good = detail::EncodePortMessage(1, 2, 3, 4, &text);
  auto lengthWithoutFlag = good;
  lengthWithoutFlag[19] = std::byte{0};
  const struct {
    const char* name;
    std::span<const std::byte> record;
  } cases[] = {
      {"shorter than the header", std::span(good).first(19)},
      {"text cut short", std::span(good).first(good.size() - 1)},
      {"text length without the text flag", lengthWithoutFlag},
  };
  for (const auto& c : cases) {
    PortMessage decoded;
    EXPECT_FALSE(detail::DecodePortMessage(c.record, decoded)) << c.name;
  }
}

}  // namespace
}  // namespace platform
