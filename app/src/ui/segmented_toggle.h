#pragma once

// A few short options side by side as joined segments, 24 high, under one
// outline: one keyboard stop whose segments never take the focus. The arrow
// keys step through the options with wrap-around, or Space advances to the
// next one. With fill width the segments share the width equally and show
// their icons only when every one has room for its icon.
//
// The parent owns the selection: on-changed reports a choice, and the
// parent shows it with setSelectedIndex (nothing changes until then).
// Callbacks run inside runGuarded: one that throws leaves one log line and
// the control as it was.
//
// Thread: the UI thread.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace qv {

enum class SegmentedToggleKeyboard { arrows, space };

// The segment height and the animation of a segment's colours.
inline constexpr int kSegmentHeight = 24;
inline constexpr int kSegmentColorAnimationMs = 200;

struct SegmentedToggleOptions {
  QStringList labels;  // at least one
  int selectedIndex = 0;
  std::function<void(int)> onChanged;
  SegmentedToggleKeyboard keyboard = SegmentedToggleKeyboard::arrows;
  qreal horizontalPadding = 10;
  bool fillWidth = false;
  QString tooltipMessage;
  QString tooltipKey;
  // The view shown before option i's label; the toggle owns what it returns.
  std::function<QWidget*(int)> iconBuilder;
  // Down arrow in arrows mode; without it Down reaches the parent.
  std::function<void()> onArrowDown;
};

// Segment widths for fill width: S = W − (n − 1) for the dividers, each
// floor(S / n) and the last the rest.
std::vector<int> segmentFillWidths(int width, int count);

namespace segmented_toggle_detail {

// One option: its label, the icon when shown, primary fill when selected,
// outer corners of radius 3.
class Segment : public QWidget {
  Q_OBJECT
 public:
  Segment(QString label, QWidget* icon, std::function<void()> onTap, QWidget* parent);

  void setLook(bool selected, bool first, bool last, bool fill, qreal padding, bool iconShown);
  bool isSelected() const { return selected_; }
  QWidget* icon() const { return icon_; }
  const QString& label() const { return label_; }
  // The width of its content: the label, the icon and gap when shown, the
  // padding.
  int naturalWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont labelFont() const;
  int labelWidth() const;
  void placeIcon();
  // The icon's size and colour, through the segment's icon theme.
  void passIconColor();

  QString label_;
  QWidget* icon_;
  std::function<void()> onTap_;
  bool selected_ = false;
  bool first_ = false;
  bool last_ = false;
  bool fill_ = false;
  bool iconShown_ = false;
  qreal padding_ = 10;
};

}  // namespace segmented_toggle_detail

class SegmentedToggle : public QWidget {
  Q_OBJECT
 public:
  // Throws ArgumentError without labels.
  explicit SegmentedToggle(SegmentedToggleOptions options, QWidget* parent = nullptr);

  int selectedIndex() const { return options_.selectedIndex; }
  void setSelectedIndex(int index);
  const std::vector<segmented_toggle_detail::Segment*>& segments() const { return segments_; }
  // Whether the segments show their icons now.
  bool iconsShown() const { return iconsShown_; }
  // Border of the outline: 1.6 primary while focused, else 1.
  qreal outlineWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void select(int index);
  void choose(int index);
  void relayout();

  SegmentedToggleOptions options_;
  std::vector<segmented_toggle_detail::Segment*> segments_;
  QWidget* outline_;
  bool iconsShown_ = false;
};

}  // namespace qv
