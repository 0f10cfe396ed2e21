/*
 * Turns one song and its prepared display values into a compact row, a list row or a tile. songRow
 * and songTile build a fresh widget on each call and keep no state, so the caller decides when an
 * earlier view can stay. A lyric snippet goes through lyricSnippetRuns and takes over the
 * subtitle, joined to the artist in the compact row and the tile. An absent key, capo or tempo
 * leaves its part out instead of showing a blank.
 */
#include "screens/songs/song_list_items.h"

#include "ui/artwork/song_artwork.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_tile.h"
#include "ui/playback/reference_controls.h"
#include "ui/tags/tile_tag_names.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr qreal kCompactArt = 30;
constexpr qreal kListArt = 56;
// A tile at least this wide is given its tag names; a narrower one, say 149, gets only the tag
// colours.
constexpr qreal kTileTagNamesWidth = 150;

// The artist, when there is one, then " · " and the snippet.
std::vector<StyledRun> artistAndSnippet(const std::optional<QString>& artist, std::vector<StyledRun> snippet) {
  // Without an artist the runs come back as they are, so no separator stands before the snippet.
  if (!artist) return snippet;
  std::vector<StyledRun> runs{StyledRun{*artist + QStringLiteral(" · "), TextStyle{}}};
  for (StyledRun& run : snippet) runs.push_back(std::move(run));
  return runs;
}

}  // namespace

// The order of the tests is the order shown: PDF, key, "Capo 2", "120 bpm". Capo and tempo are
// tested for presence, not value, so a stored 0 still appears, while an empty key counts as none.
QStringList songMetaParts(const SongSummary& song, bool pdf, ChordNotation notation, bool bpm) {
  QStringList parts;
  if (pdf) parts << QStringLiteral("PDF");
  if (song.songKey && !song.songKey->isEmpty()) parts << displayKey(*song.songKey, notation);
  if (song.capo) parts << QStringLiteral("Capo ") + QString::number(*song.capo);
  if (song.tempo) parts << QString::number(*song.tempo) + (bpm ? QStringLiteral(" bpm") : QString());
  return parts;
}

std::vector<StyledRun> lyricSnippetRuns(const LyricSnippet& snippet, const QColor& primary) {
  TextStyle italic;
  italic.italic = true;
  TextStyle match = italic;
  match.weight = 700;
  match.color = primary;
  // There are three runs even when the lead or the rest is empty. The ellipsis is joined to the
  // lead, so it shares its style.
  return {StyledRun{(snippet.ellipsis ? QStringLiteral("...") : QString()) + snippet.lead, italic},
          StyledRun{snippet.matched, match}, StyledRun{snippet.rest, italic}};
}

QWidget* songRow(const SongItemInputs& inputs, bool compact) {
  const SongSummary& song = inputs.song;
  // The same tests as in songMetaParts, but filling separate fields: a new kind of part has to be
  // added in both places to show in rows and tiles alike.
  ArtListRowMetaParts meta;
  if (inputs.pdf) meta.badge = QStringLiteral("PDF");
  if (song.songKey && !song.songKey->isEmpty()) meta.songKey = displayKey(*song.songKey, inputs.notation);
  if (song.capo) meta.capo = QStringLiteral("Capo ") + QString::number(*song.capo);
  // A tempo of 120 reads "120" in a compact row and "120 bpm" in a list row.
  if (song.tempo) meta.tempo = QString::number(*song.tempo) + (compact ? QString() : QStringLiteral(" bpm"));
  meta.tags = inputs.tags.tags();
  meta.tagColors = inputs.tags.colors();
  // Copies both callbacks, because `inputs` is only borrowed for this call while the tap comes
  // later.
  std::function<void()> tap = [highlight = inputs.onHighlight, open = inputs.onOpen] {
    if (highlight) highlight();
    if (open) open();
  };
  std::optional<QString> artist = song.artist.isEmpty() ? std::nullopt : std::optional<QString>(song.artist);
  std::optional<std::vector<StyledRun>> snippet;
  if (inputs.snippet) snippet = lyricSnippetRuns(*inputs.snippet, inputs.primary);
  if (compact) {
    CompactArtRowInputs row;
    row.art = new SongArtwork(song, inputs.metadata, kCompactArt, 4);
    row.title = song.title;
    if (snippet) {
      row.subtitleSpan = artistAndSnippet(artist, *snippet);
    } else {
      row.subtitle = artist;
    }
    row.parts = meta;
    row.highlighted = inputs.highlighted;
    row.onTap = tap;
    row.onContextMenu = inputs.onMenu;
    return new CompactArtRow(std::move(row));
  }
  ArtListRowInputs row;
  row.art = new SongArtwork(song, inputs.metadata, kListArt, 4);
  row.title = song.title;
  if (snippet) {
    row.subtitleSpan = *snippet;
  } else {
    row.subtitle = artist;
  }
  row.meta = meta;
  row.highlighted = inputs.highlighted;
  row.onTap = tap;
  row.onContextMenu = inputs.onMenu;
  auto* built = new ArtListRow(std::move(row));
  // Only list rows carry this name; a compact row has already been returned without one.
  built->setObjectName(QStringLiteral("song-row-") + song.id);
  return built;
}

QWidget* songTile(const SongItemInputs& inputs, qreal width, QAbstractButton** menuButton) {
  const SongSummary& song = inputs.song;
  LibraryTileInputs tile;
  tile.art = new SongArtwork(song, inputs.metadata, width, 8);
  tile.width = width;
  tile.title = song.title;
  if (inputs.snippet) {
    tile.subtitleSpan = artistAndSnippet(song.artist.isEmpty() ? std::nullopt : std::optional<QString>(song.artist),
                                         lyricSnippetRuns(*inputs.snippet, inputs.primary));
  } else if (!song.artist.isEmpty()) {
    tile.subtitle = song.artist;
  }
  const QStringList meta = songMetaParts(song, inputs.pdf, inputs.notation, true);
  if (!meta.isEmpty()) tile.meta = meta.join(QStringLiteral(" · "));
  if (!inputs.tags.isEmpty()) {
    tile.tagNames =
        new TileTagNames(width >= kTileTagNamesWidth ? inputs.tags.tags() : QStringList(), inputs.tags.colors(), false);
  }
  auto* button = new IconButton(ViewIcon::moreVert, 18, 4);
  button->setObjectName(QStringLiteral("song-actions"));
  button->setToolTip(QStringLiteral("Song actions"));
  button->setProperty("shortcutHint", QStringLiteral("Shift+F10"));
  QObject::connect(button, &QAbstractButton::clicked, button, [button, onMenu = inputs.onMenu] {
    // The callback takes a global point, so the button's lower left corner is mapped before the
    // menu opens there.
    if (onMenu) onMenu(button->mapToGlobal(button->rect().bottomLeft()));
  });
  tile.overlayButtons = {button};
  if (!availableReferenceTargets(inputs.hasLocalAudio, song).isEmpty())
    tile.referenceMarks = new ReferenceMarks(song, inputs.hasLocalAudio);
  tile.highlighted = inputs.highlighted;
  // A tile opens straight away; onHighlight is used by the rows only.
  tile.onTap = inputs.onOpen;
  tile.onMenu = inputs.onMenu;
  auto* built = new LibraryTile(std::move(tile));
  built->setObjectName(QStringLiteral("song-tile-") + song.id);
  if (menuButton) *menuButton = button;
  return built;
}

}  // namespace qv
