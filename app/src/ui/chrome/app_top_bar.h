#pragma once

#include <QWidget>
#include <optional>
#include <vector>

namespace qv {

class WindowDragArea;
class TopNavBackButton;

// The 44-pixel bar at the top of a screen, in place of the native title
// bar: the back button, the title, the screen's own buttons, then
// WindowControls; the parts no button covers drag the window. It draws the
// theme's top-bar look: its background and, in dark themes, a 1-pixel line
// along its bottom.
class AppTopBar final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;
  // The room kept for four 44-pixel top-bar buttons.
  static constexpr int kActionsRoom = 176;
  // The leading width when the theme sets none.
  static constexpr int kLeadingWidth = 56;

  struct Options {
    QWidget* title = nullptr;         // taken
    std::vector<QWidget*> actions{};  // taken; normally 44 × 44 top-bar buttons
    // Taken and always shown; when absent, the default TopNavBackButton
    // stands on pages that can be popped.
    QWidget* backButton = nullptr;
    std::optional<int> titleSpacing{};  // the gap before the title; 16 unless given
    bool primary = true;                // the bar stands at the very top of the screen
  };

  explicit AppTopBar(Options options, QWidget* parent = nullptr);

  // The width left for the title of a bar in `context` with `available`
  // pixels: minus the leading width (on a page that can be popped), the
  // window controls and the room for four buttons; never below 0.
  static int titleWidthFor(const QWidget* context, int available);
  // Whether the page that holds `view` can be popped: it is the current,
  // not the first, page of its navigator.
  static bool pageCanPop(const QWidget* view);

  // The back button shown now, or null.
  QWidget* leading() const;
  bool isPrimary() const { return primary_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshLeading();

  WindowDragArea* area_;
  QWidget* givenBack_;
  TopNavBackButton* defaultBack_ = nullptr;
  bool primary_;
  bool followsNavigator_ = false;
};

// A top bar's title: one line of plain text in the theme's top-bar title
// style, elided at its end when the bar leaves it less room.
class TopBarTitle final : public QWidget {
  Q_OBJECT
 public:
  explicit TopBarTitle(QString text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont titleFont() const;

  QString text_;
};

}  // namespace qv
