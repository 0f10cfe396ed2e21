/*
 * Handles a song conflict in a band by keeping the local fields as a conflict copy, unless this
 * account may not create songs there. The role check reads the membership rows once, and
 * preserveSongConflict then does the copying with an optional reader for the server's document.
 */
#include "sync/band_engines/band_song_conflict.h"

#include "band/band_roles.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/log.h"
#include "records/local_identity.h"
#include "repositories/membership_repository.h"
#include "sync/song_conflict_copy.h"

namespace qv {

QCoro::Task<> preserveBandSongConflict(BandSongConflictContext context, QString songId, ValueMap local,
                                       QSet<QString> lost) {
  try {
    // Takes the first list the watch delivers; later membership changes do not affect this
    // conflict.
    QCoro::Task<QList<Membership>> reading = firstValueOf(context.memberships->watchAll(context.bandId));
    const QList<Membership> memberships = co_await std::move(reading);
    const LocalIdentity& identity = LocalIdentity::instance();
    if (songWritesRejected(memberships, identity.uid(), identity.isAnonymous())) {
      debugLog(QStringLiteral("Conflict copy skipped for song ") + songId +
               QStringLiteral(": this account cannot create songs in ") + context.bandId +
               QStringLiteral(" (issue #51, invariant 9)"));
      co_return;
    }
  } catch (...) {
    // A failed check does not end the function: with the role unknown, the copy is still
    // attempted.
    debugLog(QStringLiteral("Conflict-copy role check failed (") + context.bandId + QStringLiteral("): ") +
             describeException(std::current_exception()));
  }
  // Stays empty when there is no song store or the store offers no server reader.
  SongServerRead readServerDoc;
  if (context.songStore && context.songStore->asServerDocReader()) {
    // Captures the shared pointer, so the store lives as long as the reader does.
    readServerDoc = [store = context.songStore](QString bandId, QString id) {
      return store->asServerDocReader()->readServerDoc(std::move(bandId), std::move(id));
    };
  }
  // Moves the arguments out, so they are not to be used below. The songs and timers pointers are
  // dereferenced here and must be set in the context.
  QCoro::Task<> preserving = preserveSongConflict(SongConflict{.actor = currentUpdatedBy(),
                                                               .bandId = context.bandId,
                                                               .fields = std::move(local),
                                                               .lost = std::move(lost),
                                                               .songId = std::move(songId),
                                                               .readServerDoc = std::move(readServerDoc),
                                                               .requireActor = true},
                                                  *context.songs, *context.timers);
  co_await std::move(preserving);
}

}  // namespace qv
