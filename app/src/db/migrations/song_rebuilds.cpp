/*
 * Refills two song columns from data the songs already carry. Both functions reset the column
 * first, then pick candidate rows with a cheap text filter and write only where decoding yields a
 * value. Because of the reset, a song whose source no longer gives a value does not keep an
 * outdated one.
 */
#include "db/migrations/song_rebuilds.h"

#include "chordpro/metadata_edit.h"
#include "db/migrations/migration_steps.h"
#include "db/migrations/sync_base_json.h"

namespace qv {

void rebuildTagColorsFromSyncBase(MigrationSteps& steps) {
  steps.execute(QStringLiteral(
      "UPDATE songs SET tag_colors_json = '{}' WHERE sync_base_json IS NOT NULL AND tag_colors_json <> '{}'"));
  const auto rows = steps.select(
      QStringLiteral("SELECT id, sync_base_json FROM songs WHERE instr(sync_base_json, '\"tagColors\"') > 0"));
  for (const auto& row : rows) {
    const auto base = parseSyncBase(row.at(QStringLiteral("sync_base_json")).toText());
    // The reset does not look inside the base, so a song skipped here keeps the "{}" it was given.
    if (!base) continue;
    const Value* colors = base->member(QStringLiteral("tagColors"));
    if (!colors || !colors->isString() || colors->toString() == u"{}") continue;
    steps.execute(QStringLiteral("UPDATE songs SET tag_colors_json = ? WHERE id = ?"),
                  {colors->toString(), row.at(QStringLiteral("id")).toText()});
  }
}

void rebuildSongCapoFromChartBody(MigrationSteps& steps) {
  steps.execute(QStringLiteral("UPDATE songs SET capo = NULL WHERE capo IS NOT NULL"));
  // SQLite's LIKE ignores ASCII case by default, so "{Capo: 2}" is found too; deriveSongCapo then
  // decides whether the match counts.
  const auto rows =
      steps.select(QStringLiteral("SELECT id, chordpro_body FROM songs WHERE chordpro_body LIKE '%capo%'"));
  for (const auto& row : rows) {
    if (const auto capo = deriveSongCapo(row.at(QStringLiteral("chordpro_body")).toText())) {
      steps.execute(QStringLiteral("UPDATE songs SET capo = ? WHERE id = ?"),
                    {*capo, row.at(QStringLiteral("id")).toText()});
    }
  }
}

}  // namespace qv
