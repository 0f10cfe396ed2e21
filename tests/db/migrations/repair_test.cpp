/*
 * Builds library files at an old schema version, seeds them with deleted rows, lets migrate()
 * upgrade them and looks at what the upgrade did. One test counts in the statement trace how often
 * the repair's select ran for each starting version. The other reads the seeded rows back through
 * a raw connection and compares them one by one. Row ids name the condition a row stands for, and
 * the expected lists follow the order of seeding.
 */
#include "migration_test_support.h"
#include "schema_at_version.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Stands for a run of the repair in the trace, so this text has to match the statement the
// migration issues.
const QString kRepairSelect = u"SELECT id, updated_at, updated_by FROM bands WHERE deleted = 1"_s;
constexpr qint64 T = 1700000000;  // when band b1 was deleted, by u1

// The single quotes belong to the value, because the builders below paste it in unquoted so that
// NULL can be passed as well. The 999 ms are there to show cutting: 1700000000999 ms is expected
// back as 1700000000 s, where rounding would give 1700000001.
const QString kStampBase = uR"('{"updatedAt":1700000000999,"updatedBy":"u2"}')"_s;

// A song or setlist row: deleted 1, band b1.
QString content(const QString& table, const QString& id, qint64 at, const QString& by, int pending, const QString& base,
                const QString& band = u"b1"_s) {
  // Each arg() call fills the lowest marker left, so the chain must go id, at, by, pending. The
  // last call fills %5 and %6 together, which keeps the text of base from being searched for
  // markers.
  const QString row = table == u"songs"
                          ? u"(id, band_id, title, artist, updated_at, updated_by, deleted, pending_sync, "
                            u"sync_base_json) VALUES ('%1', '%6', 'T', 'A', %2, '%3', 1, %4, %5)"_s
                          : u"(id, band_id, name, updated_at, updated_by, deleted, pending_sync, "
                            u"sync_base_json) VALUES ('%1', '%6', 'N', %2, '%3', 1, %4, %5)"_s;
  return u"INSERT INTO "_s + table + u' ' + row.arg(id).arg(at).arg(by).arg(pending).arg(base, band);
}

QString note(const QString& id, const QString& member, int pending, const QString& base) {
  return u"INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, updated_by, deleted, "
         u"pending_sync, sync_base_json) VALUES ('%1', 'b1', 's1', '%2', 'band', 'x', %3, 'u1', 1, %4, %5)"_s
             .arg(id, member)
             .arg(T)
             .arg(pending)
             .arg(base);
}

QStringList seed() {
  QStringList rows = {
      u"INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by, deleted) VALUES "
      u"('b1', 'Gone', 'ABC', 1, %1, 'u1', 1), ('b2', 'Kept', 'DEF', 1, %1, 'u1', 0)"_s.arg(T),
  };
  for (const auto* table : {u"songs", u"setlists"}) {
    // Both table names start with s, so the same ids are used in both tables; keys are per table
    // and do not clash.
    const QString t = QStringView(table).toString();
    const QString p = t.left(1);
    // The restored rows share the band b1, the time T, the user u1 and pending 1. The last four
    // rows each break one of these, while the first five differ just in their base.
    rows << content(t, p + u"_deleted_base"_s, T, u"u1"_s, 1, uR"('{"deleted":true}')"_s)
         << content(t, p + u"_stamp_base"_s, T, u"u1"_s, 1, kStampBase)
         << content(t, p + u"_no_base"_s, T, u"u1"_s, 1, u"NULL"_s)
         << content(t, p + u"_bad_json"_s, T, u"u1"_s, 1, u"'{not json'"_s)
         << content(t, p + u"_list_base"_s, T, u"u1"_s, 1, u"'[1, 2]'"_s)
         << content(t, p + u"_later"_s, T + 1, u"u1"_s, 1, u"NULL"_s)
         << content(t, p + u"_other_user"_s, T, u"u9"_s, 1, u"NULL"_s)
         << content(t, p + u"_not_pending"_s, T, u"u1"_s, 0, u"NULL"_s)
         << content(t, p + u"_other_band"_s, T, u"u1"_s, 1, u"NULL"_s, u"b2"_s);
  }
  // The first two notes differ in their member alone: u3 against u1, the user who deleted the
  // band.
  rows << note(u"n_other_member"_s, u"u3"_s, 0, u"NULL"_s) << note(u"n_own"_s, u"u1"_s, 0, u"NULL"_s)
       << note(u"n_stamp_base"_s, u"u1"_s, 1, kStampBase);
  return rows;
}

}  // namespace

TEST(LeaveCascadeRepair, RunsOnceFromVersions10And11Only) {
  for (const auto& [version, runs] : {std::pair{10, 1}, std::pair{11, 1}, std::pair{12, 0}, std::pair{24, 0}}) {
    SCOPED_TRACE(version);
    TempDir dir;
    // The raw connection is local to this call, so the file is closed again before migrate() opens
    // it.
    schemaAtVersion(dir.file(u"q.sqlite"_s), version);
    MigrationTrace trace;
    FakeClock clock;
    migrate(dir.file(u"q.sqlite"_s), trace.hooks(clock));
    EXPECT_EQ(trace.count(kRepairSelect), runs);
  }
}

// A base that says deleted keeps the row deleted. A base with a stamp restores the row with that
// stamp and clears pending. A missing or unusable base lifts the deletion but keeps stamp and
// pending.
TEST(LeaveCascadeRepair, UndoesTheCascadeTombstonesOfDeletedBands) {
  TempDir dir;
  const QString path = dir.file(u"q.sqlite"_s);
  // Version 10 already holds pending_sync and sync_base_json in all three tables, which the seed
  // statements need.
  schemaAtVersion(path, 10, {.seed = seed()});
  migrate(path);
  RawFile file(path);
  const QString select = u"SELECT id, deleted, updated_at, updated_by, pending_sync FROM %1 ORDER BY rowid"_s;
  const QString t = QString::number(T), later = QString::number(T + 1);
  for (const auto* table : {u"songs", u"setlists"}) {
    SCOPED_TRACE(QStringView(table).toString().toStdString());
    const QString p = QStringView(table).left(1).toString();
    EXPECT_EQ(file.rows(select.arg(QStringView(table))),
              (QStringList{p + u"_deleted_base|1|"_s + t + u"|u1|1"_s,  //
                           p + u"_stamp_base|0|1700000000|u2|0"_s,      //
                           p + u"_no_base|0|"_s + t + u"|u1|1"_s,       //
                           p + u"_bad_json|0|"_s + t + u"|u1|1"_s,      //
                           p + u"_list_base|0|"_s + t + u"|u1|1"_s,     //
                           p + u"_later|1|"_s + later + u"|u1|1"_s,     //
                           p + u"_other_user|1|"_s + t + u"|u9|1"_s,    //
                           p + u"_not_pending|1|"_s + t + u"|u1|0"_s,   //
                           p + u"_other_band|1|"_s + t + u"|u1|1"_s}));
  }
  // Unlike songs and setlists, a note that is not pending is restored when it belongs to another
  // member; the deleting user's own note without a base stays deleted.
  EXPECT_EQ(file.rows(select.arg(u"notes")),
            (QStringList{u"n_other_member|0|"_s + t + u"|u1|0"_s, u"n_own|1|"_s + t + u"|u1|0"_s,
                         u"n_stamp_base|0|1700000000|u2|0"_s}));
}
