#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

namespace qv {

// The immediate sync of one set of engines. Each handler made from a
// function takes a new installation number, kept by its copies, so that
// setting a copy of the handler already set is no change (functions cannot
// be compared). The default handler is none.
class SyncNowHandler {
 public:
  SyncNowHandler() = default;
  explicit SyncNowHandler(std::function<void()> run);

  explicit operator bool() const { return static_cast<bool>(run_); }
  void operator()() const {
    if (run_) run_();
  }
  // The same installation (none equals none).
  bool operator==(const SyncNowHandler& other) const { return installation_ == other.installation_; }

 private:
  quint64 installation_ = 0;
  std::function<void()> run_;
};

// The manual "sync now" of the current band: the home view binds the
// running engines' immediate sync and unbinds it when they go. Created
// empty at start-up. UI thread.
class SyncNowController : public QObject {
  Q_OBJECT
 public:
  using Handler = SyncNowHandler;
  using QObject::QObject;

  // Stores `handler` (none: no handler); changed() only when it is another
  // installation than the one stored.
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
