#pragma once

// The song library's tab switcher: the Songs and Setlists segments in a
// 44-high strip on the raised surface (radius 8), with its compact form
// (only the selected segment labelled) and its icons-only form.
//
// Thread: the UI thread.

#include "ui/widgets/view_assets.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace qv {

class IconView;

// The fade of a segment's tint and padding when the selection moves.
inline constexpr int kTabSegmentAnimationMs = 150;
inline constexpr int kTabSegmentPillHeight = 40;

namespace tab_switcher_detail {

// One pill-shaped choice: the icon (26 with the label, 36 without) and the
// label (13, 700 when selected, else 500, cut with an ellipsis past its
// maximum width) in the accent when selected (primary without
// AppAccents), else on-surface-variant; a 40-high pill with padding 12
// (8 without the label), tinted primary at 0.16 when selected, radius 6.
// The whole height the parent gives takes taps; it is a focus stop that
// Space and Enter activate. Without the label it carries the label as
// tooltip. The parent owns the selection and calls setState to show a new
// one; on-tap runs also on the selected segment (inside runGuarded).
class Segment : public QWidget {
  Q_OBJECT
 public:
  Segment(QString label, ViewIcon icon, bool selected, std::function<void()> onTap, bool labelShown,
          std::optional<qreal> labelMaxWidth, QWidget* parent = nullptr);

  // Shows a new selection or label visibility: tint and padding fade over
  // 150 ms, everything else changes at once.
  void setState(bool selected, bool labelShown);

  bool isSelected() const { return selected_; }
  bool labelShown() const { return labelShown_; }
  IconView* iconView() const { return icon_; }
  QColor contentColor() const;
  QFont labelFont() const;
  // The label as drawn (cut to the maximum width), empty when hidden.
  QString shownLabel() const;
  // The pill now: its padding and its tint's opacity (0 … 0.16).
  qreal padding() const { return padding_; }
  qreal tintOpacity() const { return tint_; }
  QRectF pillRect() const;
  QVariantAnimation* animation() const { return animation_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int labelWidth() const;
  qreal contentLeft() const;
  void placeIcon();
  void applyState();
  void tap();

  QString label_;
  bool selected_;
  std::function<void()> onTap_;
  bool labelShown_;
  std::optional<qreal> labelMaxWidth_;
  IconView* icon_;
  QVariantAnimation* animation_;
  qreal padding_;
  qreal tint_;
  qreal fromPadding_ = 0;
  qreal fromTint_ = 0;
};

}  // namespace tab_switcher_detail

class TabSwitcher : public QWidget {
  Q_OBJECT
 public:
  TabSwitcher(int selectedIndex, std::function<void(int)> onSelect, bool compact = false,
              std::optional<qreal> labelMaxWidth = std::nullopt, bool iconsOnly = false, QWidget* parent = nullptr);

  // Shows a new selection and form in place.
  void setState(int selectedIndex, bool compact, bool iconsOnly);
  int selectedIndex() const { return selected_; }
  tab_switcher_detail::Segment* segment(int index) const { return segments_[index]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool labelShownFor(int index) const;

  int selected_;
  std::function<void(int)> onSelect_;
  bool compact_;
  bool iconsOnly_;
  tab_switcher_detail::Segment* segments_[2];
};

}  // namespace qv
