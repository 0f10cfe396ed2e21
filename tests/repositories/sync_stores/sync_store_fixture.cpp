/*
 * Inserts library rows by plain SQL and builds the field maps and merged writes that sync tests
 * hand to the stores. Because no repository is involved, a test can store combinations such as an
 * undecodable base on a pending row. The builders take their maps by value and move them on, so a
 * caller's map stays as it was.
 */
#include "sync_store_fixture.h"

#include "records/song_fields.h"

namespace qv::test {
namespace {

// No value is bound as SQL NULL, which stays distinct from an empty text or a zero.
SqlValue orNull(const std::optional<QString>& text) { return text ? SqlValue(*text) : SqlValue(); }
SqlValue orNull(const std::optional<qint64>& number) { return number ? SqlValue(*number) : SqlValue(); }

// The co_return makes this a coroutine with nothing to wait for, which gives a hook a task to
// return.
QCoro::Task<> finished() { co_return; }

}  // namespace

// The bound values follow the order of the placeholders; artist and updated_by are literals in the
// SQL and take none.
void SyncStoreFixture::addSong(const StoredSong& song) {
  exec(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, chordpro_body, tag_colors_json, "
                      "sync_base_json, pending_sync, deleted, art_rev, synced_at, updated_at, updated_by) "
                      "VALUES (?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, 'u')"),
       {song.id, song.bandId, song.title, song.chart, song.tagColors, orNull(song.base), song.pending, song.deleted,
        orNull(song.artRev), orNull(song.syncedAt), song.updatedAt},
       {QStringLiteral("songs")});
}

// The name is 'Set' for every row, and the member and visibility of the struct are ignored.
void SyncStoreFixture::addSetlist(const StoredRow& setlist) {
  exec(QStringLiteral("INSERT INTO setlists (id, band_id, name, sync_base_json, pending_sync, deleted, synced_at, "
                      "updated_at, updated_by) VALUES (?, ?, 'Set', ?, ?, ?, ?, ?, 'u')"),
       {setlist.id, setlist.bandId, orNull(setlist.base), setlist.pending, setlist.deleted, orNull(setlist.syncedAt),
        setlist.updatedAt},
       {QStringLiteral("setlists")});
}

// Each note belongs to song id 's', which is not added here.
void SyncStoreFixture::addNote(const StoredRow& note) {
  exec(QStringLiteral("INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, sync_base_json, "
                      "pending_sync, deleted, synced_at, updated_at, updated_by) "
                      "VALUES (?, ?, 's', ?, ?, 'b', ?, ?, ?, ?, ?, 'u')"),
       {note.id, note.bandId, note.member, note.visibility, orNull(note.base), note.pending, note.deleted,
        orNull(note.syncedAt), note.updatedAt},
       {QStringLiteral("notes")});
}

// Built through songToFields, so the keys and encodings are those of a real record; time and
// author equal what addSong writes by default.
ValueMap songFieldsOf(const QString& title, const QString& chart) {
  return songToFields(Song{.title = title,
                           .chordproBody = chart,
                           .updatedAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC),
                           .updatedBy = QStringLiteral("u")});
}

ValueMap with(ValueMap fields, const QString& key, Value value) {
  fields.set(key, std::move(value));
  return fields;
}

MergedWrite mergedWrite(const QString& id, ValueMap fields, std::optional<ValueMap> expectedLocal, bool pendingSync) {
  return MergedWrite{
      .id = id, .fields = std::move(fields), .pendingSync = pendingSync, .expectedLocal = std::move(expectedLocal)};
}

void CountingHook::bind(ArtSyncHook& hook) {
  // The callback holds `this`, so the double must stay alive for as long as the hook can run.
  hook.set(&owner_, name_, [this] {
    ++calls;
    if (log_) *log_ << name_;
    // Taken at the moment of the call, which lets a test tell which statement the hook ran after.
    if (traced_ && !traced_->isEmpty()) lastStatementSeen = traced_->back();
    return finished();
  });
}

}  // namespace qv::test
