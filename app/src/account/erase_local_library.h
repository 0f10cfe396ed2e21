#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace qv {

class LocalIdentity;
class Repositories;

// Removes the whole local library after the account was deleted: every band
// row of the database and then each of `bandIds` not among them, band by
// band, its content tombstoned (by the identity's uid, "local-user" before
// sign-in) and purged with the songs' file and local audio rows, then the
// band with its memberships and settings.
// Nothing goes to the trash; nothing can be restored. Database errors reach
// the caller, the bands before the failing one staying erased. UI thread;
// `repositories` and `identity` must outlive the task.
QCoro::Task<> eraseLocalLibrary(QStringList bandIds, const Repositories& repositories, const LocalIdentity& identity);

}  // namespace qv
