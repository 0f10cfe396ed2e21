#pragma once

#include <QWidget>

class QVariantAnimation;

namespace qv {

inline constexpr int kFocusRingAnimationMs = 120;
inline constexpr qreal kFocusRingBorder = 1.2;

// A box around its child that shows focus: while focused a primary
// background at 0.07 and a 1.2 primary border drawn inside the box,
// animated over 120 ms. The border's room is kept while unfocused, so
// focusing never moves or resizes the child. The corner radius is 4 when
// compact, else the given one (8; 10 around a choice pill).
//
// Thread: the UI thread.
class FocusRing : public QWidget {
  Q_OBJECT
 public:
  FocusRing(QWidget* child, int padding, qreal radius = 8, bool compact = false, QWidget* parent = nullptr);

  void setFocused(bool focused);
  bool isFocused() const { return focused_; }
  qreal cornerRadius() const { return compact_ ? 4 : radius_; }
  // How far the focus look is shown: 0 unfocused, 1 focused.
  qreal focusProgress() const { return progress_; }
  QWidget* child() const { return child_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* child_;
  qreal radius_;
  bool compact_;
  bool focused_ = false;
  qreal progress_ = 0;
  QVariantAnimation* animation_;
};

}  // namespace qv
