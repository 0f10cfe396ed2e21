#pragma once

// Saving a song from a screen without undoing what sync brought in while
// the screen was open: the edit is merged field by field over the stored
// row, with the screen's starting copy as the base.

#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

class OneShotTimers;
class Repositories;

class SongLocalEdit {
 public:
  // Stores the edit of `oldSong` (what the screen started from) into
  // `newSong` (the edit, carrying the editor's "updatedBy") and gives the
  // song as stored afterwards. Read, merge, conflict copy and write run in
  // one transaction of `repositories`, so a sync write waits for it and then
  // finds the row changed. Directive changes that arrived meanwhile are
  // carried into the edited chart; when the stored chart is another
  // member's work change and the edit changes the work too, the stored
  // version is kept as a conflict copy (a failed copy is logged and never
  // stops the save). A result equal to the stored row writes nothing.
  // Repository errors (InputLimitException among them) reach the caller and
  // nothing is written. UI thread.
  static QCoro::Task<Song> updateLocalEdit(const Repositories& repositories, Song oldSong, Song newSong);
};

// Writes "{duration: m:ss}" of `seconds` into the chart of the song and
// sets its "durationSeconds", in one transaction, through updateLocalEdit.
// Gives the updated song, or none when it wrote nothing: no such song, a
// deleted one, one with a duration, or a chart with a duration line. UI
// thread; errors as updateLocalEdit's.
QCoro::Task<std::optional<Song>> fillMissingSongDuration(const Repositories& repositories, qint64 seconds,
                                                         QString songId);

}  // namespace qv
