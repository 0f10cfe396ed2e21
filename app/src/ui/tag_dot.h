#pragma once

// The round colour dot of a tag, and the baseline boxes that set a dot or a
// label on a line of text. Qt layouts know no baselines, so the tag views
// line their parts up through BaselineReporting: a view that says how far
// below its top its text baseline lies.
//
// Thread: the UI thread.

#include <QWidget>

namespace qv {

// A view that knows its baseline: the distance from its top to the
// alphabetic baseline of its text.
class BaselineReporting {
 public:
  virtual ~BaselineReporting() = default;
  // At the view's laid-out height.
  virtual qreal baseline() const = 0;
  // At its size hint, before any layout.
  virtual qreal measuredBaseline() const = 0;
};

// The baseline of `view`: what it reports, else the ascent of its font
// (text drawn from its top).
qreal baselineOf(const QWidget* view);
qreal measuredBaselineOf(const QWidget* view);

// A circle of `diameter` in the tag palette's colour for `index`; the grey of
// slot 9 outside 1 … 18. Takes no mouse events.
class TagDot : public QWidget {
  Q_OBJECT
 public:
  TagDot(int index, qreal diameter, QWidget* parent = nullptr);

  int index() const { return index_; }
  qreal diameter() const { return diameter_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int index_;
  qreal diameter_;
};

// Sizes like its one child, which fills it, and reports a fixed baseline
// whether laid out or not. A new distance lays it out again.
class TagDotBaseline : public QWidget, public BaselineReporting {
  Q_OBJECT
 public:
  // Takes `child` (owned from then on).
  TagDotBaseline(qreal baseline, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  void setBaseline(qreal baseline);
  qreal baseline() const override { return baseline_; }
  qreal measuredBaseline() const override { return baseline_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal baseline_;
  QWidget* child_;
};

}  // namespace qv
