#pragma once

// The song info dialog: when a song was created, when its chart was last
// edited and when anything about it was last saved, by whom and on which
// device; for a conflict copy also the song it was split from, with a way
// to open that one. The chart view and the song list open it alike: they
// read the original of a conflict copy (dropped when missing or deleted)
// and the roster (songInfoMembers) first. It only shows.
//
// Thread: the UI thread; formatSongInfoDate and songInfoRows are pure.

#include "records/song.h"
#include "sync/remote/member_doc.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class RemoteMemberStore;

// "Mar 7, 2025, 9:05 am", in local time.
QString formatSongInfoDate(const QDateTime& when);

// One row of the dialog.
struct SongInfoRow {
  QString label;
  QString value;
  std::optional<QString> detail = std::nullopt;
  std::optional<QString> help = std::nullopt;
  // A little space follows the row.
  bool gapAfter = false;
  bool operator==(const SongInfoRow&) const = default;
};

// The rows under the title, top to bottom. `original` is the song a
// conflict copy was split from, when it is still in the library.
std::vector<SongInfoRow> songInfoRows(const Song& song, const std::optional<Song>& original,
                                      const QList<BandMemberInfo>& roster);

// The dialog's body: the title as a heading, then the rows, each label in
// a column of 112 with its help glyph.
class SongInfoDialog final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 112;
  SongInfoDialog(const Song& song, const std::optional<Song>& original, const QList<BandMemberInfo>& roster,
                 QWidget* parent = nullptr);
};

// Shows the dialog over `context`; completes when it closes. Given
// `openOriginal` (only with an original), a conflict copy's "Open original"
// closes the dialog and then runs it; without, that action is disabled.
QCoro::Task<> showSongInfoDialog(QWidget* context, QList<BandMemberInfo> roster, std::function<void()> openOriginal,
                                 std::optional<Song> original, Song song);

// The roster to show: the first that the factory's member store emits for
// `bandId` when there is a factory and the local identity has a uid; empty
// on any failure and in every other case.
QCoro::Task<QList<BandMemberInfo>> songInfoMembers(std::function<std::shared_ptr<RemoteMemberStore>()> factory,
                                                   QString bandId);

}  // namespace qv
