/*
 * Plays the window program's side of the engine protocol inside a temporary machine. The
 * constructor installs the programs, opens the port with two windows and, if asked, creates the
 * shared blocks and events and enters their handles in the installer block. A test then fills the
 * block, calls Start, takes messages with Receive and replies with Answer; both sides share the
 * block's memory, and the events signal changes in it. Start, Answer and WaitReady therefore need
 * the shared objects.
 */
#include "window_stand_in.h"

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "foundation/fixed_record.h"
#include "foundation/product_prefix.h"
#include "language/package_context.h"
#include "platform/testing/built_files.h"
#include "shared/engine_protocol.h"

using namespace installer::foundation;
using namespace installer::shared;

namespace installer::engine::testing {
namespace {

using platform::Error;

// A failed setup step throws with its name and error code, so a test stops there instead of
// waiting later for messages that cannot come.
void Require(Error e, const char* what) {
  if (Failed(e)) {
    throw std::runtime_error(std::string(what) + ": error " + std::to_string(platform::Code(e)));
  }
}

}  // namespace

WindowStandIn::WindowStandIn(StandInOptions options) {
  const std::string prefix = GetProductPrefix();
  const std::string directory = kProgramDirectory;
  if (options.installProcessor) {
    platform::testing::InstallBuiltFile(machine_, "VKOIPRCS.EXE", directory + "\\VKOIPRCS.EXE");
  }
  if (options.backupLibrary != BackupLibrary::None) {
    const char* built =
        options.backupLibrary == BackupLibrary::Real ? "VKOIRSBK.DLL" : "TESTRSBK.DLL";
    // Either library is installed under the real one's name, so the engine loads the test's choice
    // without knowing of it.
    platform::testing::InstallBuiltFile(machine_, built, directory + "\\VKOIRSBK.DLL");
  }
  Require(port_.open(), "message port");
  Require(port_.createWindow(mainFrame_), "main frame");
  Require(port_.createWindow(dialog_), "dialog");
  control_.programDirectory = directory;
  // Without shared objects control_.block keeps its initial state, with no memory behind it.
  if (!options.createSharedObjects)
    return;

  Require(inst_.create(InstBlockName(prefix), InstBlockLayout::kSize), "installer block");
  Require(components_.create(ComponentBlockName(prefix), ComponentBlockLayout::kSize),
          "component block");
  Require(start_.create(StartEventName(prefix)), "start event");
  Require(answer_.create(AnswerEventName(prefix)), "answer event");
  // The block is only a view of the memory inst_ owns. inst_ is declared before control_ and so
  // outlives it.
  control_.block = InstBlock({inst_.data(), inst_.size()});
  const InstBlock& b = control_.block;
  b.setStartEvent(start_.handle());
  b.setAnswerEvent(answer_.handle());
  b.setMainFrame(mainFrame_);
  // Catalog indexes count from 0, so -1 stands for an empty catalog with nothing selected or
  // installed.
  b.setLastCatalogIndex(-1);
  b.setSelectedIndex(-1);
  b.setLastInstalledIndex(-1);
  b.setView(394);
  b.setOrder(397);
  b.setStartedFlag(1);
}

// The processes are ended in the body, while the machine, the shared memory and the events they
// use still exist; the members go only afterwards.
WindowStandIn::~WindowStandIn() {
  if (control_.currentEngine != 0)
    (void)KillEngine();
  KillListedChildren(control_);
}

std::uint16_t WindowStandIn::Start(std::int32_t action, platform::WindowHandle receiver) {
  control_.block.transferRequest().setWindow(receiver);
  return StartProcessor(control_, receiver, action);
}

bool WindowStandIn::Receive(platform::PortMessage& out, std::chrono::milliseconds timeout) {
  // Any error of the port counts as no message, so the caller cannot tell a time-out from another
  // failure.
  return !Failed(port_.receive(out, timeout));
}

void WindowStandIn::Answer(std::uint16_t answer) {
  // The answer must be in the block before the event is posted, or the woken engine could read the
  // previous one.
  control_.block.requestBlock().setAnswer(answer);
  Require(answer_.post(), "answer event");
}

bool WindowStandIn::WaitReady(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The flag is tested before the deadline, so an engine that is already ready succeeds even with
  // a time-out of zero.
  while (control_.block.engineReady() == 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::uint16_t WindowStandIn::KillEngine() {
  const std::uint16_t rc =
      KillChildProcess(control_, KillKind::ProcessTree, control_.currentEngine);
  // Clearing the flag keeps a later WaitReady from taking the ended engine's flag for that of the
  // next one. After a failed kill the engine may still run, so its flag stays.
  if (rc == 0 && control_.block.valid())
    control_.block.setEngineReady(0);
  return rc;
}

platform::WindowHandle WindowStandIn::NewWindow() {
  platform::WindowHandle window = platform::kNoWindow;
  Require(port_.createWindow(window), "window");
  return window;
}

void WindowStandIn::CloseWindows() {
  // The result of closing is ignored, and mainFrame_ and dialog_ keep their old handles, which
  // name no open window from here on.
  platform::BestEffort(port_.close());
}

void WindowStandIn::HandOverWindows() {
  control_.block.transferRequest().setWindow(platform::kNoWindow);
  control_.block.setMainFrame(platform::kNoWindow);
  CloseWindows();
}

void SelectSampleProduct(const shared::InstBlock& block) {
  using CEL = shared::CatalogEntryLayout;
  const foundation::FixedRecord e = block.catalogEntry(0).record();
  e.setText(CEL::kName, "Product");
  e.setText(CEL::kVersion, "020");
  e.setText(CEL::kNumber, "77");
  e.setText(CEL::kFeature, "0000");
  e.setText(CEL::kHostLocation, "TRV:D:\\PKG");
  block.setLastCatalogIndex(0);
  block.setSelectedIndex(0);
  using PCL = language::PackageContextLayout;
  // The package context repeats the values of the catalog entry, so change both together. The
  // package file name is the host location without its TRV: prefix, followed by the product
  // package file, and the session is its drive letter.
  const foundation::FixedRecord r = block.record();
  r.setText(PCL::kProductName, "Product");
  r.setText(PCL::kPackageVersion, "020");
  r.setText(PCL::kProgramNumber, "77");
  r.setText(PCL::kFeature, "0000");
  r.setText(PCL::kHostLocation, "TRV:D:\\PKG");
  r.setText(PCL::kPackageFileName, "D:\\PKG\\PRODUCT.PKG");
  r.setText(PCL::kProductPackageFile, "PRODUCT.PKG");
  r.setText(PCL::kProductDescriptionFile, "PRODUCT.DSC");
  r.setText(PCL::kHostSession, "D");
  r.setU16(PCL::kSourceType, 4);  // drive or LAN directory
  r.setI32(PCL::kOverwrite, 1);   // replace existing files, as the window program starts
}

}  // namespace installer::engine::testing
