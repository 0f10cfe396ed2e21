#pragma once

// The round colour dot of a tag: a circle of `diameter` in the tag
// palette's colour for `index` (the neutral grey of slot 9 outside 1 … 18).
// The tag views own it from then on.
//
// Thread: the UI thread.

#include <QWidget>

namespace qv {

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

}  // namespace qv
