#pragma once

// The open global menu: a scrim over the window and, centred at the top, a
// panel with the header (the bound screen's name and the menu keys), the
// pinned strip, the scrolling rows of the screen's items and a footer of
// tiles for the application items. It holds one highlighted entry, takes
// every key while it has the focus, and runs a chosen item after closing
// the menu. GlobalMenuHost (global_menu_host.h) makes one per opening.
//
// Thread: the UI thread. An item's action runs only when it is chosen;
// closing the menu without choosing runs none.

#include "keyboard/one_shot_timers.h"
#include "menu/global_menu_controller.h"
#include "ui/persistent_choice_list.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QEasingCurve;
class QScrollArea;
class QVBoxLayout;

namespace qv {

inline constexpr std::chrono::milliseconds kMenuOpenDuration{110};
inline constexpr std::chrono::milliseconds kMenuHighlightScrollDuration{120};
// One animation frame; the last one of an animation is shorter.
inline constexpr std::chrono::milliseconds kMenuAnimationFrame{16};
inline constexpr int kMenuPanelMaxWidth = 380;
inline constexpr int kMenuPanelTop = 50;  // 44 + 6 below the safe area's top
inline constexpr int kMenuPanelMargin = 12;
inline constexpr qreal kMenuPanelRadius = 14;
inline constexpr qreal kMenuPanelElevation = 12;
inline constexpr qreal kMenuScrimAlpha = 0.35;
inline constexpr qreal kMenuOpenSlide = -10;
inline constexpr int kMenuFooterGap = 6;
inline constexpr int kMenuEmptyFooterGap = 8;

namespace global_menu_detail {

class MenuFooterItem;
class MenuLabel;
class MenuRow;

// Runs `apply` with the eased progress of `duration`, in frames of
// `timers`: once with 0 at start, last with 1.
class TimedCurve {
 public:
  TimedCurve(OneShotTimers& timers, std::chrono::milliseconds duration, std::function<qreal(qreal)> ease,
             std::function<void(qreal)> apply);
  ~TimedCurve();
  // Starts from 0, also while running.
  void start();

 private:
  void nextFrame();

  OneShotTimers& timers_;
  std::chrono::milliseconds duration_;
  std::function<qreal(qreal)> ease_;
  std::function<void(qreal)> apply_;
  std::chrono::milliseconds elapsed_{0};
  std::unique_ptr<OneShotTimer> frame_;
  std::unique_ptr<OneShotTimer> spent_;
};

// The panel's surface: raised, rounded, clipping its content; clicks on it
// never reach the scrim.
class MenuPanel : public QWidget {
  Q_OBJECT
 public:
  explicit MenuPanel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One entry of the navigation list: the view of a row, or of a tile in a
// run of compact rows or in the footer. `line` is the row or the run's
// line, the one scrolled to.
struct NavView {
  MenuRow* row = nullptr;
  MenuFooterItem* tile = nullptr;
  QWidget* line = nullptr;

  QWidget* view() const;
  void setHighlighted(bool highlighted) const;
};

class GlobalMenuOverlay : public QWidget {
  Q_OBJECT
 public:
  // `items` are the bound screen's items of this opening.
  GlobalMenuOverlay(GlobalMenuController& controller, std::vector<GlobalMenuItem> items, OneShotTimers& timers,
                    QWidget* parent);
  ~GlobalMenuOverlay() override;

  // Closes the choice list the menu opened, before the overlay goes.
  void dismiss();

  const std::vector<GlobalMenuItem>& items() const { return items_; }
  // Indexes into items(): the rows (not of section `app`, not hidden by
  // `visibleWhen`), the footer items (section `app`, fixed for this
  // opening) and the two joined, which `highlight` indexes.
  std::vector<int> rowItems() const;
  const std::vector<int>& footerItems() const { return footerItems_; }
  std::vector<int> navItems() const;
  int highlight() const { return highlight_; }
  // The view of navigation entry `index`, or null.
  QWidget* navView(int index) const;

  MenuPanel* panel() const { return panel_; }
  QWidget* header() const { return header_; }
  MenuLabel* headerTitle() const { return title_; }
  // The padded box of the pinned controls, or null when there are none.
  QWidget* pinnedStrip() const { return pinnedStrip_; }
  QScrollArea* rowList() const { return list_; }
  QWidget* footer() const { return footer_; }
  qreal panelOpacity() const { return opacity_; }
  qreal panelOffset() const { return offset_; }

  // Selects `item` (an index into items()), as rows, tiles, Enter, letters
  // and shortcut keys do.
  void invoke(int item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool handleKey(const QKeyEvent& event);
  bool stepKeys(const QKeyEvent& event);
  // Steps `item` down or up when the event is one of that direction's keys
  // and the stepper allows it; whether it was such a key.
  bool stepOnKey(const QKeyEvent& event, const GlobalMenuItem& item, bool increment);
  std::optional<int> letterItem(const QKeyEvent& event) const;
  std::optional<int> activatorItem(const QKeyEvent& event) const;
  void moveWithinRun(int direction);
  void setHighlight(int index);
  void showHighlight();
  void ensureHighlightedVisible();
  void buildPanel();
  void buildRowList();
  void buildFooter();
  void rebuildPinned();
  void onRevision();
  void placePanel();
  void applyOpening(qreal t);
  QWidget* rowViewOfItem(int item) const;

  GlobalMenuController& controller_;
  std::vector<GlobalMenuItem> items_;
  OneShotTimers& timers_;
  std::vector<int> footerItems_;
  std::vector<int> builtRows_;
  std::vector<NavView> rowViews_;
  std::vector<NavView> footerViews_;
  int highlight_ = 0;
  CloseChoiceList closeChoiceList_;
  MenuPanel* panel_;
  QVBoxLayout* panelLayout_;
  QWidget* header_ = nullptr;
  MenuLabel* title_ = nullptr;
  QWidget* pinnedBox_ = nullptr;
  QWidget* pinnedStrip_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* footer_ = nullptr;
  qreal opacity_ = 0;
  qreal offset_ = kMenuOpenSlide;
  int scrollFrom_ = 0;
  int scrollTo_ = 0;
  std::unique_ptr<TimedCurve> opening_;
  std::unique_ptr<TimedCurve> scroll_;
  bool scrollQueued_ = false;
};

}  // namespace global_menu_detail
}  // namespace qv
