#pragma once

// The running order of a setlist in large type for the stage floor: a
// numbered row per song (title, tempo, key, length), a divider for every
// break with the length of its set, the setlist's name and total at the top
// of every page, and a note when some songs have no length. Each page takes
// the largest size from 30 down to 16 at which its rows fit.

#include "print/print_document.h"
#include "print/print_fonts.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace qv {

struct StageSheetSong {
  // 1, 2, 3 ... over the printed songs; breaks are not counted.
  int number = 0;
  QString title;
  std::optional<qint64> tempo;
  std::optional<QString> key;
  std::optional<qint64> seconds;
};

// A break and the set that follows it, up to the next break.
struct StageSheetBreak {
  QString label;
  qint64 seconds = 0;
  bool missingLength = false;
  bool hasLength = false;
};

using StageSheetItem = std::variant<StageSheetSong, StageSheetBreak>;

// 1.45 × s for a song, 1.6 × s for a break.
double stageSheetItemHeight(const StageSheetItem& item, double fontSize);

struct StageSheetContent {
  QString name;
  std::vector<StageSheetItem> rows;
  qint64 totalSeconds = 0;
  bool anyLength = false;
  int missingCount = 0;

  // Some song has a length and some has none.
  bool showsFootnote() const { return anyLength && missingCount > 0; }
};

// The rows of `entries` in `order`: songs missing from `songs` are left out
// without a number; key and tempo overrides win (an empty key override
// prints an empty key); keys as stored.
StageSheetContent buildStageSheetContent(QList<SetlistEntry> entries, const QString& name,
                                         const QHash<QString, SongSummary>& songs);

// Rows placed greedily at 16 points, at least one per page; one empty page
// for no rows.
std::vector<std::vector<StageSheetItem>> paginateStageSheet(const std::vector<StageSheetItem>& rows,
                                                            const PrintPageFormat& format, bool footnote);

// The page's font size: the first from 30 down by 1 at which `rows` fit
// stageSheetBodyHeight, else 16.
double stageSheetFontSize(const std::vector<StageSheetItem>& rows, const PrintPageFormat& format, bool footnote);

// The height left for rows at `fontSize`: the body less the header (1.2 s +
// 1 + 0.4 s) and, with the footnote, 1.15 s.
double stageSheetBodyHeight(const PrintPageFormat& format, bool footnote, double fontSize);

// "<m> min" below an hour, "<h>:<mm>" from an hour; "+" after with `plus`.
QString formatSpanDuration(qint64 seconds, bool plus);
// "" for none, else "<m>:<ss>".
QString formatSongDuration(std::optional<qint64> seconds);
// "+ 1 song has no duration", "+ <n> songs have no duration".
QString stageSheetFootnote(int count);

// The content's pages drawn with fonts loaded, synchronously. A worker.
PrintDocument stageSheetDocument(const PrintFonts& fonts, const StageSheetContent& content,
                                 const PrintPageFormat& format);

// The sheet as a PDF (`bytes` and `pageCount` only). Fonts load on the
// calling (UI) thread; pages are laid out and drawn on one worker.
QCoro::Task<PrintDocument> buildSetlistStageSheet(QList<SetlistEntry> entries, PrintPageFormat format, QString name,
                                                  QHash<QString, SongSummary> songs);

}  // namespace qv
