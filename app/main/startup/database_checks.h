#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

class AuthService;
class Database;

// True when the open database runs without its exclusive lock ("PRAGMA
// locking_mode" answers "normal"). Fails with the statement's error. UI
// thread.
QCoro::Task<bool> databaseLockUnavailable(const Database& database);

// Whether the system's own document-store client is used: exactly when the
// cloud app started.
bool usesGrpcFirestore(const AuthService& auth);

}  // namespace qv
