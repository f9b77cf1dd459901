// Ends the processing program at random moments of an install, an update, a delete and a
// restore of a small product, with a termination request (what the window program's Stop does)
// and with a hard kill (a crash), then runs the recovery the installer has for each: the undo of
// a stopped install or update, a second delete or restore. Afterwards the product's files,
// CONFIG.SYS and the INI file's records must be exactly those before the action or those after
// it, and the INI file must still read.
//
// The recovery runs when the INI file does not yet hold the action's records: that is what makes
// an action done. After a termination request no file may be half-written, and the result must be
// all before or all after. A hard kill cannot be held off by a must-complete section: inside a
// closing phase it may leave some items before and some after (and a numbered copy of CONFIG.SYS
// more), which is counted apart. The undo of an update leaves the files the new level added, for
// it puts back saved copies only.
//
// The short form runs a few kills per action. TARVO_ENGINE_KILLS=N makes it N kills over the four
// actions; TARVO_KILL_SEED=S replays a run (the seed is printed either way).
//
// A machine that crashes ends the window program and the engine together: nobody is left to run
// a recovery, and the user's next step is to install the product again, unattended. The crash
// form kills both at random moments of the install of a product of many files whose FILE
// statements keep a file that is there (WHEN='OUTOFDATE'), then installs again. No file may stand
// at its final name with part of its contents, no product may be recorded while a file of it is
// missing, and the install after the crash must leave the product whole. TARVO_ENGINE_CRASHES=N
// makes it N crashes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bulk_product.h"
#include "engine/delete_products.h"
#include "engine_fixture.h"
#include "platform/ini_profile.h"
#include "platform/temporary_file.h"
#include "shared/engine_protocol.h"
#include "shared/ini_names.h"
#include "shared/service_history.h"
#include "window_stand_in.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine {
namespace {

using testing::WindowStandIn;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kConfigSys = "C:\\CONFIG.SYS";
#ifdef TARVO_KILLS_PER_CASE
constexpr int kShortKillsPerCase = TARVO_KILLS_PER_CASE;
constexpr int kShortCrashes = TARVO_KILLS_PER_CASE;
#else
constexpr int kShortKillsPerCase = 3;
constexpr int kShortCrashes = 3;
#endif
// Large enough that a kill can land inside its copy.
constexpr std::size_t kLargeFileSize = std::size_t{6} << 20;

// Two components; each level adds a CONFIG.SYS line that the matching way back takes out. The
// second level brings a file of its own.
std::string Package(std::string_view level) {
  std::string package =
      "PATH FILE='C:\\PROD\\BIN', WORK='D:\\DATA'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n"
      "FILE NAME='A', HOST='A.DAT', PWS='A.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='L', HOST='LARGE.DAT', PWS='LARGE.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='B', HOST='B.DAT', PWS='SUB\\B.DAT', WHEN='ALWAYS'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\BIN\\BASE.SYS', TARGETDIR='BOOT', ADDWHEN='INSTALL', "
      "DELETEWHEN='DELETE'\r\n"
      "ADDCONFIG ADDSTR='DEVICE=C:\\PROD\\BIN\\UPD.SYS', TARGETDIR='BOOT', ADDWHEN='UPDATE', "
      "DELETEWHEN='RESTORE || DELETE'\r\n"
      "COMPONENT NAME='Extra', ID='E', SIZE=1\r\n"
      "FILE NAME='E', HOST='E.DAT', PWS='E.DAT', WHEN='ALWAYS'\r\n"
      "FILE NAME='W', HOST='W.DAT', PWS='D:\\DATA\\W.DAT', WHEN='ALWAYS'\r\n";
  if (level != "v1")
    package += "FILE NAME='N', HOST='NEW.DAT', PWS='NEW.DAT', WHEN='ALWAYS'\r\n";
  return package;
}

enum class Action { Install, Update, Delete, Restore };
enum class Signal { Terminate, Kill };

const char* Name(Action a) {
  switch (a) {
    case Action::Install:
      return "install";
    case Action::Update:
      return "update";
    case Action::Delete:
      return "delete";
    case Action::Restore:
      return "restore";
  }
  return "?";
}

std::int32_t Code(Action a) {
  switch (a) {
    case Action::Install:
      return ACTION_INSTALL;
    case Action::Update:
      return ACTION_UPDATE;
    case Action::Delete:
      return ACTION_DELETE;
    case Action::Restore:
      return ACTION_RESTORE;
  }
  return -1;
}

// The recovery after a kill that landed before the action's closing phase was recorded.
std::int32_t RecoveryCode(Action a) {
  switch (a) {
    case Action::Install:
      return ACTION_UNDO_INSTALL;
    case Action::Update:
      return ACTION_UNDO_UPDATE;
    default:
      return Code(a);
  }
}

bool IsEndMessage(std::uint32_t message) {
  return message == INSTM_INSTALL_ENDED || message == INSTM_DELETE_ENDED ||
         message == INSTM_RESTORE_ENDED;
}

// What the kill may touch: every file of the product's trees (backup trees too), CONFIG.SYS and
// its numbered copies, and the records of the installer's INI file.
struct State {
  std::map<std::string, std::string> files;  // host path below the machine root -> contents
  std::map<std::string, std::map<std::string, std::string>> ini;
  bool iniReads = true;

  bool operator==(const State&) const = default;
};

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A service level records when it was installed; runs on two machines differ only there.
std::string WithoutServiceTimes(std::string_view key, std::string value) {
  if (!key.starts_with(kServiceHistoryKey))
    return value;
  using L = ServiceLevelItemLayout;
  for (std::size_t at = 0; at + kServiceItemSize <= value.size(); at += kServiceItemSize) {
    if (static_cast<std::uint8_t>(value[at + L::kType]) == kServiceLevelType)
      value.replace(at + L::kDateTime, L::kDateTimeSize, L::kDateTimeSize, '\0');
  }
  return value;
}

State Capture(const platform::testing::TempMachine& machine) {
  State state;
  const std::filesystem::path root = machine.root();
  for (const char* tree : {"C:\\PROD", "D:\\DATA"}) {
    const std::filesystem::path top = machine.hostPath(tree);
    if (!std::filesystem::exists(top))
      continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      if (entry.is_regular_file() && !platform::IsTemporaryName(entry.path().filename().string()))
        state.files[entry.path().lexically_relative(root).string()] = ReadHostFile(entry.path());
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(machine.hostPath("C:\\"))) {
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("CONFIG."))
      state.files[entry.path().lexically_relative(root).string()] = ReadHostFile(entry.path());
  }
  platform::IniProfile ini;
  if (Failed(ini.open(kIniPath))) {
    state.iniReads = false;
    return state;
  }
  for (const std::string& app : ini.applications()) {
    for (const std::string& key : ini.keys(app))
      state.ini[app][key] = WithoutServiceTimes(key, ini.read(app, key).value_or("<unreadable>"));
  }
  return state;
}

// The first difference between two states, for the failure report.
std::string Difference(const State& a, const State& b) {
  if (a.iniReads != b.iniReads)
    return "the INI file reads in one and not in the other";
  for (const auto& [path, contents] : a.files) {
    const auto other = b.files.find(path);
    if (other == b.files.end())
      return path + " is missing";
    if (other->second != contents)
      return path + " differs (" + std::to_string(contents.size()) + " against " +
             std::to_string(other->second.size()) + " bytes)";
  }
  for (const auto& [path, contents] : b.files) {
    if (!a.files.contains(path))
      return path + " is there too";
  }
  for (const auto& [app, keys] : a.ini) {
    for (const auto& [key, value] : keys) {
      const auto other = b.ini.find(app);
      if (other == b.ini.end() || !other->second.contains(key))
        return "INI " + app + " " + key + " is missing";
      if (other->second.at(key) != value)
        return "INI " + app + " " + key + " differs";
    }
  }
  return a.ini == b.ini ? "no difference" : "the INI file holds more records";
}

// A file of a killed run that holds neither a whole file of the state before nor one of the state
// after: written in part. Empty when there is none.
std::string HalfWrittenFile(const State& now, const State& before, const State& after) {
  auto whole = [&](const std::string& contents) {
    for (const State* s : {&before, &after}) {
      for (const auto& [path, known] : s->files) {
        if (known == contents)
          return true;
      }
    }
    return false;
  };
  for (const auto& [path, contents] : now.files) {
    if (!whole(contents))
      return path + " (" + std::to_string(contents.size()) + " bytes)";
  }
  return {};
}

template <typename Value>
std::optional<Value> Find(const std::map<std::string, Value>& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() ? std::nullopt : std::optional<Value>(found->second);
}

template <typename Value>
bool EachBeforeOrAfter(const std::map<std::string, Value>& now,
                       const std::map<std::string, Value>& before,
                       const std::map<std::string, Value>& after,
                       const std::function<bool(const std::string&)>& extraAllowed = {}) {
  for (const auto* map : {&now, &before, &after}) {
    for (const auto& [key, ignored] : *map) {
      const auto value = Find(now, key);
      if (value != Find(before, key) && value != Find(after, key) &&
          !(extraAllowed && extraAllowed(key)))
        return false;
    }
  }
  return true;
}

constexpr std::string_view kConfigSysHost = "drives/C/CONFIG.SYS";

// A numbered copy of CONFIG.SYS that a repeated closing phase made once more: whole, and of a
// CONFIG.SYS of one of the states.
bool ExtraConfigCopy(const std::string& path, const State& now, const State& before,
                     const State& after) {
  if (!path.starts_with("drives/C/CONFIG.") || path == kConfigSysHost)
    return false;
  const auto copy = Find(now.files, path);
  const std::string config(kConfigSysHost);
  return copy && (copy == Find(before.files, config) || copy == Find(after.files, config));
}

// Whether every file and every INI record is either as before or as after, though not all of
// them as the same one: what a hard kill inside a closing phase leaves, which no must-complete
// section can hold off.
bool EachItemBeforeOrAfter(const State& now, const State& before, const State& after) {
  auto extraCopy = [&](const std::string& path) {
    return ExtraConfigCopy(path, now, before, after);
  };
  if (!now.iniReads || !EachBeforeOrAfter(now.files, before.files, after.files, extraCopy))
    return false;
  std::set<std::string> apps;
  for (const State* s : {&now, &before, &after}) {
    for (const auto& [app, keys] : s->ini)
      apps.insert(app);
  }
  const std::map<std::string, std::string> none;
  auto keysOf = [&](const State& s, const std::string& app) -> const auto& {
    const auto found = s.ini.find(app);
    return found == s.ini.end() ? none : found->second;
  };
  return std::all_of(apps.begin(), apps.end(), [&](const std::string& app) {
    return EachBeforeOrAfter(keysOf(now, app), keysOf(before, app), keysOf(after, app));
  });
}

constexpr std::string_view kStagingTree = "drives/C/PROD/TMPBACK/";

// An update crashed while it made its staging tree may leave a package there that its undo cannot
// read; the undo then changes nothing, the tree stays and the next update makes it afresh.
// Drops the files of the staging tree that neither state has; true when there were any.
bool DropStagingLeftovers(State& now, const State& before, const State& after) {
  return std::erase_if(now.files, [&](const auto& file) {
           return file.first.starts_with(kStagingTree) && !before.files.contains(file.first) &&
                  !after.files.contains(file.first);
         }) > 0;
}

// The undo of an update puts back the copies the update saved; a file the new level brought has
// none and stays as the update left it.
void DropFilesTheUpdateAdded(State& now, const State& before, const State& after) {
  std::erase_if(now.files, [&](const auto& file) {
    return !before.files.contains(file.first) && Find(after.files, file.first) == file.second;
  });
}

std::vector<platform::ProcessId> Descendants(platform::ProcessId pid) {
  std::vector<platform::ProcessId> found;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream children(task.path() / "children");
    platform::ProcessId child = 0;
    while (children >> child) {
      found.push_back(child);
      const std::vector<platform::ProcessId> below = Descendants(child);
      found.insert(found.end(), below.begin(), below.end());
    }
  }
  return found;
}

// A crash: the engine and what it started end at once, without their exit lists.
void KillHard(platform::ProcessId engine) {
  std::vector<platform::ProcessId> tree = Descendants(engine);
  tree.insert(tree.begin(), engine);
  for (platform::ProcessId pid : tree)
    ::kill(pid, SIGKILL);
}

// One fresh machine with the window program's stand-in, brought to the state the action starts
// from.
class Scene {
 public:
  explicit Scene(Action action) : w({.backupLibrary = testing::BackupLibrary::Real}) {
    CopyUnpackerPrograms(w);
    if (Failed(OpenComponentBlock(componentMemory, components)))
      throw std::runtime_error("component block");
    w.machine().writeFile(kConfigSys, "FILES=20\r\n");
    SelectProduct(w.block());
    const FixedRecord r = w.block().record();
    r.setI32(5870, 1);  // the user lets the installer update CONFIG.SYS
    r.setI32(5880, 1);  // an update keeps a backup
    switch (action) {
      case Action::Install:
        ReadPackage("v1");
        SelectAll();
        break;
      case Action::Update:
        Setup(ACTION_INSTALL, "v1");
        ReadPackage("v2");
        break;
      case Action::Delete:
        Setup(ACTION_INSTALL, "v1");
        break;
      case Action::Restore:
        Setup(ACTION_INSTALL, "v1");
        Setup(ACTION_UPDATE, "v2");
        break;
    }
  }

  WindowStandIn& standIn() { return w; }
  platform::testing::TempMachine& machine() { return w.machine(); }

  // Answers what the engine asks of the window program; the first question of a run that should
  // ask none is kept in `question`. True when the message ends the action.
  bool Handle(const platform::PortMessage& got, std::int32_t& question) {
    if (IsEndMessage(got.message))
      return true;
    if (got.message == INSTM_CATALOG_LOADED) {
      SelectAll();  // the delete dialog marks the components; the progress window is up
      w.Answer(ANSWER_OK);
    } else if (got.message == INSTM_REQUEST) {
      if (question == 0)
        question = w.block().requestBlock().message();
      w.Answer(ANSWER_CANCEL);
    }
    return false;
  }

  // Runs an action to its end message; false when none came.
  bool RunToEnd(std::int32_t action, std::int32_t& question,
                const std::function<void(const platform::PortMessage&)>& watch = {}) {
    if (w.Start(action, w.dialog()) != 0)
      return false;
    platform::PortMessage got;
    while (w.Receive(got, 20s)) {
      if (watch)
        watch(got);
      if (Handle(got, question)) {
        (void)w.KillEngine();  // what the window program does after the end message
        return true;
      }
    }
    return false;
  }

  // Runs the recovery of a killed action. A hard kill inside a delete's closing phase may take
  // the package file and leave the product's record; the repeated delete then asks whether the
  // record may go without it. The user agrees, and the delete dialog takes the answer as the
  // end of the run: no end message follows, so the run is over once the record is gone.
  bool RecoverToEnd(std::int32_t action, std::int32_t& question) {
    if (w.Start(action, w.dialog()) != 0)
      return false;
    platform::PortMessage got;
    while (w.Receive(got, 20s)) {
      if (action == ACTION_DELETE && got.message == INSTM_REQUEST &&
          w.block().requestBlock().message() == kPackageNotFound) {
        w.Answer(ANSWER_OK);
        const bool gone = WaitUntilRecordGone(20s);
        (void)w.KillEngine();
        return gone;
      }
      if (Handle(got, question)) {
        (void)w.KillEngine();
        return true;
      }
    }
    return false;
  }

 private:
  bool WaitUntilRecordGone(Clock::duration patience) {
    const std::string app = ProductIniApp(w.block());
    for (const auto deadline = Clock::now() + patience; Clock::now() < deadline;) {
      platform::IniProfile ini;
      if (!Failed(ini.open(kIniPath))) {
        const std::vector<std::string> apps = ini.applications();
        if (std::find(apps.begin(), apps.end(), app) == apps.end())
          return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void SelectAll() {
    for (std::size_t k = 0; k < 2; ++k)
      components.component(k).setSelected(1);
  }

  void ReadPackage(std::string_view level) {
    for (const char* name : {"A.DAT", "B.DAT", "E.DAT", "W.DAT", "NEW.DAT"})
      w.machine().writeFile(std::string("D:\\PKG\\") + name, std::string(level) + " " + name);
    std::string large(kLargeFileSize, level == "v1" ? '1' : '2');
    w.machine().writeFile("D:\\PKG\\LARGE.DAT", large);
    if (engine::ReadPackage(w, Package(level)).message != INSTM_CATALOG_LOADED)
      throw std::runtime_error("the package is not read");
  }

  void Setup(std::int32_t action, std::string_view level) {
    ReadPackage(level);
    if (action == ACTION_INSTALL)
      SelectAll();
    std::int32_t question = 0;
    if (!RunToEnd(action, question) || question != 0)
      throw std::runtime_error("the product cannot be set up: question " +
                               std::to_string(question));
  }

  WindowStandIn w;
  platform::SharedMemory componentMemory;
  ComponentBlock components;
};

// How each kill of a case went.
struct Figures {
  int kills = 0;
  int beforeChange = 0;  // the INI file did not yet hold the action's records: recovery ran
  int afterChange = 0;   // the action's records were written: nothing to recover
  int recoveries = 0;
  int mixed = 0;      // hard kills inside a closing phase: each item before or after, not all alike
  int leftovers = 0;  // hard kills after which the undo of an update left its staging tree
  int failures = 0;
};

struct Reference {
  State before;
  State after;
  Clock::duration length{};
  Clock::duration walk{};  // until the closing phase disables Stop
};

class EngineKills : public ::testing::TestWithParam<std::tuple<Action, Signal>> {
 protected:
  static int KillsPerCase() {
    if (const char* total = std::getenv("TARVO_ENGINE_KILLS"))
      return std::max(1, (std::atoi(total) + 7) / 8);
    return kShortKillsPerCase;
  }

  static std::uint64_t Seed() {
    if (const char* seed = std::getenv("TARVO_KILL_SEED"))
      return std::strtoull(seed, nullptr, 10);
    return std::random_device{}();
  }

  // The action run whole a few times: the two states every killed run must end in, and its
  // length, the shortest seen, so that a slow first start does not push the kills past the end.
  static Reference Measure(Action action) {
    Reference r = MeasureOnce(action);
    for (int more = 0; more < 2; ++more) {
      const Reference again = MeasureOnce(action);
      if (!(again.before == r.before && again.after == r.after))
        throw std::runtime_error(std::string(Name(action)) + " does not end alike twice");
      r.length = std::min(r.length, again.length);
      r.walk = std::min(r.walk, again.walk);
    }
    return r;
  }

  static Reference MeasureOnce(Action action) {
    Scene scene(action);
    Reference r;
    r.before = Capture(scene.machine());
    std::int32_t question = 0;
    const auto start = Clock::now();
    auto watch = [&](const platform::PortMessage& got) {
      if (got.message == INSTM_MENU_STATE && got.param1 == 0 && r.walk == Clock::duration{})
        r.walk = Clock::now() - start;
    };
    if (!scene.RunToEnd(Code(action), question, watch) || question != 0)
      throw std::runtime_error(std::string(Name(action)) + " does not run whole");
    r.length = Clock::now() - start;
    if (r.walk == Clock::duration{})
      r.walk = r.length;
    r.after = Capture(scene.machine());
    return r;
  }

  // Starts the action, answers the engine until `delay` has passed and ends it with `signal`.
  // True when the end message came first.
  static bool RunAndKill(Scene& scene, Action action, Signal signal, Clock::duration delay) {
    WindowStandIn& w = scene.standIn();
    if (w.Start(Code(action), w.dialog()) != 0)
      throw std::runtime_error("the engine does not start");
    const auto deadline = Clock::now() + delay;
    bool ended = false;
    std::int32_t question = 0;
    platform::PortMessage got;
    for (auto now = Clock::now(); now < deadline && !ended; now = Clock::now()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      if (w.Receive(got, std::max(left, 1ms)))
        ended = scene.Handle(got, question);
    }
    if (signal == Signal::Kill)
      KillHard(w.control().currentEngine);
    (void)w.KillEngine();  // a termination request; after a hard kill it only collects the end
    return ended;
  }
};

TEST_P(EngineKills, LeaveTheStateBeforeOrAfterTheAction) {
  const auto [action, signal] = GetParam();
  const std::uint64_t seed = Seed();
  const char* signalName = signal == Signal::Kill ? "hard kill" : "termination request";
  std::printf("%s, %s: seed %llu (TARVO_KILL_SEED replays it)\n", Name(action), signalName,
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  const Reference reference = Measure(action);
  std::printf("%s runs whole in %lld ms, %lld ms of them before its closing phase\n", Name(action),
              static_cast<long long>(reference.length / 1ms),
              static_cast<long long>(reference.walk / 1ms));
  // Every other kill lands in the walk over the statements, where most of the writing is; the
  // rest anywhere in the run, the closing phase too.
  std::uniform_int_distribution<Clock::rep> inRun(0, reference.length.count());
  std::uniform_int_distribution<Clock::rep> inWalk(0, reference.walk.count());

  Figures figures;
  for (int k = 0; k < KillsPerCase(); ++k) {
    Scene scene(action);
    const State before = Capture(scene.machine());
    ASSERT_TRUE(before == reference.before) << Difference(before, reference.before);
    const Clock::duration delay(k % 2 == 0 ? inWalk(random) : inRun(random));
    const bool ended = RunAndKill(scene, action, signal, delay);
    ++figures.kills;
    const State killed = Capture(scene.machine());
    const std::string where = std::string(Name(action)) + " " + signalName + " after " +
                              std::to_string(delay / 1us) + " us";
    EXPECT_TRUE(killed.iniReads) << where << ": the INI file is damaged";
    // Only a termination request lets the engine take back a file it was writing.
    const std::string half =
        signal == Signal::Terminate ? HalfWrittenFile(killed, before, reference.after) : "";
    EXPECT_EQ(half, "") << where << ": a file is left half-written";

    const bool recorded = killed.ini == reference.after.ini;
    std::int32_t question = 0;
    if (recorded) {
      ++figures.afterChange;
    } else {
      ++figures.beforeChange;
      ++figures.recoveries;
      EXPECT_FALSE(ended) << where << ": the end message came without the records";
      EXPECT_TRUE(scene.RecoverToEnd(RecoveryCode(action), question))
          << where << ": the recovery does not end; question " << question;
    }
    State result = Capture(scene.machine());
    if (signal == Signal::Kill && DropStagingLeftovers(result, before, reference.after))
      ++figures.leftovers;
    if (action == Action::Update && !recorded)
      DropFilesTheUpdateAdded(result, before, reference.after);
    bool whole = result == before || result == reference.after;
    if (!whole && signal == Signal::Kill &&
        EachItemBeforeOrAfter(result, before, reference.after)) {
      ++figures.mixed;
      whole = true;
    }
    EXPECT_TRUE(whole) << where << (recorded ? "" : " and its recovery")
                       << " left neither state: against before, " << Difference(result, before)
                       << "; against after, " << Difference(result, reference.after)
                       << "; question " << question;
    if (!whole || !killed.iniReads || !half.empty())
      ++figures.failures;
  }
  std::printf(
      "%s, %s: %d kills, %d before the change point (%d recoveries run), %d after it, "
      "%d mixed by a hard kill in the closing phase, %d with a staging tree left, %d failures\n",
      Name(action), signalName, figures.kills, figures.beforeChange, figures.recoveries,
      figures.afterChange, figures.mixed, figures.leftovers, figures.failures);
}

// ---------------------------------------------------------------------------------------------
// The crash form.

// Six hundred files of a few bytes to some tens of kilobytes: many copies for a crash to land in.
testing::BulkProductShape CrashProductShape() {
  return {.fileCount = 600, .totalBytes = std::uint64_t{12} << 20, .filesPerDirectory = 100};
}

// Each file is copied only when it is not there yet: after a crash, what stands at a file's name
// is kept.
std::string CrashPackage(std::span<const testing::BulkFile> files) {
  std::string package =
      "PATH FILE='C:\\PROD\\BIN'\r\n"
      "COMPONENT NAME='Base', ID='B', SIZE=1\r\n";
  const std::string lines = testing::BulkPackageText(files);
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find("\r\n", start);
    package.append(lines, start, end - start).append(", WHEN='OUTOFDATE'\r\n");
    start = end + 2;
  }
  return package;
}

// A fresh machine with the product's sources on D: and its package read, as the window program
// leaves it before the install starts.
class CrashScene {
 public:
  CrashScene() : w({.backupLibrary = testing::BackupLibrary::Real}), files(Plan()) {
    if (Failed(OpenComponentBlock(componentMemory, components)))
      throw std::runtime_error("component block");
    w.machine().writeFile(kConfigSys, "FILES=20\r\n");
    SelectProduct(w.block());
    testing::WriteBulkFiles(w.machine().hostPath(testing::kBulkSourceDirectory), files);
    ReadPackage();
  }

  WindowStandIn& standIn() { return w; }
  platform::testing::TempMachine& machine() { return w.machine(); }

  // Action 0 and the install dialog's choice: what a new start of the window program does first.
  // A new window program does not get what the killed engine posted to the old one.
  void ReadPackage() {
    for (platform::PortMessage stale; w.Receive(stale, 0ms);) {
    }
    if (engine::ReadPackage(w, CrashPackage(files)).message != INSTM_CATALOG_LOADED)
      throw std::runtime_error("the package is not read");
    components.component(0).setSelected(1);
  }

  // Runs the install to its end message, or kills the window program and the engine together
  // once `crashAfter` has passed. True when the end message came.
  bool Install(std::optional<Clock::duration> crashAfter = std::nullopt) {
    if (w.Start(ACTION_INSTALL, w.dialog()) != 0)
      throw std::runtime_error("the engine does not start");
    const auto deadline = crashAfter ? Clock::now() + *crashAfter : Clock::time_point::max();
    platform::PortMessage got;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
      const auto left = crashAfter
                            ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                            : std::chrono::milliseconds(20s);
      if (!w.Receive(got, std::max(left, 1ms))) {
        if (!crashAfter)
          return false;
        continue;
      }
      if (got.message == INSTM_REQUEST) {
        w.Answer(ANSWER_CANCEL);  // an install of this product asks nothing
      } else if (got.message == INSTM_INSTALL_ENDED) {
        (void)w.KillEngine();
        return true;
      }
    }
    // Neither program runs anything more: the engine ends unwarned, and the stand-in, which plays
    // the window program, only collects its end.
    KillHard(w.control().currentEngine);
    (void)w.KillEngine();
    return false;
  }

 private:
  static std::vector<testing::BulkFile> Plan() {
    return testing::PlanBulkProduct(CrashProductShape());
  }

  WindowStandIn w;
  std::vector<testing::BulkFile> files;
  platform::SharedMemory componentMemory;
  ComponentBlock components;
};

// A product recorded as installed whose files are not all there; empty when there is none.
std::string RecordedWithFilesMissing(const State& now, const State& after) {
  if (now.ini != after.ini)
    return {};
  std::size_t missing = 0;
  for (const auto& [path, contents] : after.files)
    missing += now.files.contains(path) ? 0 : 1;
  if (missing == 0)
    return {};
  return std::to_string(after.files.size() - missing) + " of its " +
         std::to_string(after.files.size()) + " files";
}

struct CrashFigures {
  int crashes = 0;
  int recorded = 0;         // the crash came after the product's record: nothing to install again
  int partFiles = 0;        // a file at its final name with part of its contents
  int recordedMissing = 0;  // recorded while files were missing
  int notWhole = 0;         // the install after the crash did not leave the product whole
  int failures = 0;
};

TEST(MachineCrashes, LeaveNoPartFileAndTheNextInstallMakesTheProductWhole) {
  int crashes = kShortCrashes;
  if (const char* total = std::getenv("TARVO_ENGINE_CRASHES"))
    crashes = std::max(1, std::atoi(total));
  std::uint64_t seed = std::random_device{}();
  if (const char* replay = std::getenv("TARVO_KILL_SEED"))
    seed = std::strtoull(replay, nullptr, 10);
  std::printf("install, crash: seed %llu (TARVO_KILL_SEED replays it)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);

  // The install run whole: the state it ends in and its length, the shortest of two.
  State before;
  State after;
  Clock::duration length = Clock::duration::max();
  for (int run = 0; run < 2; ++run) {
    CrashScene scene;
    before = Capture(scene.machine());
    const auto start = Clock::now();
    ASSERT_TRUE(scene.Install()) << "the install does not run whole";
    length = std::min(length, Clock::now() - start);
    after = Capture(scene.machine());
  }
  std::printf("install runs whole in %lld ms\n", static_cast<long long>(length / 1ms));
  std::uniform_int_distribution<Clock::rep> inRun(0, length.count());

  CrashFigures figures;
  for (int k = 0; k < crashes; ++k) {
    CrashScene scene;
    const Clock::duration delay(inRun(random));
    const bool ended = scene.Install(delay);
    ++figures.crashes;
    const std::string where = "install crash after " + std::to_string(delay / 1us) + " us";
    const State crashed = Capture(scene.machine());
    EXPECT_TRUE(crashed.iniReads) << where << ": the INI file is damaged";
    const std::string part = HalfWrittenFile(crashed, before, after);
    EXPECT_EQ(part, "") << where << ": a file holds part of its contents";
    const std::string missing = RecordedWithFilesMissing(crashed, after);
    EXPECT_EQ(missing, "") << where << ": the product is recorded with " << missing;

    State result = crashed;
    if (ended || crashed.ini == after.ini) {
      ++figures.recorded;
    } else {
      scene.ReadPackage();
      EXPECT_TRUE(scene.Install()) << where << ": the install after it does not end";
      result = Capture(scene.machine());
    }
    const bool whole = result == after;
    EXPECT_TRUE(whole) << where << " and the install after it left the product not whole: "
                       << Difference(after, result);
    figures.partFiles += part.empty() ? 0 : 1;
    figures.recordedMissing += missing.empty() ? 0 : 1;
    figures.notWhole += whole ? 0 : 1;
    if (!crashed.iniReads || !part.empty() || !missing.empty() || !whole)
      ++figures.failures;
  }
  std::printf(
      "install, crash: %d crashes, %d after the record, %d with a part file at its name, "
      "%d recorded with files missing, %d not whole after the next install, %d failures\n",
      figures.crashes, figures.recorded, figures.partFiles, figures.recordedMissing,
      figures.notWhole, figures.failures);
}

std::string CaseName(const ::testing::TestParamInfo<EngineKills::ParamType>& info) {
  const auto [action, signal] = info.param;
  std::string name = Name(action);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + (signal == Signal::Kill ? "HardKill" : "TerminationRequest");
}

INSTANTIATE_TEST_SUITE_P(EveryAction, EngineKills,
                         ::testing::Combine(::testing::Values(Action::Install, Action::Update,
                                                              Action::Delete, Action::Restore),
                                            ::testing::Values(Signal::Terminate, Signal::Kill)),
                         CaseName);

}  // namespace
}  // namespace installer::engine
