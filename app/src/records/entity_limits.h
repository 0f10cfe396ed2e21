#pragma once

#include "core/errors.h"
#include "records/setlist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Field and count limits; lengths are UTF-16 code units.
inline constexpr qsizetype kSongTitleLimit = 120;
inline constexpr qsizetype kSongArtistLimit = 120;
inline constexpr qsizetype kSongTagCountLimit = 20;
inline constexpr qsizetype kSongTagLengthLimit = 40;
inline constexpr qsizetype kSongChartLimit = 10000;
inline constexpr qsizetype kSetlistNameLimit = 120;
inline constexpr qsizetype kSetlistEntryLimit = 200;
inline constexpr qsizetype kBreakLabelLimit = 40;
inline constexpr qsizetype kNoteBodyLimit = 2000;
inline constexpr qint64 kCloudBandSongLimit = 4000;
inline constexpr qint64 kCloudBandSetlistLimit = 400;

// A refused field or count; message() is the complete text shown to the user.
class InputLimitException : public QvError {
 public:
  using QvError::QvError;
};

// A chart over its limit, apart so the song editor can tell it from others.
class SongChartTooLongException : public InputLimitException {
 public:
  using InputLimitException::InputLimitException;
};

// Each validator returns when the input is within its limits and otherwise
// throws the first failing check's InputLimitException.

// Title and artist already normalised. Checks title, artist, tag count, the
// first over-long tag, then the chart (SongChartTooLongException).
void validateSongFields(const QString& title, const QString& artist, const QStringList& tags,
                        const QString& chordproBody);

// Checks the name, the entry count, then each break label in order.
void validateSetlistFields(const QList<SetlistEntry>& entries, const QString& name);

void validateNoteFields(const QString& body);

// Live song then setlist counts of a synced band; a count at its limit
// passes. `merging` words the refusal for a band merge.
void validateCloudBandCounts(const QString& bandName, qint64 songCount, qint64 setlistCount, bool merging = false);

// Shown when a synced band is full.
QString cloudBandSongLimitMessage();
QString cloudBandSetlistLimitMessage();

// The overrun of a chart while typing; absent within the limit.
std::optional<QString> songChartOverLimitMessage(const QString& chordproBody);

namespace detail {
// A count as limit messages write it: 10000 -> "10,000".
QString formatLimit(qint64 value);
}  // namespace detail

}  // namespace qv
