/*
 * Shows and stores the pre-logon name, password and domain together with the kind of server they
 * are for. The first three characters of the stored domain tell whether there is a server and of
 * which kind: the constructor picks the radio button by them, showStored() strips them and ok()
 * puts them back. The radio buttons govern the fields, which are cleared and disabled without a
 * server and refilled from the settings with one.
 */
#include "editor/windows/server_access_window.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/setup_windows.h"

namespace editor::app::windows {
namespace {

// The server type is recorded only as the prefix of the stored domain.
constexpr std::string_view kNetworkServerPrefix = "WQ:";
constexpr std::string_view kNtServerPrefix = "NT:";
// Both prefixes must have this length, since the comparison and the stripping count on it.
constexpr std::size_t kPrefixLength = 3;

constexpr ResourceId kFields[] = {control_id::kPrelogonName, control_id::kPrelogonPassword,
                                  control_id::kPrelogonDomain};

}  // namespace

ServerAccessWindow::ServerAccessWindow(QWidget* frame)
    : SetupCanvas(window_id::kServerAccess, frame, control_id::kServerAccessHelp) {
  setDialogSize(211, 134);
  addGroupBox(text_id::kServerTypeGroup, {6, 70, 200, 124});
  // The buttons carry their control ids as group ids, so idClicked can hand serverChosen the id of
  // the chosen control.
  auto* group = new QButtonGroup(this);
  group->addButton(
      addRadioButton(control_id::kWithoutServer, text_id::kWithoutServer, {10, 102, 195, 112}),
      control_id::kWithoutServer);
  group->addButton(
      addRadioButton(control_id::kNetworkServer, text_id::kNetworkServer, {10, 89, 195, 99}),
      control_id::kNetworkServer);
  group->addButton(addRadioButton(control_id::kNtServer, text_id::kNtServer, {10, 76, 195, 86}),
                   control_id::kNtServer);
  addStaticText(text_id::kLoginNameLabel, {6, 54, 66, 62});
  addEntryField(control_id::kPrelogonName, {72, 54, 198, 62}, 255);
  addStaticText(text_id::kPasswordLabel, {6, 41, 66, 49});
  addEntryField(control_id::kPrelogonPassword, {72, 41, 198, 49}, 255, true);
  addStaticText(text_id::kDomainLabel, {6, 28, 66, 36});
  addEntryField(control_id::kPrelogonDomain, {72, 28, 198, 36}, 255);
  addButtonRow(Program().setupMode ? text_id::kNext : text_id::kOk, text_id::kCancel,
               {{6, 5, 66, 19}, {74, 5, 134, 19}, {142, 5, 202, 19}});

  // The starting point, which holds unless the stored domain begins with a known prefix. A missing
  // or empty domain, or one with another beginning, leaves it so.
  control<QRadioButton>(control_id::kWithoutServer)->setChecked(true);
  enableFields(false);
  std::string domain;
  if (Settings().prelogonDomain(domain)) {
    const std::string_view prefix = std::string_view(domain).substr(0, kPrefixLength);
    if (prefix == kNetworkServerPrefix || prefix == kNtServerPrefix) {
      control<QRadioButton>(prefix == kNtServerPrefix ? control_id::kNtServer
                                                      : control_id::kNetworkServer)
          ->setChecked(true);
      enableFields(true);
      showStored();
    }
  }
  // Qt emits idClicked for the user's clicks and not for setChecked, which is why the constructor
  // enables and fills the fields itself.
  connect(group, &QButtonGroup::idClicked, this,
          [this](int id) { serverChosen(static_cast<ResourceId>(id)); });
}

void ServerAccessWindow::Register() {
  RegisterSetupWindow(window_id::kServerAccessFrame,
                      [](ModalFrame& frame) { return new ServerAccessWindow(&frame); });
}

void ServerAccessWindow::enableFields(bool on) {
  for (const ResourceId id : kFields)
    control<QLineEdit>(id)->setEnabled(on);
}

// A value that can't be read leaves its field as it is, so callers start from empty fields. The
// domain loses its prefix: "NT:SALES" shows as "SALES", and a bare "NT:" as nothing.
void ServerAccessWindow::showStored() {
  const SettingsStore& settings = Settings();
  std::string value;
  if (settings.prelogonDomain(value))
    control<QLineEdit>(control_id::kPrelogonDomain)
        ->setText(ToQString(value.size() > kPrefixLength ? value.substr(kPrefixLength) : ""));
  if (settings.prelogonUser(value))
    control<QLineEdit>(control_id::kPrelogonName)->setText(ToQString(value));
  if (settings.prelogonPassword(value))
    control<QLineEdit>(control_id::kPrelogonPassword)->setText(ToQString(value));
}

// Every click empties the fields first, so typed text that wasn't stored is lost. Both server
// kinds then show the same stored values, because only the prefix tells them apart.
void ServerAccessWindow::serverChosen(ResourceId button) {
  const bool withServer = button != control_id::kWithoutServer;
  enableFields(withServer);
  for (const ResourceId id : kFields)
    control<QLineEdit>(id)->clear();
  if (withServer)
    showStored();
}

// Nothing is stored and the window stays open unless textsHeld() agrees.
void ServerAccessWindow::ok() {
  if (!textsHeld())
    return;
  SettingsStore& settings = Settings();
  const auto text = [this](ResourceId id) { return FromQString(control<QLineEdit>(id)->text()); };
  if (control<QRadioButton>(control_id::kWithoutServer)->isChecked()) {
    // An empty domain has no prefix, so the next opening selects the choice without a server
    // again.
    settings.setPrelogonDomain("");
  } else {
    const std::string_view prefix = control<QRadioButton>(control_id::kNtServer)->isChecked()
                                        ? kNtServerPrefix
                                        : kNetworkServerPrefix;
    // The prefix goes in front even of an empty domain: "NT:" alone still records the kind of
    // server.
    settings.setPrelogonDomain(std::string(prefix) + text(control_id::kPrelogonDomain));
    settings.setPrelogonUser(text(control_id::kPrelogonName));
    settings.setPrelogonPassword(text(control_id::kPrelogonPassword));
  }
  dismiss(1);
}

}  // namespace editor::app::windows
