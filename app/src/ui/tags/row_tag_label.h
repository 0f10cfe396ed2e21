#pragma once

// The bordered label of one tag in a list row: the tag's dot (none for the
// neutral grey 9) and its name, with the point a quarter of the font size
// above the name's baseline on the label's vertical centre.
//
// Thread: the UI thread.

#include "ui/tag_dot.h"
#include "ui/theme/text_styles.h"

#include <QString>
#include <QWidget>

namespace qv {

class BaselineText;
class TagNameDot;

// Sizes like its one child, laid out over the same box, and places it so
// that the child's baseline lies at half the height plus `shift`; reports
// that point as its baseline, laid out and measured. A new shift lays it out
// again.
class CenterTagName : public QWidget, public BaselineReporting {
  Q_OBJECT
 public:
  // Takes `child` (owned from then on).
  CenterTagName(qreal shift, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  qreal shift() const { return shift_; }
  void setShift(qreal shift);
  qreal baseline() const override { return height() / 2.0 + shift_; }
  qreal measuredBaseline() const override { return sizeHint().height() / 2.0 + shift_; }
  QSize sizeHint() const override { return child_->sizeHint(); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  qreal shift_;
  QWidget* child_;
};

// 1 px border in on-surface at 18 %, radius 4, padding 5 left and right and
// 2 above and below; inside, a CenterTagName shifted by the scaled font size
// over 4 holding the dot ("row-tag-dot-" + name, when the colour is not 9),
// 4 px and the name on one line ("row-tag-name-" + name). The name is plain
// text. Reports the name's baseline.
class RowTagLabel : public QWidget, public BaselineReporting {
  Q_OBJECT
 public:
  RowTagLabel(QString name, int color, TextStyle style, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  int color() const { return color_; }
  // Null for the neutral grey.
  TagNameDot* dot() const { return dot_; }
  BaselineText* nameText() const { return text_; }
  CenterTagName* center() const { return center_; }

  qreal baseline() const override;
  qreal measuredBaseline() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  qreal shiftNow() const;

  QString name_;
  int color_;
  TextStyle style_;
  TagNameDot* dot_ = nullptr;
  BaselineText* text_;
  CenterTagName* center_;
};

}  // namespace qv
