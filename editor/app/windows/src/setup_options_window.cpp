/*
 * Builds two setup dialogs over the shared settings store, one for general options and one for
 * password rules. Each constructor lays out the controls, connects them and ends with fill(),
 * which loads the stored values. ok() reads the controls back, writes them through Settings() and
 * closes the window with result 1. Both dialogs use CountChoice, which joins two radio buttons and
 * a spin box into one number where 0 stands for the first button. Register() has to run before
 * RunSetupWindow() can open a dialog.
 */
#include "editor/windows/setup_options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "editor/windows/editor_resources.h"
#include "editor/windows/message_box.h"
#include "editor/windows/modal_frame.h"
#include "editor/windows/program_state.h"
#include "editor/windows/qt_text.h"
#include "editor/windows/setup_windows.h"

namespace editor::app::windows {
namespace {

// Both names are compared with the stored language and written back by ok(), so a changed spelling
// would no longer match settings saved earlier.
constexpr std::string_view kEnglishLibrary = "TALVIREN";
constexpr std::string_view kGermanLibrary = "TALVIREG";

// Rectangles of controls inside a group box, given from the box's bottom left corner.
DialogRect Inside(const DialogRect& box, const DialogRect& rect) {
  // The order is left, bottom, right, top, with y growing upwards. For the box {10, 60, 240, 85}
  // and the rectangle {130, 5, 165, 13} the result is {140, 65, 175, 73}.
  return {box.left + rect.left, box.bottom + rect.bottom, box.left + rect.right,
          box.bottom + rect.top};
}

// Radio buttons of one group exclude only each other.
void Group(QWidget& owner, std::initializer_list<QRadioButton*> buttons) {
  // Without a button group Qt treats radio buttons under the same parent as one exclusive set, so
  // choosing a language could clear the duplicate mode. The owner, as parent, deletes the group.
  auto* group = new QButtonGroup(&owner);
  for (QRadioButton* button : buttons)
    group->addButton(button);
}

}  // namespace

// A stored 0 selects the first button and any other number the second. Numbers outside the spin
// box's range are clamped: with a range of 1 to 15, 20 shows as 15 and -3 as 1.
void CountChoice::show(int stored) {
  (stored == 0 ? none : some)->setChecked(true);
  // Called directly because setChecked() emits no signal when the button is already checked. It
  // also has to precede setValue(), which clamps to the minimum set here.
  follow();
  count->setValue(stored);
}

int CountChoice::value() const {
  // The spin button keeps its number within its range whatever was typed into it.
  return none->isChecked() ? 0 : count->value();
}

// Keeps the spin box in step with the radio buttons. Going from 7 to the first button gives 0 and
// disables the box; going back raises the minimum to 1, which lifts the value to 1, so the 7 is
// not restored.
void CountChoice::follow() {
  const bool counting = some->isChecked();
  // The minimum has to drop before the value is set, since setValue(0) under a minimum of 1 would
  // leave 1.
  count->setMinimum(counting ? 1 : 0);
  if (!counting)
    count->setValue(0);
  count->setEnabled(counting);
}

// --- SetupOptionsWindow -----------------------------------------------------------------------

SetupOptionsWindow::SetupOptionsWindow(QWidget* frame)
    : SetupCanvas(window_id::kSetupOptionsFrame, frame, control_id::kSetupOptionsHelp) {
  setDialogSize(250, 160);
  addGroupBox(text_id::kLanguageGroup, {10, 95, 90, 155});
  QRadioButton* english =
      addRadioButton(control_id::kEnglish, text_id::kEnglish, {15, 132, 70, 142});
  QRadioButton* german = addRadioButton(control_id::kGerman, text_id::kGerman, {15, 117, 70, 127});
  Group(*this, {english, german});

  constexpr DialogRect duplicateBox{100, 95, 240, 155};
  addGroupBox(text_id::kDuplicateGroup, duplicateBox);
  Group(*this, {addRadioButton(control_id::kDuplicateKeep, text_id::kDuplicateKeep,
                               Inside(duplicateBox, {5, 37, 125, 47})),
                addRadioButton(control_id::kDuplicateReplace, text_id::kDuplicateReplace,
                               Inside(duplicateBox, {5, 22, 125, 32})),
                addRadioButton(control_id::kDuplicateUpdate, text_id::kDuplicateUpdate,
                               Inside(duplicateBox, {5, 7, 125, 17}))});

  constexpr DialogRect waitBox{10, 60, 240, 85};
  addGroupBox(text_id::kLanWaitGroup, waitBox);
  lanWait_.none =
      addRadioButton(control_id::kLanWaitNo, text_id::kNo, Inside(waitBox, {5, 5, 60, 13}));
  lanWait_.some =
      addRadioButton(control_id::kLanWaitFor, text_id::kFor, Inside(waitBox, {95, 5, 125, 13}));
  Group(*this, {lanWait_.none, lanWait_.some});
  lanWait_.count = new QSpinBox(this);
  lanWait_.count->setObjectName(ObjectName(control_id::kLanTimeoutSeconds));
  // follow() later moves only the lower limit between 0 and 1; the upper limit of 15 stays as set
  // here.
  lanWait_.count->setRange(1, 15);
  lanWait_.count->setAlignment(Qt::AlignRight);
  place(lanWait_.count, Inside(waitBox, {130, 5, 165, 13}));
  addStaticText(text_id::kSeconds, Inside(waitBox, {170, 5, 220, 13}));
  // A switch toggles both buttons, one off and one on. Reacting only to the one turned on runs
  // follow() once, after the new choice is in place.
  for (QRadioButton* button : {lanWait_.none, lanWait_.some})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        lanWait_.follow();
    });

  addStaticText(text_id::kBaseResourceLabel, {15, 45, 200, 53});
  addEntryField(control_id::kBaseResource, {15, 28, 200, 36}, 80);
  addButtonRow(text_id::kOk, text_id::kCancel);
  // Comes last because fill() looks up the controls by their ids and needs them all created.
  fill();
}

void SetupOptionsWindow::Register() {
  RegisterSetupWindow(window_id::kSetupOptionsFrame,
                      [](ModalFrame& frame) { return new SetupOptionsWindow(&frame); });
}

void SetupOptionsWindow::fill() {
  const SettingsStore& settings = Settings();
  std::string language;
  // A missing language counts as English. Any other unknown name checks neither button, and ok()
  // then stores English unless German is chosen.
  if (!settings.language(language) || language == kEnglishLibrary)
    control<QRadioButton>(control_id::kEnglish)->setChecked(true);
  else if (language == kGermanLibrary)
    control<QRadioButton>(control_id::kGerman)->setChecked(true);

  std::string rcFile;
  if (settings.baseResource(rcFile))
    control<QLineEdit>(control_id::kBaseResource)->setText(ToQString(rcFile));

  // Keeping the old entry is the default that stands if the store supplies no mode.
  std::int32_t mode = kDuplicateKeepOld;
  settings.duplicateMode(mode);
  const ResourceId modes[] = {control_id::kDuplicateKeep, control_id::kDuplicateReplace,
                              control_id::kDuplicateUpdate};
  // The stored mode is used as an index: 0 checks keep, 1 replace and 2 update. The array order
  // must therefore match the mode constants that ok() writes. A number outside 0 to 2 checks no
  // button.
  if (mode >= 0 && mode < static_cast<std::int32_t>(std::size(modes)))
    control<QRadioButton>(modes[mode])->setChecked(true);

  std::int32_t timeout = 0;
  settings.lanTimeout(timeout);
  lanWait_.show(timeout);
}

void SetupOptionsWindow::ok() {
  if (!textsHeld())
    return;
  SettingsStore& settings = Settings();
  // Keep is also the result when no button of the group is checked.
  std::int32_t mode = kDuplicateKeepOld;
  if (control<QRadioButton>(control_id::kDuplicateUpdate)->isChecked())
    mode = kDuplicateUpdate;
  else if (control<QRadioButton>(control_id::kDuplicateReplace)->isChecked())
    mode = kDuplicateReplace;
  // Every value is written even after one failed, so that as much as possible is kept.
  bool written = settings.setLanguage(
      control<QRadioButton>(control_id::kGerman)->isChecked() ? kGermanLibrary : kEnglishLibrary);
  // The setter stands to the left of && on purpose: with written first, an earlier failure would
  // short-circuit and skip this write.
  written = settings.setDuplicateMode(mode) && written;
  written = settings.setBaseResource(
                FromQString(control<QLineEdit>(control_id::kBaseResource)->text())) &&
            written;
  written = settings.setLanTimeout(lanWait_.value()) && written;
  if (!written) {
    // The window stays open with the values, for another try.
    ShowMessage(this, {Text(text_id::kSaveFailedTitle), Text(text_id::kSettingsNotSaved),
                       MessageButtons::Ok, MessageIcon::Warning});
    return;
  }
  dismiss(1);
}

// --- PasswordSettingsWindow -------------------------------------------------------------------

PasswordSettingsWindow::PasswordSettingsWindow(QWidget* frame)
    : SetupCanvas(window_id::kPasswordSettingsFrame, frame, control_id::kPasswordSettingsHelp) {
  setDialogSize(250, 100);
  constexpr DialogRect forceBox{10, 45, 240, 70};
  addGroupBox(text_id::kForcePasswordGroup, forceBox);
  validity_.none =
      addRadioButton(control_id::kValidityNever, text_id::kNever, Inside(forceBox, {5, 5, 60, 13}));
  validity_.some =
      addRadioButton(control_id::kValidityAll, text_id::kAll, Inside(forceBox, {95, 5, 125, 13}));
  Group(*this, {validity_.none, validity_.some});
  validity_.count = new QSpinBox(this);
  validity_.count->setObjectName(ObjectName(control_id::kValidityDays));
  // Limits a counted validity to 1 to 999 days; the first radio button stands for 0.
  validity_.count->setRange(1, 999);
  validity_.count->setAlignment(Qt::AlignRight);
  place(validity_.count, Inside(forceBox, {130, 5, 165, 13}));
  addStaticText(text_id::kDays, Inside(forceBox, {170, 5, 220, 13}));
  for (QRadioButton* button : {validity_.none, validity_.some})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        validity_.follow();
    });

  addCheckBox(control_id::kCardAndPassword, text_id::kCardAndPassword, {15, 30, 200, 38});
  addButtonRow(text_id::kOk, text_id::kCancel);
  fill();
}

void PasswordSettingsWindow::Register() {
  RegisterSetupWindow(window_id::kPasswordSettingsFrame,
                      [](ModalFrame& frame) { return new PasswordSettingsWindow(&frame); });
}

void PasswordSettingsWindow::fill() {
  std::int32_t days = 0;
  Settings().passwordValidity(days);
  validity_.show(days);
  // The flag has the opposite sense of the check box: 0 means that both card and password are
  // required, so the box is checked. ok() negates it again when saving, and the two places must
  // change together.
  std::uint32_t notRequired = 0;
  Settings().testFlag(kFlagCardAndPasswordNotRequired, notRequired);
  control<QCheckBox>(control_id::kCardAndPassword)->setChecked(notRequired == 0);
}

void PasswordSettingsWindow::ok() {
  const bool required = control<QCheckBox>(control_id::kCardAndPassword)->isChecked();
  Settings().setFlag(kFlagCardAndPasswordNotRequired, !required);
  Settings().setPasswordValidity(validity_.value());
  dismiss(1);
}

}  // namespace editor::app::windows
