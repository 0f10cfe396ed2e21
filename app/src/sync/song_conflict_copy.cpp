/*
 * Turns a discarded chart into a new song whose id is computed from its content.
 * preserveSongConflict decides from the lost set and the attribution whether there is anything to
 * keep, then mintCopy looks at the version itself, the local songs and, if a reader was given, the
 * server before it creates the copy. Errors of mintCopy end in the log of preserveSongConflict,
 * except a failed server check, which mintCopy handles itself by going on.
 */
#include "sync/song_conflict_copy.h"

#include "core/errors.h"
#include "core/log.h"
#include "records/song_fields.h"
#include "repositories/song_repository.h"
#include "sync/remote/time_limit.h"

#include <QCryptographicHash>
#include <exception>

namespace qv {
namespace {

const QString kCopySuffix = QStringLiteral("(conflicted copy)");

QString copyTitleOf(const QString& title) {
  // Suffixes do not pile up: "Hymn" becomes "Hymn (conflicted copy)", which then stays as it is.
  // An empty title becomes the bare suffix.
  if (title.trimmed().endsWith(kCopySuffix)) return title;
  return (title + u' ' + kCopySuffix).trimmed();
}

bool serverHoldsChart(const std::optional<ValueMap>& record, const QString& chart) {
  // A missing or deleted record does not hold the chart, so the copy goes ahead. The comparison is
  // exact: a difference in whitespace alone also leads to a copy.
  if (!record) return false;
  const Value* deleted = record->get(QStringLiteral("deleted"));
  if (deleted && deleted->isBool() && deleted->toBool()) return false;
  const Value* body = record->get(QStringLiteral("chordproBody"));
  return body && body->isString() && body->toString() == chart;
}

// The copy unless it must not be made; logs why it stopped where the rules
// ask for a line. Failures propagate.
QCoro::Task<> mintCopy(SongConflict conflict, const SongRepository& songs, OneShotTimers& timers) {
  const Song kept = songFromFields(conflict.songId, conflict.bandId, conflict.fields);
  if (kept.deleted || kept.chordproBody.trimmed().isEmpty()) co_return;
  const QString title = copyTitleOf(kept.title);
  const QString copyId = conflictCopyId(conflict.bandId, conflict.songId, kept.chordproBody);

  auto existing = songs.getById(copyId);
  const std::optional<Song> already = co_await existing;
  // The id stands for this very chart, so a row found under it means the chart is already kept,
  // and the server need not be asked.
  if (already) co_return;

  if (conflict.readServerDoc) {
    std::optional<ValueMap> server;
    // An empty `server` can also mean that the document is missing, so this flag records that the
    // read finished. After a timeout or an error the copy is made.
    bool checked = false;
    try {
      auto reading =
          withTimeLimit(conflict.readServerDoc(conflict.bandId, conflict.songId), kConflictServerCheckLimit, timers);
      server = co_await reading;
      checked = true;
    } catch (...) {
      debugLog(QStringLiteral("Conflict copy server check failed for song %1, minting: %2")
                   .arg(conflict.songId, describeException(std::current_exception())));
    }
    if (checked && serverHoldsChart(server, kept.chordproBody)) {
      debugLog(QStringLiteral("Sync conflict on song %1: the server still holds this device's body - stale frame, no "
                              "copy minted (issue #7286)")
                   .arg(conflict.songId));
      co_return;
    }
  }

  NewSong copy{
      .bandId = conflict.bandId,
      .title = title,
      .artist = kept.artist,
      .updatedBy = kept.updatedBy,
      .id = copyId,
      .songKey = kept.songKey,
      .tempo = kept.tempo,
      .tags = kept.tags,
      .durationSeconds = kept.durationSeconds,
      .chordproBody = kept.chordproBody,
      .spotifyUrl = kept.spotifyUrl,
      .audioUrl = kept.audioUrl,
      .youtubeUrl = kept.youtubeUrl,
      .autoscrollSeconds = kept.autoscrollSeconds,
      .conflictOf = conflict.songId,
  };
  auto creating = songs.create(std::move(copy));
  co_await creating;
  debugLog(QStringLiteral("Sync conflict on song %1: kept the remote chart, preserved this device's discarded edit "
                          "as \"%2\" (issue #51)")
               .arg(conflict.songId, title));
}

}  // namespace

QString conflictCopyId(const QString& bandId, const QString& songId, const QString& chart) {
  QString text;
  for (const QString* part : {&bandId, &songId, &chart}) {
    // The length prefix keeps the parts apart: "ab" and "c" give "2:ab1:c", "a" and "bc" give
    // "1:a2:bc", where plain joining would give "abc" for both.
    text += QString::number(part->size()) + u':' + *part;
  }
  QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(16);
  // Sets the UUID version to 8 and the variant bits to binary 10: 0x3C in byte 6 becomes 0x8C,
  // 0xFF in byte 8 becomes 0xBF.
  digest[6] = static_cast<char>((static_cast<quint8>(digest[6]) & 0x0F) | 0x80);
  digest[8] = static_cast<char>((static_cast<quint8>(digest[8]) & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(digest.toHex());
  return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12)}.join(u'-');
}

QCoro::Task<> preserveSongConflict(SongConflict conflict, const SongRepository& songs, OneShotTimers& timers) {
  if (!conflict.lost.contains(QStringLiteral("chordproBody"))) co_return;
  if (conflict.requireActor) {
    const Value* by = conflict.fields.get(QStringLiteral("updatedBy"));
    // A version without "updatedBy" counts as someone else's and is not kept.
    if (!by || !(*by == Value(conflict.actor))) co_return;
  }
  // Copied out because `conflict` is moved away below and the catch block still needs the id.
  const QString songId = conflict.songId;
  try {
    auto minting = mintCopy(std::move(conflict), songs, timers);
    co_await minting;
  } catch (...) {
    debugLog(QStringLiteral("Conflict copy failed for song %1: %2")
                 .arg(songId, describeException(std::current_exception())));
  }
}

}  // namespace qv
