#pragma once

// A label row between a list's items (a setlist's break): the handle, an
// indent, the label and the overflow button in a row of a fixed height, on
// the surface-container-high background with a top line; the select check
// sits 46 px from its right edge.
//
// Thread: the UI thread.

#include <QWidget>
#include <functional>

namespace qv {

class LibraryRowHighlight;

struct LibraryLabelRowInputs {
  qreal height = 40;
  bool highlighted = false;
  // Usually a LibrarySectionLabel; taken.
  QWidget* label = nullptr;
  std::function<void()> onTap{};
  QWidget* reorderHandle = nullptr;
  QWidget* menuButton = nullptr;
  qreal indent = 0;
};

class LibraryLabelRow : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryLabelRow(LibraryLabelRowInputs inputs, QWidget* parent = nullptr);

  LibraryRowHighlight* frame() const { return frame_; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LibraryLabelRowInputs inputs_;
  QWidget* body_;
  LibraryRowHighlight* frame_;
};

}  // namespace qv
