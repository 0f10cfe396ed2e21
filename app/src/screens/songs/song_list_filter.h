#pragma once

// What the Songs tab shows of the band's live songs: the songs that match
// the search text and every selected tag, in the current sort, with the
// tag counts published to the tag filter and, while lyrics search is on,
// the songs whose chart lines hold the text. Sorted lists are kept per sort
// and songs list, the unfiltered list and its counts per sort while the
// text is empty, and the lyrics index is built on a worker, once per
// songs list.
//
// Thread: the UI thread; only the index building and the first search of a
// new index (with the songs it shows) run on a worker, and a result of a
// superseded load is dropped.

#include "chordpro/lyrics_search_text.h"
#include "records/band_tags.h"
#include "records/song.h"
#include "ui/library/library_sort.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class TagFilterController;

// One song prepared for searching and sorting.
struct IndexedSong {
  SongSummary summary;
  // Title, artist and tags joined with blanks, lower-cased.
  QString searchText;
  // The tags' colour keys, each once. A list rather than a set: a song has
  // a few, and the filter walks them at every keystroke, where a walk over
  // a set visits its whole table.
  QStringList tagKeys;
  QString titleSortKey;
  QString artistSortKey;
  // The fast-scroll label under the sort it was sorted by, made once with
  // the sort rather than at every keystroke.
  QString scrollLabel;

  static IndexedSong of(const SongSummary& summary);
};

using SongListSnapshot = std::shared_ptr<const QList<SongSummary>>;

// The first line of a song whose folded text holds the query.
struct LyricMatch {
  qsizetype match = 0;
  QString text;
};

// One song's searchable lines: their folded texts joined by line breaks,
// so a keystroke searches each song once, with where each line starts.
struct SongLyricsText {
  QString folded;
  std::vector<qsizetype> starts;
  QStringList texts;

  static SongLyricsText of(const QList<LyricsSearchEntry>& lines);
  // Where `query` first stands in the folded text at or after `from`; -1
  // for none. A query holds no line break, so it never spans two lines.
  qsizetype find(QStringView query, qsizetype from = 0) const;
  // The line of a position `find` gave, with the position in that line.
  LyricMatch matchAt(qsizetype at) const;
};
using LyricsIndex = QHash<QString, SongLyricsText>;

// The index of lyricsSearchText's lines; runs on any thread.
LyricsIndex lyricsIndexOf(const QHash<QString, QString>& charts);

// The songs shown, in order, with one scroll label per song.
struct VisibleSongs {
  std::vector<SongSummary> songs;
  QStringList scrollLabels;
};

// A lyric snippet in three runs: `lead` (after "..." when `ellipsis`), the
// matched text, the rest of the line.
struct LyricSnippet {
  bool ellipsis = false;
  QString lead;
  QString matched;
  QString rest;

  bool operator==(const LyricSnippet& other) const = default;
};

// The snippet of `match` for a query of `queryLength` characters: it starts
// at the first word boundary within the 24 characters before the match and
// stays inside the line even when lower-casing moved the position past it.
LyricSnippet lyricSnippet(const LyricMatch& match, qsizetype queryLength);

enum class LyricsState { off, searching, failed, ready };

struct SongListFilterInputs {
  // The band's chart bodies (song id to ChordPro text).
  std::function<QCoro::Task<QHash<QString, QString>>()> readBodies;
  // Builds the index away from the UI thread; runOnWorker of
  // lyricsSearchText when empty.
  std::function<QFuture<LyricsIndex>(QHash<QString, QString>)> buildIndex{};
  // The screen should build again (a tag change, a finished load).
  std::function<void()> onChanged{};
};

class SongListFilter : public QObject {
  Q_OBJECT
 public:
  // `tagFilter` must outlive the filter.
  SongListFilter(TagFilterController* tagFilter, SongListFilterInputs inputs, QObject* parent = nullptr);

  static std::vector<LibrarySort<IndexedSong>> songSorts();
  const SortCycler<IndexedSong>& sorts() const { return sorts_; }
  void cycleSort() { sorts_.cycle(); }

  // The songs as IndexedSong in the current sort; built once per sort and
  // songs list.
  const std::vector<IndexedSong>& sortedIndexed(const SongListSnapshot& songs);
  std::shared_ptr<const VisibleSongs> visibleSongs(const SongListSnapshot& songs, const QString& query);
  std::shared_ptr<const VisibleSongs> visibleWithLyrics(const SongListSnapshot& songs, const QString& query);
  std::shared_ptr<const BandTags> bandTagsFor(const SongListSnapshot& songs);

  // The scaffold's switch; the caller builds again.
  void lyricsSearchChanged(bool on);
  // Starts a load for a songs list not loaded for yet, while lyrics search
  // is on; the index in use stays until the new one arrives.
  void ensureLyrics(const SongListSnapshot& songs);
  LyricsState lyricsState() const;
  std::optional<LyricMatch> lyricMatch(const QString& songId) const;
  std::optional<LyricSnippet> lyricSubtitle(const QString& songId, const QString& query) const;

  // Sorted lists built so far; for the cache's tests and benchmarks.
  int sortBuilds() const { return sortBuilds_; }

 private:
  // The list of one sort, shared with a worker that filters it.
  using SortedSongs = std::shared_ptr<const std::vector<IndexedSong>>;
  // A lyrics query's visible songs filtered on a worker with its search,
  // for the list those inputs give; the build after the arrival takes it
  // while they still stand.
  struct PreparedVisible {
    SortedSongs sorted;
    QStringList selection;
    QString query;
    int lyricsVersion = 0;
    std::shared_ptr<const VisibleSongs> visible;
    QHash<QString, int> counts;
  };

  const SortedSongs& sortedShared(const SongListSnapshot& songs);
  std::shared_ptr<const VisibleSongs> collectVisible(const std::vector<const IndexedSong*>& candidates);
  void tagFilterChanged();
  QCoro::Task<> loadLyrics(int generation);
  void changed();

  TagFilterController* tagFilter_;
  SongListFilterInputs inputs_;
  SortCycler<IndexedSong> sorts_;
  SongListSnapshot seen_;
  QHash<int, SortedSongs> sorted_;
  QHash<int, std::shared_ptr<const VisibleSongs>> visibleEmpty_;
  QHash<int, QHash<QString, int>> visibleEmptyCounts_;
  QStringList selectionSeen_;
  SongListSnapshot paletteOf_;
  std::shared_ptr<const BandTags> palette_;
  LyricsIndex lyrics_;
  // Bumped whenever lyrics_ changes, so the narrowing below knows its age.
  int lyricsVersion_ = 0;
  // The last lyrics query's outcome per song searched: where it first
  // stands in the folded text, or that it does not. A query that holds the
  // last one (typing on) stands only where that one did, and not before.
  QString searchedFor_;
  int searchedVersion_ = -1;
  QHash<QString, qsizetype> foundAt_;
  QSet<QString> notFound_;
  std::optional<PreparedVisible> prepared_;
  bool lyricsOn_ = false;
  bool loading_ = false;
  bool failed_ = false;
  int generation_ = 0;
  SongListSnapshot loadedFor_;
  int sortBuilds_ = 0;
};

}  // namespace qv
