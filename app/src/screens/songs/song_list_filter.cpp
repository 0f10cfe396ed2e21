/*
 * Turns a snapshot of songs, a query and the selected tags into the songs to show, with chart
 * lyrics searched as well when asked. Songs are wrapped and sorted once per snapshot and sort;
 * visibleSongs or visibleWithLyrics picks from that list and passes tag counts to the tag filter.
 * Apart from this, lyricsSearchChanged switches lyrics on, ensureLyrics starts a load for a
 * snapshot, and loadLyrics builds the index and announces it through onChanged. A generation
 * number discards overtaken loads, and a version number ties search offsets to the index they were
 * found in.
 */
#include "screens/songs/song_list_filter.h"

#include "core/background_task.h"
#include "core/worker_run.h"
#include "records/tag_colors.h"
#include "ui/tags/tag_filter_controller.h"

#include <qcoro/qcorofuture.h>
#include <QRegularExpression>
#include <algorithm>

namespace qv {

namespace {

constexpr qsizetype kSnippetLead = 24;

// Newest first: the later time yields -1 and so sorts ahead, unlike the two text sorts, which run
// upwards.
int compareSongUpdates(const IndexedSong& a, const IndexedSong& b) {
  if (a.summary.updatedAt == b.summary.updatedAt) return 0;
  return a.summary.updatedAt > b.summary.updatedAt ? -1 : 1;
}

// An empty selection passes every song, so callers need no separate case for no tags.
bool carriesAll(const IndexedSong& song, const QStringList& selection) {
  return std::all_of(selection.begin(), selection.end(),
                     [&](const QString& key) { return song.tagKeys.contains(key); });
}

// Where a query first stands in each song of a new index, or that it does
// not: the search the screen would make at once, made on a worker instead.
struct IndexSearch {
  QString query;
  QHash<QString, qsizetype> foundAt;
  QSet<QString> notFound;
  // The songs shown for the query over the sorted list it was given.
  std::shared_ptr<const VisibleSongs> visible;
  QHash<QString, int> counts;
};

struct CollectedSongs {
  std::shared_ptr<const VisibleSongs> visible;
  QHash<QString, int> counts;
};

// The candidates that carry every selected tag, with their tag counts.
CollectedSongs collected(const std::vector<const IndexedSong*>& candidates, const QStringList& selection) {
  auto visible = std::make_shared<VisibleSongs>();
  visible->songs.reserve(candidates.size());
  visible->scrollLabels.reserve(static_cast<qsizetype>(candidates.size()));
  QHash<QString, int> counts;
  for (const IndexedSong* song : candidates) {
    if (!carriesAll(*song, selection)) continue;
    // Counts come only from songs that pass the selection, and a song's keys hold no duplicates,
    // so a tag's count is the number of shown songs that carry it.
    for (const QString& key : song->tagKeys) ++counts[key];
    visible->songs.push_back(song->summary);
    visible->scrollLabels.push_back(song->scrollLabel);
  }
  return {std::move(visible), std::move(counts)};
}

// With every indexed song searched, a song shows when its title, artist or
// tags hold the query or its chart's lines do, as visibleWithLyrics finds.
IndexSearch searchIndex(const LyricsIndex& index, const QString& query, const std::vector<IndexedSong>& sorted,
                        const QStringList& selection) {
  IndexSearch search;
  search.query = query;
  // Searches the whole index, including songs the tag selection hides. The outcome then still
  // serves when the selection changes or the user types on.
  for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
    const qsizetype at = it->find(query);
    if (at < 0) {
      search.notFound.insert(it.key());
    } else {
      search.foundAt.insert(it.key(), at);
    }
  }
  std::vector<const IndexedSong*> kept;
  for (const IndexedSong& song : sorted) {
    if (!carriesAll(song, selection)) continue;
    if (song.searchText.contains(query) || (!song.summary.chartIsPdf && search.foundAt.contains(song.summary.id)))
      kept.push_back(&song);
  }
  CollectedSongs shown = collected(kept, selection);
  search.visible = std::move(shown.visible);
  search.counts = std::move(shown.counts);
  return search;
}

}  // namespace

IndexedSong IndexedSong::of(const SongSummary& summary) {
  IndexedSong song;
  song.summary = summary;
  QStringList parts{summary.title, summary.artist};
  for (const QString& tag : summary.tags) {
    parts.push_back(tag);
    const QString key = tagColorKey(tag);
    // Tags that fold to the same key are kept once, so one song cannot count twice for a tag. A
    // tag without a key is still searchable but cannot be selected.
    if (!key.isEmpty() && !song.tagKeys.contains(key)) song.tagKeys.push_back(key);
  }
  // Lower-cased here, and compared case-sensitively later, so queries must arrive in lower case.
  // The parts are joined by spaces, so a query may run from the end of the title into the artist.
  // scrollLabel stays unset, as it depends on the sort.
  song.searchText = parts.join(QLatin1Char(' ')).toLower();
  song.titleSortKey = librarySortKey(summary.title);
  song.artistSortKey = librarySortKey(summary.artist);
  return song;
}

// Joins the folded lines into one string, so that a chart is searched in a single pass, and notes
// where each line starts. Lines "ab" and "cde" give "ab", a line break and "cde", with starts 0
// and 3. The break keeps a query without one from matching across two lines.
SongLyricsText SongLyricsText::of(const QList<LyricsSearchEntry>& lines) {
  SongLyricsText song;
  song.starts.reserve(static_cast<size_t>(lines.size()));
  song.texts.reserve(lines.size());
  for (const LyricsSearchEntry& line : lines) {
    // An empty first line leaves folded empty but starts filled, and the second test still adds
    // the break: lines "" and "ab" start at 0 and 1. Without it both would start at 0.
    if (!song.folded.isEmpty() || !song.starts.empty()) song.folded += QLatin1Char('\n');
    song.starts.push_back(song.folded.size());
    song.folded += line.folded;
    song.texts.push_back(line.text);
  }
  return song;
}

qsizetype SongLyricsText::find(QStringView query, qsizetype from) const {
  return QStringView(folded).indexOf(query, from);
}

LyricMatch SongLyricsText::matchAt(qsizetype at) const {
  // Finds the first start beyond the offset and steps back one. With starts 0 and 3, offset 4 lies
  // in the second line at position 1. The offset must come from find on this same text, as an
  // empty chart or a negative offset has no line to step back to.
  const auto line = std::upper_bound(starts.begin(), starts.end(), at) - 1;
  return LyricMatch{at - *line, texts.at(static_cast<qsizetype>(line - starts.begin()))};
}

LyricsIndex lyricsIndexOf(const QHash<QString, QString>& charts) {
  const QHash<QString, QList<LyricsSearchEntry>> lines = lyricsSearchText(charts);
  LyricsIndex index;
  index.reserve(lines.size());
  for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) index.insert(it.key(), SongLyricsText::of(*it));
  return index;
}

LyricSnippet lyricSnippet(const LyricMatch& match, qsizetype queryLength) {
  const QString& line = match.text;
  // The position was found in the folded line but is applied to the original one, whose length may
  // differ, so it is clamped to keep the cuts below within the text.
  const qsizetype at = std::clamp<qsizetype>(match.match, 0, line.size());
  // Keeps at most kSnippetLead characters before the match and then moves forward to the start of
  // a word. A match at 40 starts the search at 16; if a space stands at 18, the lead begins at 19.
  // With no space before the match, the lead ends up empty.
  qsizetype start = at > kSnippetLead ? at - kSnippetLead : 0;
  while (start > 0 && start < at && !line.at(start - 1).isSpace()) ++start;
  const qsizetype end = std::min(line.size(), at + std::max<qsizetype>(queryLength, 0));
  LyricSnippet snippet;
  snippet.ellipsis = start > 0;
  snippet.lead = line.mid(start, at - start);
  snippet.matched = line.mid(at, end - at);
  snippet.rest = line.mid(end);
  return snippet;
}

SongListFilter::SongListFilter(TagFilterController* tagFilter, SongListFilterInputs inputs, QObject* parent)
    : QObject(parent),
      tagFilter_(tagFilter),
      inputs_(std::move(inputs)),
      sorts_(songSorts()),
      selectionSeen_(tagFilter->selected()),
      palette_(BandTags::empty()) {
  // A builder passed in by the caller is kept. The default works on a worker and owns the chart
  // bodies, as it runs after this constructor's locals are gone.
  if (!inputs_.buildIndex) {
    inputs_.buildIndex = [](QHash<QString, QString> bodies) {
      return runOnWorker([bodies = std::move(bodies)] { return lyricsIndexOf(bodies); });
    };
  }
  connect(tagFilter_, &TagFilterController::changed, this, [this] { tagFilterChanged(); });
}

// The order matters beyond the menu: a sort's index in this list is the key under which sorted and
// visible lists are cached.
std::vector<LibrarySort<IndexedSong>> SongListFilter::songSorts() {
  auto label = [](auto of) { return std::make_shared<const std::function<QString(const IndexedSong&)>>(of); };
  std::vector<LibrarySort<IndexedSong>> sorts;
  sorts.push_back({.label = QStringLiteral("Title"),
                   .scrollLabel = label([](const IndexedSong& s) { return libraryLetterLabel(s.summary.title); }),
                   .compare = [](const IndexedSong& a, const IndexedSong& b) {
                     return compareLibrarySortKeys(a.titleSortKey, b.titleSortKey, a.summary.title, b.summary.title);
                   }});
  sorts.push_back({.label = QStringLiteral("Artist"),
                   .scrollLabel = label([](const IndexedSong& s) { return libraryLetterLabel(s.summary.artist); }),
                   .compare = [](const IndexedSong& a, const IndexedSong& b) {
                     return compareLibrarySortKeys(a.artistSortKey, b.artistSortKey, a.summary.artist,
                                                   b.summary.artist);
                   }});
  sorts.push_back({.label = QStringLiteral("Recent"),
                   .scrollLabel = label([](const IndexedSong& s) { return libraryMonthLabel(s.summary.updatedAt); }),
                   .compare = compareSongUpdates});
  return sorts;
}

const std::vector<IndexedSong>& SongListFilter::sortedIndexed(const SongListSnapshot& songs) {
  return *sortedShared(songs);
}

// Gives the sorted list for the current sort, building it at most once per snapshot. It also
// records the snapshot in seen_, which collectVisible and loadLyrics rely on, so it has to run
// before them. The list is shared, so a worker can go on reading it after a new snapshot has
// cleared the cache.
const SongListFilter::SortedSongs& SongListFilter::sortedShared(const SongListSnapshot& songs) {
  if (songs != seen_) {
    seen_ = songs;
    sorted_.clear();
    visibleEmpty_.clear();
    visibleEmptyCounts_.clear();
  }
  const int index = sorts_.index();
  auto found = sorted_.find(index);
  if (found != sorted_.end()) return *found;
  std::vector<IndexedSong> wrapped;
  if (songs) {
    wrapped.reserve(static_cast<size_t>(songs->size()));
    for (const SongSummary& song : *songs) wrapped.push_back(IndexedSong::of(song));
  }
  // Labels are filled in after sorting, since each sort has its own: a letter for Title and
  // Artist, a month for Recent.
  sorts_.current().sortInPlace(wrapped);
  const auto& labelOf = *sorts_.current().scrollLabel;
  for (IndexedSong& song : wrapped) song.scrollLabel = labelOf(song);
  ++sortBuilds_;
  return *sorted_.insert(index, std::make_shared<const std::vector<IndexedSong>>(std::move(wrapped)));
}

// Searches titles, artists and tags only. Results for an empty query are cached per sort, while
// those for a typed query are computed each time.
std::shared_ptr<const VisibleSongs> SongListFilter::visibleSongs(const SongListSnapshot& songs, const QString& query) {
  const std::vector<IndexedSong>& sorted = sortedIndexed(songs);
  std::vector<const IndexedSong*> candidates;
  candidates.reserve(sorted.size());
  if (!query.isEmpty()) {
    for (const IndexedSong& song : sorted)
      if (song.searchText.contains(query)) candidates.push_back(&song);
    return collectVisible(candidates);
  }
  const int index = sorts_.index();
  if (auto cached = visibleEmpty_.find(index); cached != visibleEmpty_.end()) {
    // The tag filter may still hold the counts of a typed query, so a cached list has to bring its
    // own counts back with it.
    tagFilter_->update(bandTagsFor(songs), visibleEmptyCounts_.value(index));
    return *cached;
  }
  for (const IndexedSong& song : sorted) candidates.push_back(&song);
  std::shared_ptr<const VisibleSongs> visible = collectVisible(candidates);
  visibleEmpty_.insert(index, visible);
  // Read back from the tag filter, which collectVisible has just updated, so this must follow that
  // call.
  visibleEmptyCounts_.insert(index, tagFilter_->counts());
  return visible;
}

std::shared_ptr<const VisibleSongs> SongListFilter::visibleWithLyrics(const SongListSnapshot& songs,
                                                                      const QString& query) {
  const SortedSongs sortedList = sortedShared(songs);
  const QStringList& selection = tagFilter_->selected();
  if (prepared_) {
    // The worker's result is used once at most: it is taken out and dropped whether or not it
    // fits. List, selection, query and index version must all match, or the search below runs
    // instead.
    PreparedVisible prepared = std::move(*prepared_);
    prepared_.reset();
    if (prepared.sorted == sortedList && prepared.selection == selection && prepared.query == query &&
        prepared.lyricsVersion == lyricsVersion_) {
      tagFilter_->update(bandTagsFor(seen_), std::move(prepared.counts));
      return prepared.visible;
    }
  }
  const std::vector<IndexedSong>& sorted = *sortedList;
  // Typing on: the new query stands only where the last one did.
  const bool narrowing = !searchedFor_.isEmpty() && searchedVersion_ == lyricsVersion_ && query.contains(searchedFor_);
  const qsizetype lastAt = narrowing ? query.indexOf(searchedFor_) : 0;
  // The same query again (the build after the index's arrival, a tag count
  // or a sort): its outcome stands and grows only by songs not searched
  // yet, with no search of a chart nor copy of the outcome.
  const bool same = narrowing && query == searchedFor_;
  QHash<QString, qsizetype> foundAt;
  QSet<QString> notFound;
  std::vector<const IndexedSong*> kept;
  for (const IndexedSong& song : sorted) {
    if (!carriesAll(song, selection)) continue;
    // A hit in the title, artist or tags ends the matter without searching the chart, so such a
    // song can be missing from both outcome sets, as can one the tags hide. The code below must
    // treat an unknown song as not yet searched.
    if (song.searchText.contains(query)) {
      kept.push_back(&song);
      continue;
    }
    if (song.summary.chartIsPdf) continue;
    const QString& id = song.summary.id;
    if (same && foundAt_.contains(id)) {
      kept.push_back(&song);
      continue;
    }
    if (same && notFound_.contains(id)) continue;
    auto lines = lyrics_.constFind(id);
    if (lines == lyrics_.constEnd()) continue;
    if (same) {
      if (const qsizetype at = lines->find(query); at >= 0) {
        foundAt_.insert(id, at);
        kept.push_back(&song);
      } else {
        notFound_.insert(id);
      }
      continue;
    }
    // Where the old query first stood bounds the new search. Typing from "love" to "my love" makes
    // lastAt 3, so a song found at 20 is searched from 17: an earlier hit would have put "love"
    // before 20. A song without the old query cannot hold the new one.
    qsizetype from = 0;
    if (narrowing) {
      if (notFound_.contains(id)) {
        notFound.insert(id);
        continue;
      }
      if (auto before = foundAt_.constFind(id); before != foundAt_.constEnd())
        from = std::max<qsizetype>(0, *before - lastAt);
    }
    const qsizetype at = lines->find(query, from);
    if (at < 0) {
      notFound.insert(id);
      continue;
    }
    foundAt.insert(id, at);
    kept.push_back(&song);
  }
  // For a repeated query the stored sets were extended in place. Otherwise they are replaced
  // together with the query and version that give them meaning.
  if (!same) {
    searchedFor_ = query;
    searchedVersion_ = lyricsVersion_;
    foundAt_ = std::move(foundAt);
    notFound_ = std::move(notFound);
  }
  return collectVisible(kept);
}

std::shared_ptr<const VisibleSongs> SongListFilter::collectVisible(const std::vector<const IndexedSong*>& candidates) {
  CollectedSongs shown = collected(candidates, tagFilter_->selected());
  tagFilter_->update(bandTagsFor(seen_), std::move(shown.counts));
  return shown.visible;
}

// Kept per snapshot, apart from the sorted lists, so neither a keystroke nor a sort change
// computes the band's tags again.
std::shared_ptr<const BandTags> SongListFilter::bandTagsFor(const SongListSnapshot& songs) {
  if (songs != paletteOf_) {
    paletteOf_ = songs;
    palette_ = songs ? BandTags::of(*songs) : BandTags::empty();
  }
  return palette_;
}

void SongListFilter::tagFilterChanged() {
  // Lets a signal that leaves the selection as it was pass without dropping the cached lists or
  // asking for another build.
  if (tagFilter_->selected() == selectionSeen_) return;
  selectionSeen_ = tagFilter_->selected();
  visibleEmpty_.clear();
  visibleEmptyCounts_.clear();
  changed();
}

// Drops all that belongs to the previous index. The new generation makes a running load discard
// its result, and the new version stops the old query from being narrowed. Clearing loadedFor_
// lets ensureLyrics load again, and loading_ already reports searching before that load begins.
void SongListFilter::lyricsSearchChanged(bool on) {
  lyricsOn_ = on;
  ++generation_;
  lyrics_.clear();
  ++lyricsVersion_;
  foundAt_.clear();
  notFound_.clear();
  loadedFor_.reset();
  loading_ = on;
  failed_ = false;
}

void SongListFilter::ensureLyrics(const SongListSnapshot& songs) {
  if (!lyricsOn_ || songs == loadedFor_) return;
  // Recorded before the load starts, so repeated builds of one snapshot start a single load, and a
  // failed one is not repeated for that snapshot. loading_ is left alone: on a new snapshot the
  // old index goes on serving until its successor is ready.
  loadedFor_ = songs;
  ++generation_;
  runDetached(this, QStringLiteral("lyrics index load"), loadLyrics(generation_));
}

// After each wait the load goes on only if the object lives and no newer load has begun. alive
// comes first in these tests, as generation_ is itself a member.
QCoro::Task<> SongListFilter::loadLyrics(int generation) {
  StillThere alive(this);
  try {
    QHash<QString, QString> bodies = co_await inputs_.readBodies();
    if (!alive || generation != generation_) co_return;
    QFuture<LyricsIndex> building = inputs_.buildIndex(std::move(bodies));
    LyricsIndex index = co_await building;
    if (!alive || generation != generation_) co_return;
    // The last query is searched over the new index on a worker too: over
    // thousands of charts that search held the UI thread for a frame, and
    // with its outcome the build after this types on from it.
    // The songs shown for it are filtered there as well, from the sorted
    // list and tag selection of now; the build after this takes them only
    // while those still stand.
    std::optional<IndexSearch> searched;
    SortedSongs sorted;
    QStringList selection;
    if (!searchedFor_.isEmpty()) {
      sorted = sortedShared(seen_);
      selection = tagFilter_->selected();
      // The worker gets its own copies of the inputs. Copying the index is cheap, as QHash shares
      // its data until one side writes.
      QFuture<IndexSearch> searching = runOnWorker(
          [index, query = searchedFor_, sorted, selection] { return searchIndex(index, query, *sorted, selection); });
      searched = co_await searching;
      if (!alive || generation != generation_) co_return;
    }
    // From here to the call of changed there is no wait, so index, version and outcome are
    // replaced as one.
    lyrics_ = std::move(index);
    ++lyricsVersion_;
    prepared_.reset();
    if (searched) {
      // The user may have typed on during the search. If the worker looked for "lo" and the query
      // is now "love", the prepared list is refused, but the next build still narrows from these
      // offsets.
      searchedFor_ = searched->query;
      searchedVersion_ = lyricsVersion_;
      foundAt_ = std::move(searched->foundAt);
      notFound_ = std::move(searched->notFound);
      prepared_ = PreparedVisible{.sorted = std::move(sorted),
                                  .selection = std::move(selection),
                                  .query = std::move(searched->query),
                                  .lyricsVersion = lyricsVersion_,
                                  .visible = std::move(searched->visible),
                                  .counts = std::move(searched->counts)};
    }
    loading_ = false;
    failed_ = false;
  } catch (...) {
    // The failure of an overtaken load says nothing about the current one and is dropped without a
    // call of changed.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    failed_ = true;
  }
  changed();
}

LyricsState SongListFilter::lyricsState() const {
  if (!lyricsOn_) return LyricsState::off;
  if (loading_) return LyricsState::searching;
  return failed_ ? LyricsState::failed : LyricsState::ready;
}

// An offset means something only in the text it was found in, so an outcome from another index
// version yields nothing. Songs shown for their title may have no entry here and then get no lyric
// line.
std::optional<LyricMatch> SongListFilter::lyricMatch(const QString& songId) const {
  // Only the rows on screen ask: their line is looked up here, not for
  // every song a keystroke finds.
  if (searchedVersion_ != lyricsVersion_) return std::nullopt;
  auto found = foundAt_.constFind(songId);
  if (found == foundAt_.constEnd()) return std::nullopt;
  auto lines = lyrics_.constFind(songId);
  if (lines == lyrics_.constEnd()) return std::nullopt;
  return lines->matchAt(*found);
}

std::optional<LyricSnippet> SongListFilter::lyricSubtitle(const QString& songId, const QString& query) const {
  std::optional<LyricMatch> match = lyricMatch(songId);
  if (!match) return std::nullopt;
  return lyricSnippet(*match, query.size());
}

void SongListFilter::changed() {
  if (inputs_.onChanged) inputs_.onChanged();
}

}  // namespace qv
