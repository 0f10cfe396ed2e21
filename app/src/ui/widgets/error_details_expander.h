#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

// A long technical error under its message: "Details" reveals the full
// text, selectable, at 12 in on-surface-variant, and "Hide details" folds it
// again. With the copy flag a 16-pixel copy button ("Copy error details")
// puts the text on the clipboard as plain text.
class ErrorDetailsExpander : public QWidget {
  Q_OBJECT
 public:
  ErrorDetailsExpander(const QString& details, bool copyable, QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  QPushButton* toggleButton() const { return toggle_; }
  QLabel* detailsLabel() const { return details_; }
  QToolButton* copyButton() const { return copy_; }  // null without the copy flag

 private:
  void setExpanded(bool expanded);

  QString text_;
  bool expanded_ = false;
  QPushButton* toggle_;
  QWidget* row_;
  QLabel* details_;
  QToolButton* copy_ = nullptr;
};

}  // namespace qv
