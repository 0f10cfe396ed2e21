#pragma once

// The screen-awake facility of a Linux desktop: the session bus's
// org.freedesktop.ScreenSaver Inhibit and UnInhibit. Replies come
// asynchronously; a release before the cookie arrived uninhibits once it
// does. Every failure (no bus, no service, an error reply) is ignored.
//
// Thread: the UI thread.

#include "ui/foundation/screen_awake.h"

#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>

namespace qv {

class DbusScreenAwake final : public QObject, public ScreenAwake {
  Q_OBJECT
 public:
  explicit DbusScreenAwake(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~DbusScreenAwake() override;

  void acquire() override;
  void release() override;

 private:
  void uninhibit(quint32 cookie);

  QDBusConnection bus_;
  bool wanted_ = false;
  bool requesting_ = false;
  std::optional<quint32> cookie_;
};

}  // namespace qv
