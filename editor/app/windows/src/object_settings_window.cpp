/*
 * Edits one ProfileEntry in a notebook of four pages: its identification texts and three groups of
 * three-state restrictions. loadPages gives the same entry to each page, which keeps a pointer to
 * it and fills its controls, so the entry must outlive the window. Controls and entry stay apart
 * until OK, when storePages writes the pages back; Cancel writes nothing. Undo on a page loads
 * that page again from the entry it already holds. The rows of the pages come from the tables at
 * the top, and the position in a table decides both the place on the page and what a row edits.
 */
#include "editor/windows/object_settings_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/windows/editor_resources.h"
#include "editor/windows/notebook_tab_bar.h"
#include "editor/windows/qt_text.h"

namespace editor::app::windows {
namespace {

using profiles::ProfileEntry;

// Ties an entry field and its label to the member functions that read and set the text. A reader
// that returns false leaves the field on the page untouched.
struct IdentificationField {
  ResourceId id;
  ResourceId label;
  bool (ProfileEntry::*read)(std::string&) const;
  void (ProfileEntry::*set)(std::string_view);
};

// Rows run from top to bottom in this order, 20 units apart. The fifth field stands at 37; a sixth
// would stand at 17 and run into the buttons, whose top is at 19.
constexpr IdentificationField kFields[] = {
    {control_id::kObjectClass, text_id::kObjectClassLabel, &ProfileEntry::objectClass,
     &ProfileEntry::setObjectClass},
    {control_id::kObjectTitle, text_id::kObjectTitleLabel, &ProfileEntry::title,
     &ProfileEntry::setTitle},
    {control_id::kObjectType, text_id::kObjectTypeLabel, &ProfileEntry::objectType,
     &ProfileEntry::setObjectType},
    {control_id::kObjectDefaultTitle, text_id::kDefaultTitleLabel, &ProfileEntry::defaultTitle,
     &ProfileEntry::setDefaultTitle},
    {control_id::kObjectPhysicalName, text_id::kPhysicalNameLabel, &ProfileEntry::physicalName,
     &ProfileEntry::setPhysicalName},
};

// The position of a label decides which restriction its box edits: row n is firstRestriction + n.
// These eleven rows are 621 to 631, and the fifth, Delete, is 625. Moving or inserting a label
// without the ids would make the boxes below it edit the wrong restriction.
constexpr ResourceId kStyleLabels[] = {text_id::kRestrictionLabel11014,
                                       text_id::kRestrictionLabel11018,
                                       text_id::kRestrictionLabel11019,
                                       text_id::kRestrictionLabel11020,
                                       text_id::kDelete,
                                       text_id::kRestrictionLabel11021,
                                       text_id::kRestrictionLabel11022,
                                       text_id::kRestrictionLabel11023,
                                       text_id::kRestrictionLabel11024,
                                       text_id::kRestrictionLabel11025,
                                       text_id::kRestrictionLabel11026};
// Eleven rows again, 641 to 651, with Help as 642. At 10 units a row the last one stands at 25,
// just above the buttons; a twelfth would overlap them.
constexpr ResourceId kContextLabels[] = {
    text_id::kRestrictionLabel11027, text_id::kHelp,
    text_id::kRestrictionLabel11028, text_id::kRestrictionLabel11029,
    text_id::kRestrictionLabel11030, text_id::kRestrictionLabel11031,
    text_id::kRestrictionLabel11032, text_id::kRestrictionLabel11033,
    text_id::kRestrictionLabel11034, text_id::kRestrictionLabel11035,
    text_id::kRestrictionLabel11036};
// Ten rows, 661 to 670. The gap in the label numbers does not matter, because the restriction id
// comes from the position and not from the label.
constexpr ResourceId kSpecialLabels[] = {
    text_id::kRestrictionLabel11037, text_id::kRestrictionLabel11038,
    text_id::kRestrictionLabel11039, text_id::kRestrictionLabel11040,
    text_id::kRestrictionLabel11041, text_id::kRestrictionLabel11042,
    text_id::kRestrictionLabel11048, text_id::kRestrictionLabel11049,
    text_id::kRestrictionLabel11050, text_id::kRestrictionLabel11051};

const QColor kPaleGrey(204, 204, 204);

// Tab text and status text of each page, in page order.
struct PageTexts {
  ResourceId tab;
  ResourceId status;
};
// Must keep the order and length of pages_: pageSelected checks its index against pages_ and then
// uses the same index here.
constexpr std::array<PageTexts, 4> kPageTexts = {{
    {text_id::kIdentificationTab, text_id::kIdentificationStatus},
    {text_id::kStyleTab, text_id::kStyleStatus},
    {text_id::kContextTab, text_id::kContextStatus},
    {text_id::kSpecialTab, text_id::kSpecialStatus},
}};

// The notebook's font ("Helv", 10 points, as the user notebook maps it).
QFont NotebookFont() {
  return QFont(QStringLiteral("Helvetica"), 10);
}

// The pages' own background and the notebook's: pale grey.
void PaintPaleGrey(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, kPaleGrey);
  widget.setPalette(palette);
  // A child widget does not paint its Window colour by default, so without this the palette set
  // above would not show.
  widget.setAutoFillBackground(true);
}

// Major tabs on the left, their texts centred; they keep their size however small the window.
const MajorTabLook kTabLook{
    .side = QTabWidget::West, .textAlignment = Qt::AlignCenter, .fixedSize = true};

}  // namespace

// --- ObjectPage ---------------------------------------------------------------------------------

void ObjectPage::load(ProfileEntry* entry) {
  // A null entry means "the one loaded before", which is how Undo gets the old values back. If
  // nothing has been loaded yet, a null call does nothing.
  if (entry != nullptr)
    entry_ = entry;
  if (entry_ != nullptr)
    show(*entry_);
}

// Returns false when no entry was ever loaded, since there is nothing to write to; storePages
// passes that on as a failure.
bool ObjectPage::store() {
  if (entry_ == nullptr)
    return false;
  write(*entry_);
  return true;
}

// --- ObjectIdentificationPage -------------------------------------------------------------------

ObjectIdentificationPage::ObjectIdentificationPage(QWidget* parent)
    : ObjectPage(window_id::kIdentificationPage, parent) {
  setDialogSize(200, 140);
  // Heights count upwards from the bottom edge of the page, so the fields go down the page at 117,
  // 97, 77, 57 and 37.
  int bottom = 117;
  for (const IdentificationField& field : kFields) {
    addEntryField(field.id, {77, bottom, 193, bottom + 8}, kFieldLimit);
    bottom -= 20;
  }
  addPushButton(control_id::kIdentificationUndo, text_id::kUndo, {5, 5, 65, 19});
  addHelpButton(control_id::kIdentificationHelp, text_id::kHelp, {145, 5, 195, 19});
  // The labels start two units lower than the fields and take the same steps over the same table,
  // so each stays beside its field.
  bottom = 115;
  for (const IdentificationField& field : kFields) {
    addStaticText(field.label, {5, bottom, 70, bottom + 8});
    bottom -= 20;
  }
  // Focus given to the page lands in the class field; pageSelected relies on this when it focuses
  // a page.
  setFocusProxy(control<QLineEdit>(control_id::kObjectClass));
}

void ObjectIdentificationPage::show(const ProfileEntry& entry) {
  // A field whose text is empty keeps what was typed: Undo restores only what the entry holds.
  for (const IdentificationField& field : kFields) {
    std::string value;
    if ((entry.*field.read)(value))
      control<QLineEdit>(field.id)->setText(ToQString(value));
  }
}

// Writes all five texts, empty ones included, so a field the user has cleared reaches its setter
// as an empty string.
void ObjectIdentificationPage::write(ProfileEntry& entry) const {
  for (const IdentificationField& field : kFields)
    (entry.*field.set)(FromQString(control<QLineEdit>(field.id)->text()));
}

// Undo passes null to load, so the page is shown again from its own entry. Help is reported as
// handled with no further action here.
bool ObjectIdentificationPage::command(ResourceId commandId) {
  if (commandId == control_id::kIdentificationUndo) {
    load(nullptr);
    return true;
  }
  return commandId == control_id::kIdentificationHelp;
}

// --- RestrictionBox -----------------------------------------------------------------------------

RestrictionBox::RestrictionBox(QWidget* parent) : QCheckBox(parent) {
  setTristate(true);
}

// Sets the mark and the word beside it together. Calling setCheckState directly would leave the
// old word standing next to the new mark.
void RestrictionBox::setState(Qt::CheckState state) {
  setCheckState(state);
  const ResourceId text = state == Qt::PartiallyChecked ? text_id::kKeep
                          : state == Qt::Checked        ? text_id::kAllow
                                                        : text_id::kDisallow;
  setText(ToControlText(Text(text)));
}

// Qt calls this when the user toggles the box. The cycle is disallow, allow, keep and back to
// disallow, and each step goes through setState so that the word changes too.
void RestrictionBox::nextCheckState() {
  // Qt's own cycle puts the third state between the other two.
  switch (checkState()) {
    case Qt::Unchecked:
      setState(Qt::Checked);
      break;
    case Qt::Checked:
      setState(Qt::PartiallyChecked);
      break;
    case Qt::PartiallyChecked:
      setState(Qt::Unchecked);
      break;
  }
}

// --- RestrictionPage ----------------------------------------------------------------------------

const RestrictionPage::Layout RestrictionPage::kStyle = {
    window_id::kStylePage, 621, kStyleLabels, control_id::kStyleUndo, control_id::kStyleHelp};
const RestrictionPage::Layout RestrictionPage::kContext = {window_id::kContextPage, 641,
                                                           kContextLabels, control_id::kContextUndo,
                                                           control_id::kContextHelp};
const RestrictionPage::Layout RestrictionPage::kSpecial = {window_id::kSpecialPage, 661,
                                                           kSpecialLabels, control_id::kSpecialUndo,
                                                           control_id::kSpecialHelp};

// Builds one box and one label per row of the layout. The boxes are made in a first loop because
// the labels of the second need them as buddies.
RestrictionPage::RestrictionPage(const Layout& layout, QWidget* parent)
    : ObjectPage(layout.pageId, parent), layout_(layout) {
  setDialogSize(200, 140);
  for (std::size_t row = 0; row < layout.labels.size(); ++row) {
    // Row 0 is at the top, at 125, and each further row is 10 units lower: row 4 stands at 85, and
    // on the style page its box is named after 621 + 4 = 625.
    const int y = 125 - 10 * static_cast<int>(row);
    auto* box = new RestrictionBox(this);
    box->setObjectName(ObjectName(layout.firstRestriction + static_cast<ResourceId>(row)));
    place(box, {105, y, 180, y + 10});
    boxes_.push_back(box);
  }
  addPushButton(layout.undoId, text_id::kUndo, {5, 5, 65, 19});
  addHelpButton(layout.helpId, text_id::kHelp, {145, 5, 195, 19});
  // A label's mnemonic (the style page's "~Delete") takes the focus to its row's box; without
  // the box as its buddy the label would show the mark itself.
  for (std::size_t row = 0; row < layout.labels.size(); ++row) {
    const int y = 125 - 10 * static_cast<int>(row);
    addStaticText(layout.labels[row], {5, y, 90, y + 8})->setBuddy(boxes_[row]);
  }
  // Needs at least one row in the layout, which each of the three tables provides.
  setFocusProxy(boxes_.front());
}

// Kept is asked first, so a kept restriction shows the third state whatever isAllowed says. One
// that is neither kept nor allowed shows as disallowed.
void RestrictionPage::show(const ProfileEntry& entry) {
  for (std::size_t row = 0; row < boxes_.size(); ++row) {
    const auto id = static_cast<std::int32_t>(layout_.firstRestriction + row);
    boxes_[row]->setState(entry.isKept(id)      ? Qt::PartiallyChecked
                          : entry.isAllowed(id) ? Qt::Checked
                                                : Qt::Unchecked);
  }
}

// The reverse of show: every row sets one of the three states, rows nobody touched included. The
// ids must be derived in the same way as in show, or a page would store its boxes under other
// restrictions than it displayed.
void RestrictionPage::write(ProfileEntry& entry) const {
  for (std::size_t row = 0; row < boxes_.size(); ++row) {
    const auto id = static_cast<std::int32_t>(layout_.firstRestriction + row);
    switch (boxes_[row]->checkState()) {
      case Qt::PartiallyChecked:
        entry.setKept(id);
        break;
      case Qt::Checked:
        entry.setAllowed(id);
        break;
      case Qt::Unchecked:
        entry.setDisallowed(id);
        break;
    }
  }
}

// Undo drops the changes on this page alone; the other pages keep theirs.
bool RestrictionPage::command(ResourceId commandId) {
  if (commandId == layout_.undoId) {
    load(nullptr);
    return true;
  }
  return commandId == layout_.helpId;
}

// --- ObjectSettingsWindow -----------------------------------------------------------------------

ObjectSettingsWindow::ObjectSettingsWindow(QWidget* frame)
    : Canvas(window_id::kObjectSettings, frame) {
  book_ = new QWidget(this);
  book_->setObjectName(ObjectName(window_id::kObjectNotebook));
  book_->setFont(NotebookFont());
  PaintPaleGrey(*book_);
  notebook_ = new MajorTabWidget(kTabLook, book_);
  QPalette pageColours = notebook_->palette();
  pageColours.setColor(QPalette::Base, Qt::white);
  pageColours.setColor(QPalette::Button, Qt::white);
  notebook_->setPalette(pageColours);
  status_ = new QLabel(book_);
  status_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(book_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(notebook_);
  layout->addWidget(status_);
  // This order is used by number in two other places: kPageTexts for the tab and status texts, and
  // storePages for the order of storing.
  pages_ = {new ObjectIdentificationPage(notebook_),
            new RestrictionPage(RestrictionPage::kStyle, notebook_),
            new RestrictionPage(RestrictionPage::kContext, notebook_),
            new RestrictionPage(RestrictionPage::kSpecial, notebook_)};
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    PaintPaleGrey(*pages_[i]);
    notebook_->addTab(pages_[i], ToControlText(Text(kPageTexts[i].tab)));
  }
  // Connected after the tabs are added, so the change of page that Qt reports for the first tab
  // does not arrive here. The direct call below sets the first status text and focus instead.
  connect(notebook_, &QTabWidget::currentChanged, this, [this](int index) { pageSelected(index); });
  pageSelected(notebook_->currentIndex());
  notebook_->sizeTabs(book_->font());
  // Starts as an invalid size of -1 by -1, so the first page replaces it and each later page can
  // only enlarge it.
  QSize largestPage;
  for (const ObjectPage* page : pages_)
    largestPage = largestPage.expandedTo(page->size());
  notebook_->fitPages(largestPage);
  // The notebook takes its size from its layout first, because the fixed size of the window is
  // worked out from it below.
  book_->adjustSize();
  const QSize notebookSize = book_->size();
  // Height of the button strip under the notebook. Only the height is used; the width of 140 has
  // no effect.
  const int strip = DialogUnitsRect::sizeToPixels(140, 20).height();
  setFixedSize(notebookSize.width(), notebookSize.height() + strip);
  book_->setGeometry(0, 0, notebookSize.width(), notebookSize.height());
  // Added once the window has its final height: the buttons reach from 5 to 19 units above the
  // bottom edge and so fall inside the 20-unit strip, clear of the notebook.
  addPushButton(control_id::kCancel, text_id::kCancel, {80, 5, 130, 19});
  addPushButton(control_id::kOk, text_id::kOk, {10, 5, 60, 19})->setDefault(true);
}

// Qt reports -1 when there is no current page, and the check drops it before it could become a
// huge unsigned index.
void ObjectSettingsWindow::pageSelected(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return;
  status_->setText(ToQString(Text(kPageTexts[static_cast<std::size_t>(index)].status)));
  pages_[static_cast<std::size_t>(index)]->setFocus();
}

QString ObjectSettingsWindow::statusText() const {
  return status_->text();
}

QSize ObjectSettingsWindow::tabSize() const {
  return notebook_->bar().tabSize();
}

void ObjectSettingsWindow::loadPages(ProfileEntry& entry) {
  for (ObjectPage* page : pages_)
    page->load(&entry);
}

// Stores each page even after one has failed, because store() stands to the left of &&. If page 2
// returns false, pages 3, 1 and 0 are still written and the result stays false.
bool ObjectSettingsWindow::storePages() {
  bool stored = true;
  for (std::size_t i : {2u, 3u, 1u, 0u})
    stored = pages_[i]->store() && stored;
  return stored;
}

// OK closes with 1 if all pages were stored and with 2 otherwise, the same answer as Cancel, so
// callers need to test only for 1. When textsHeld() is false the window stays open, yet the
// command still counts as handled.
bool ObjectSettingsWindow::command(ResourceId commandId) {
  switch (commandId) {
    case control_id::kOk:
      if (textsHeld())
        dismiss(storePages() ? 1 : 2);
      return true;
    case control_id::kCancel:
      dismiss(2);
      return true;
    default:
      return false;
  }
}

}  // namespace editor::app::windows
