#pragma once

#include <QWidget>

namespace qv {

class MessageBarHost;

// Wraps the root view when the library's database runs without its
// exclusive lock: shows its child unchanged and, after the first frame in
// which it is shown and only if it is still shown then, the notice at the
// bottom of the window for 4 s, once.
//
// Thread: the UI thread.
class LockUnavailableNotice : public QWidget {
  Q_OBJECT
 public:
  // Takes `child`; `messages` is not owned.
  LockUnavailableNotice(QWidget* child, MessageBarHost* messages, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }

 private:
  QWidget* child_;
  MessageBarHost* messages_;
};

}  // namespace qv
