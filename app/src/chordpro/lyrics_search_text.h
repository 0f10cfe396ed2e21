#pragma once

// The plain words of the library's charts, line by line, for the song list's
// lyrics search; the library builds it on a background worker.

#include <QHash>
#include <QList>
#include <QString>

namespace qv {

// One searchable chart line.
struct LyricsSearchEntry {
  // `text` lower-cased, for case-insensitive search.
  QString folded;
  // The line as written, chords removed.
  QString text;

  bool operator==(const LyricsSearchEntry& other) const = default;
};

// For every song id of `charts` (id to chart text), one entry per lyric line,
// grid row (its text is empty) and comment of the parsed chart, in chart
// order; empty lines and tab lines give none. The result has exactly the
// keys of `charts`. Uses nothing but its argument, so it may run on any
// thread, several at once.
QHash<QString, QList<LyricsSearchEntry>> lyricsSearchText(const QHash<QString, QString>& charts);

}  // namespace qv
