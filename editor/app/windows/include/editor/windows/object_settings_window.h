// The settings of one object of an access profile: a notebook with the object's identification
// and its three pages of restrictions, over OK and Cancel. The pages write into the entry only
// when OK is pressed.
#pragma once

#include <QCheckBox>
#include <array>
#include <span>
#include <vector>

#include "editor/windows/canvas.h"
#include "editor/windows/notebook_tab_bar.h"
#include "profiles/profile_entry.h"
#include "profiles/profile_record.h"

class QLabel;

namespace editor::app::windows {

// One page of the notebook: loads from and stores into the entry it was last given.
class ObjectPage : public Canvas {
 public:
  ObjectPage(ResourceId id, QWidget* parent) : Canvas(id, parent) {}
  // Without an entry the page reloads from the one it remembers (its Undo).
  void load(profiles::ProfileEntry* entry);
  // False, writing nothing, when the page was never given an entry.
  bool store();

 protected:
  virtual void show(const profiles::ProfileEntry& entry) = 0;
  virtual void write(profiles::ProfileEntry& entry) const = 0;

 private:
  profiles::ProfileEntry* entry_ = nullptr;
};

class ObjectIdentificationPage : public ObjectPage {
 public:
  // Long enough for any text a record holds, so that what a field shows is what it stores.
  static constexpr int kFieldLimit = static_cast<int>(profiles::ProfileRecord::kMaxWrittenSize -
                                                      profiles::ProfileRecord::kHeaderSize - 2);

  explicit ObjectIdentificationPage(QWidget* parent);
  bool command(ResourceId commandId) override;

 protected:
  void show(const profiles::ProfileEntry& entry) override;
  void write(profiles::ProfileEntry& entry) const override;
};

// A three-state box that steps unchecked, checked, indeterminate and names its state in its text.
class RestrictionBox : public QCheckBox {
 public:
  explicit RestrictionBox(QWidget* parent);
  void setState(Qt::CheckState state);

 protected:
  void nextCheckState() override;
};

class RestrictionPage : public ObjectPage {
 public:
  struct Layout {
    ResourceId pageId;
    ResourceId firstRestriction;
    std::span<const ResourceId> labels;  // one per restriction, in id order
    ResourceId undoId;
    ResourceId helpId;
  };
  static const Layout kStyle;
  static const Layout kContext;
  static const Layout kSpecial;

  RestrictionPage(const Layout& layout, QWidget* parent);
  bool command(ResourceId commandId) override;

 protected:
  void show(const profiles::ProfileEntry& entry) override;
  void write(profiles::ProfileEntry& entry) const override;

 private:
  const Layout& layout_;
  std::vector<RestrictionBox*> boxes_;
};

class ObjectSettingsWindow : public Canvas {
 public:
  explicit ObjectSettingsWindow(QWidget* frame);

  // Every page takes the entry and shows it.
  void loadPages(profiles::ProfileEntry& entry);
  // Every page is asked, even after one failed; true when all stored.
  bool storePages();
  bool command(ResourceId commandId) override;

  QTabWidget& notebook() const { return *notebook_; }
  // The status text of the page the notebook shows, centred under its pages.
  QString statusText() const;
  // Every major tab has this size: as wide as the longest tab text needs in the notebook's font.
  QSize tabSize() const;

 private:
  void pageSelected(int index);

  QWidget* book_;  // the notebook control: its tabs, pages and status line
  MajorTabWidget* notebook_;
  QLabel* status_;
  std::array<ObjectPage*, 4> pages_{};  // identification, style, context, special
};

}  // namespace editor::app::windows
