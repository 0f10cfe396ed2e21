#pragma once

// The keyboard help: the shortcut rows of the screen the user is on and the
// universal rows, grouped into titled sections shown one at a time as tabs,
// in a dialog driven from the keyboard. F1 opens it (through the screen's
// layer) and F1 again closes it; the digits 1 to 9 and Left/Right switch
// sections, Up/Down and PgUp/PgDn scroll the shown one; Esc, Enter, the
// close button and a click outside close it. UI thread only.

#include "keyboard/shortcut_entry.h"
#include "ui/keyboard/shortcut_layer.h"

#include <qcoro/qcorotask.h>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;

namespace qv {

struct AppTheme;
class DialogTabBar;

// One tab of the help: its title and its rows in display order.
struct ShortcutHelpSection {
  QString title;
  std::vector<ShortcutEntry> entries;
};

// The sections of `rows` as the help lists them: rows neither hidden nor
// refused by their enabledWhen (asked now, once per row); none when no row
// is left; one section per distinct help section in order of first
// appearance, rows without one under `defaultTitle`. Pure but for the
// predicates.
std::vector<ShortcutHelpSection> shortcutSectionsFor(const std::vector<ShortcutEntry>& rows,
                                                     const QString& defaultTitle);

// The help's tabs: the sections of `screenRows` (default "This screen"),
// then the sections of `universalRows` (default "Everywhere"), each joining
// a section of the same title or added at the end. With a `screenName`,
// universal rows that exclude that screen, or whose keys label and
// description a listed screen row repeats, are left out; without one none
// is.
std::vector<ShortcutHelpSection> mergedShortcutSections(const std::vector<ShortcutEntry>& screenRows,
                                                        const std::vector<ShortcutEntry>& universalRows,
                                                        const std::optional<QString>& screenName);

// Whether a help dialog exists now: set when its view is built, cleared
// when it is destroyed. Process-wide; false after every test.
bool shortcutHelpOpen();

// Opens the help over the navigator nearest `context` with the rows of
// `screenName` (none: universal rows only) and, when `showUniversal`, the
// universal rows; an unknown name lists the universal rows only. The rows
// are read once, now: rows registered while it is open do not change it.
// Completes when the help closes. While a help is open it closes that one
// instead and completes at once, so F1 toggles. Throws StateError when no
// navigator stands above `context`.
QCoro::Task<> showShortcutsHelp(QWidget* context, std::optional<QString> screenName = std::nullopt,
                                bool showUniversal = true);

// A keys column and the description: padding 8 x 5, the keys 184 wide (key
// caps, or the gesture label for a gesture row), 10 of gap, the
// description (plain text, wrapping) 3 lower. Shaded rows are filled with
// on-surface at 0.06, radius 6. Its texts take the style of the section
// view they stand in (12.5, on-surface-variant).
class ShortcutHelpRow : public QWidget {
  Q_OBJECT
 public:
  ShortcutHelpRow(const ShortcutEntry& entry, bool shaded, QWidget* parent = nullptr);

  bool isShaded() const { return shaded_; }
  QWidget* keysColumn() const { return keys_; }
  QLabel* description() const { return description_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool shaded_;
  QWidget* keys_;
  QLabel* description_;
};

// A gesture's keys text: the touch glyph (14, on-surface-variant), 5 of gap
// and the text in the row's style; shown whatever the key-hints switch says.
class ShortcutGestureLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ShortcutGestureLabel(const QString& text, QWidget* parent = nullptr);

  QLabel* text() const { return text_; }

 private:
  QLabel* text_;
};

// One section's rows, stretched to the width, odd rows shaded, in a scroll
// view with padding 20, 14, 20, 18; each keeps its own scroll offset. The
// rows start in the text style of `theme` and follow the theme above them
// once shown.
class ShortcutSectionView : public QScrollArea {
  Q_OBJECT
 public:
  ShortcutSectionView(const ShortcutHelpSection& section, const AppTheme& theme, QWidget* parent = nullptr);

  const std::vector<ShortcutHelpRow*>& rows() const { return rows_; }
  // The height the rows ask for at `width`, padding included.
  int naturalHeight(int width) const;
  // Jumps by `distance`, clamped to the scroll range; nothing before the
  // rows are laid out.
  void scrollBy(qreal distance);
  // Jumps by `fraction` of the viewport height.
  void scrollByPage(qreal fraction);

 private:
  QWidget* inner_;
  std::vector<ShortcutHelpRow*> rows_;
};

// The help's view inside its dialog frame: the tabbed header (keyboard
// icon, "Keyboard shortcuts", the screen name as badge), a divider, with
// two or more sections the tab strip and a second divider, then the
// sections stacked so only the selected one shows (an empty box without
// any). It holds the keys and takes the focus when it opens; its rows start
// in `theme`, the theme the dialog opens under.
class ShortcutsHelpView : public ShortcutLayer {
  Q_OBJECT
 public:
  ShortcutsHelpView(std::optional<QString> screenName, std::vector<ShortcutHelpSection> sections, const AppTheme& theme,
                    std::function<void()> onClose, QWidget* parent = nullptr);
  ~ShortcutsHelpView() override;

  int selected() const { return selected_; }
  int sectionCount() const { return static_cast<int>(sections_.size()); }
  ShortcutSectionView* sectionView(int index) const { return views_.at(static_cast<std::size_t>(index)); }
  // The tab strip, or null with fewer than two sections.
  DialogTabBar* tabBar() const { return tabBar_; }
  // Selects section `index` when there is one.
  void selectIndex(int index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  void selectDelta(int step);
  void buildTabBar();
  ShortcutSectionView* shown() const;

  std::vector<ShortcutHelpSection> sections_;
  std::vector<ShortcutSectionView*> views_;
  int selected_ = 0;
  QWidget* header_ = nullptr;
  QWidget* tabHost_ = nullptr;
  DialogTabBar* tabBar_ = nullptr;
  QWidget* stackHost_ = nullptr;
  QStackedLayout* stack_ = nullptr;
};

}  // namespace qv
