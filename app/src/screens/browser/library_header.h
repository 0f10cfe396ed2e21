#pragma once

// The top bar of the library screens: one 44-px row with the back button
// and title, the band chip, the tab switcher, the search field, a drag
// area, the add and sort buttons, the update indicator, the global menu
// button and the window controls, each shown as the width allows (library_header_layout.h);
// while a multi-selection is active, the selection row with its count and
// actions instead. It keeps no state of its own: the scaffold gives it
// new inputs and it lays its children out again.
//
// Thread: the UI thread.

#include "screens/browser/multi_selection_actions.h"
#include "ui/band_chip_data.h"

#include <QFont>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace qv {

class AdaptiveSearchField;
class BandChip;
class GlobalMenuController;
class TabSwitcher;
class TagFilterController;

struct LibraryHeaderInputs {
  // The field stays the scaffold's: the header only places it.
  AdaptiveSearchField* searchField = nullptr;
  qreal suffixWidth = 30;
  TagFilterController* tagFilter = nullptr;
  std::optional<int> tabIndex{};
  std::function<void(int)> onSelectTab{};
  QString newItemLabel{};
  QString newItemKeys{};
  std::function<void()> onNewItem{};
  QString sortLabel{};
  QString sortTooltip{};
  QString sortKeys{};
  std::function<void()> onCycleSort{};
  bool hideTabSwitcher = false;
  // Told after each layout whether the width alone hides the switcher.
  std::function<void(bool)> onTabSwitcherHiddenByWidth{};
  std::optional<BandChipData> bandChip{};
  std::optional<QString> backTitle{};
  std::function<void()> onBack{};
  // The selection row replaces the normal row while given.
  std::optional<MultiSelectionActionsInputs> selection{};
};

class LibraryHeader : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryHeader(LibraryHeaderInputs inputs, QWidget* parent = nullptr);

  void setInputs(LibraryHeaderInputs inputs);
  const LibraryHeaderInputs& inputs() const { return inputs_; }
  // Views by their keys while shown (null otherwise), for tests and help.
  QWidget* shown(const QString& key) const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the children were built in besides the inputs.
  struct Look {
    QRgb ink = 0;
    QRgb iconInk = 0;
    qreal ratio = 1;
    QFont font;
    GlobalMenuController* menu = nullptr;
    bool operator==(const Look& other) const = default;
  };
  Look lookNow();
  void rebuild();
  void relayout();
  void placeNormalRow();
  void placeSelectionRow();
  // Places the buttons at the right end; returns their left edge.
  int placeTrailing(bool actionButtons);

  LibraryHeaderInputs inputs_;
  Look builtLook_;
  QAbstractButton* back_ = nullptr;
  QLabel* title_ = nullptr;
  BandChip* chip_ = nullptr;
  // The chip's box, the coach tour's target.
  QWidget* chipTarget_ = nullptr;
  TabSwitcher* tabs_ = nullptr;
  QAbstractButton* add_ = nullptr;
  QAbstractButton* sort_ = nullptr;
  QWidget* menu_ = nullptr;
  QWidget* drag_ = nullptr;
  QWidget* controls_ = nullptr;
  QWidget* update_ = nullptr;
  QWidget* selectionLabel_ = nullptr;
  MultiSelectionActions* actions_ = nullptr;
  bool reportPending_ = false;
  bool lastHiddenByWidth_ = false;
};

}  // namespace qv
