#include "main/startup/database_checks.h"

#include "auth/cloud_app_started.h"
#include "core/errors.h"
#include "db/database.h"

namespace qv {

QCoro::Task<bool> databaseLockUnavailable(const Database& database) {
  const auto rows = co_await database.select(QStringLiteral("PRAGMA locking_mode"));
  if (rows.isEmpty()) throw StateError(QStringLiteral("PRAGMA locking_mode gave no row"));
  // Lower-cased first, so "NORMAL" and "normal" both give true, while "exclusive" gives false.
  co_return rows.first().at(QStringLiteral("locking_mode")).toText().toLower() == u"normal";
}

bool usesGrpcFirestore(const AuthService&) { return cloudAppStarted(); }

}  // namespace qv
