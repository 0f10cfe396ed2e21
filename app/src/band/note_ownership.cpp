/*
 * Keeps two settings string sets of the uids seen on this device, guests apart from accounts, and
 * combines them with the membership rows to tell whose notes are whose. rememberDeviceIdentity
 * fills the sets that foreignRealIdentities reads, so a guest has to be remembered first, or its
 * membership rows make it count as foreign. reuniteQuarantinedNotes does not use the sets: it
 * picks bands from the repositories and leaves the update to the note repository.
 */
#include "band/note_ownership.h"

#include "core/first_value.h"
#include "core/log.h"
#include "records/band.h"
#include "repositories/band_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/settings_string_set.h"

#include <QSet>

namespace qv {

QCoro::Task<> rememberDeviceIdentity(const DriftSettingsRepository& settings, bool isAnonymous, QString uid) {
  const QString key = QString::fromUtf16(isAnonymous ? kKnownAnonymousUidsKey : kKnownGoogleUidsKey);
  QCoro::Task<bool> adding = addToSettingsStringSet(settings, key, std::move(uid));
  co_await std::move(adding);
}

QCoro::Task<QStringList> foreignRealIdentities(QString uid, const Repositories& repositories) {
  QCoro::Task<QStringList> readingGuests =
      readSettingsStringSet(repositories.settings(), QString::fromUtf16(kKnownAnonymousUidsKey));
  const QStringList guests = co_await std::move(readingGuests);
  QCoro::Task<QSet<QString>> readingUsers = repositories.memberships().distinctUserIds();
  QSet<QString> members = co_await std::move(readingUsers);
  // Guests leave only the membership users, not the stored accounts. With guests g, members g, a
  // and b, accounts b and uid a, the members become a and b, foreign grows from b to b, a, and the
  // removal below leaves b.
  for (const QString& guest : guests) members.remove(guest);
  QCoro::Task<QStringList> readingAccounts =
      readSettingsStringSet(repositories.settings(), QString::fromUtf16(kKnownGoogleUidsKey));
  QStringList foreign = co_await std::move(readingAccounts);
  // The memberships come in no order; sorted, the result does not vary.
  QStringList others = members.values();
  others.sort();
  for (const QString& member : others) {
    if (!foreign.contains(member)) foreign << member;
  }
  // Done last, because the uid may have come from the accounts or from the memberships.
  foreign.removeAll(uid);
  foreign.removeAll(QStringLiteral("local-user"));
  co_return foreign;
}

QCoro::Task<qint64> reuniteQuarantinedNotes(const Repositories& repositories, QString uid) {
  QCoro::Task<QSet<QString>> readingBands = repositories.memberships().bandIdsForUser(uid);
  const QSet<QString> memberOf = co_await std::move(readingBands);
  if (memberOf.isEmpty()) co_return 0;
  QCoro::Task<QList<Band>> readingLive = firstValueOf(repositories.bands().watchAll());
  const QList<Band> live = co_await std::move(readingLive);
  QStringList bandIds;
  for (const Band& band : live) {
    if (isServerBacked(band) && memberOf.contains(band.id)) bandIds << band.id;
  }
  if (bandIds.isEmpty()) co_return 0;
  QCoro::Task<qint64> resuming = repositories.notes().resumeSyncForOwner(bandIds, uid);
  const qint64 resumed = co_await std::move(resuming);
  if (resumed > 0) {
    debugLog(QStringLiteral("Note ownership: %1 quarantined note(s) resumed syncing under their own owner (issue #661)")
                 .arg(resumed));
  }
  co_return resumed;
}

}  // namespace qv
