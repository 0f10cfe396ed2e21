#pragma once

// Which identities have signed in on this device, whose notes the current
// user must not adopt, and the notes held back for an identity that signed
// in again. Stateless apart from two settings string sets, which only grow.
// UI thread; the repositories outlive the tasks. Settings and database
// errors reach the caller.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace qv {

class DriftSettingsRepository;
class Repositories;

inline constexpr char16_t kKnownAnonymousUidsKey[] = u"knownAnonymousUids";
inline constexpr char16_t kKnownGoogleUidsKey[] = u"knownGoogleUids";

// Adds `uid` to "knownAnonymousUids" for a guest, else to "knownGoogleUids"
// (an account of any provider); the set is rewritten only for a new uid.
QCoro::Task<> rememberDeviceIdentity(const DriftSettingsRepository& settings, bool isAnonymous, QString uid);

// The identities whose notes `uid` must not take over, each once:
// "knownGoogleUids" in stored order, then every user of a membership row
// (deleted ones too) that is not a known guest; never `uid` itself nor
// "local-user".
QCoro::Task<QStringList> foreignRealIdentities(QString uid, const Repositories& repositories);

// Marks pending the never-synced, not pending notes owned by `uid` in the
// live server-backed bands where it has a live membership, and gives how
// many; 0 without such bands, touching nothing.
QCoro::Task<qint64> reuniteQuarantinedNotes(const Repositories& repositories, QString uid);

}  // namespace qv
