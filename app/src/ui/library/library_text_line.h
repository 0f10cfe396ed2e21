#pragma once

// One line of a library row or tile: plain text cut with an ellipsis, in
// the on-surface colour (or on-surface-variant when muted) of the theme it
// stands under, read when it paints, since rows are built before they
// stand in their list.
//
// Thread: the UI thread.

#include <QLabel>

namespace qv {

class LibraryTextLine final : public QLabel {
  Q_OBJECT
 public:
  LibraryTextLine(const QString& text, qreal size, int weight, bool muted, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool muted_;
};

}  // namespace qv
