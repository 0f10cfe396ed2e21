/*
 * Keeps the screen awake through the desktop's ScreenSaver service on D-Bus. Inhibit answers
 * asynchronously with a cookie that UnInhibit needs later. wanted_ holds the latest wish,
 * requesting_ marks a call in flight and cookie_ the inhibition held, so acquire and release may
 * arrive in any order around the reply.
 */
#include "main/platform/dbus_screen_awake.h"

#include "main/platform/platform_screen_awake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace qv {
namespace {

Q_LOGGING_CATEGORY(lcScreenAwake, "qv.screen_awake")

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
  return QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, method);
}

}  // namespace

DbusScreenAwake::DbusScreenAwake(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

DbusScreenAwake::~DbusScreenAwake() {
  if (cookie_) uninhibit(*cookie_);
}

void DbusScreenAwake::acquire() {
  wanted_ = true;
  // One inhibition is enough: a repeated acquire, or one made while a reply is pending, only
  // renews the wish.
  if (cookie_ || requesting_ || !bus_.isConnected()) return;
  requesting_ = true;
  QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
  call << QStringLiteral("Quorvella") << QStringLiteral("Performing a song");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // Cleared before the error check, so that after a failed call the next acquire can ask again.
    requesting_ = false;
    const QDBusPendingReply<quint32> reply = *done;
    if (reply.isError()) {
      qCDebug(lcScreenAwake) << "inhibit failed:" << reply.error().message();
      return;
    }
    // The wish may have changed meanwhile. After acquire and release before the reply, release
    // found no cookie to give back, so the cookie arriving now is returned at once; a further
    // acquire before the reply would make it stay.
    if (wanted_) {
      cookie_ = reply.value();
    } else {
      uninhibit(reply.value());
    }
  });
}

void DbusScreenAwake::release() {
  wanted_ = false;
  if (!cookie_) return;
  const quint32 cookie = *cookie_;
  // Cleared before the call, so the destructor or a second release does not return the same cookie
  // again.
  cookie_.reset();
  uninhibit(cookie);
}

void DbusScreenAwake::uninhibit(quint32 cookie) {
  if (!bus_.isConnected()) return;
  QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
  call << cookie;
  // No reply is awaited: a failure changes nothing for the user.
  bus_.call(call, QDBus::NoBlock);
}

ScreenAwake& processScreenAwake() {
  // Created on first use and not deleted, so its destructor does not run during static destruction
  // at process end.
  static auto* awake = new DbusScreenAwake();
  return *awake;
}

}  // namespace qv
