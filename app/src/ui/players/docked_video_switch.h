#pragma once

#include <QObject>

namespace qv {

// Whether the docked video is hidden; off when start-up creates it. Shared by
// the root view, the mini player bar and the player keys. UI thread.
class DockedVideoSwitch : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    Q_EMIT hiddenChanged(hidden);
  }

 Q_SIGNALS:
  void hiddenChanged(bool hidden);

 private:
  bool hidden_ = false;
};

}  // namespace qv
