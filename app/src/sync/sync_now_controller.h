#pragma once

#include <QObject>
#include <functional>

namespace qv {

// The manual "sync now" of the current band: the home view binds the
// running engines' immediate sync and unbinds it when they go. Created
// empty at start-up. UI thread.
class SyncNowController : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void()>;
  using QObject::QObject;

  // Stores `handler` (empty: none); changed() unless both the old and the
  // new one are none (handlers have no identity, so a new one always
  // counts as a change).
  void setHandler(Handler handler);
  bool hasHandler() const { return static_cast<bool>(handler_); }
  // Runs the handler when one is set.
  void syncNow() const;

 Q_SIGNALS:
  void changed();

 private:
  Handler handler_;
};

}  // namespace qv
