#pragma once

// The small circular progress indicator of the first-run views and of busy
// dialog buttons: an arc of a given stroke turning once a second in a square
// of a given side.
//
// Thread: the UI thread.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace qv {

class BusyIndicator : public QWidget {
  Q_OBJECT
 public:
  BusyIndicator(int side, qreal stroke, QColor color, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(side_, side_); }
  qreal stroke() const { return stroke_; }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int side_;
  qreal stroke_;
  QColor color_;
  QVariantAnimation* turn_;
};

}  // namespace qv
