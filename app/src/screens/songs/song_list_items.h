#pragma once

// One song of the Songs tab as a compact row, a list row or a tile: its
// artwork, title, artist or lyric snippet, and meta parts (PDF, key in the
// user's notation, capo, tempo, tags); a tap opens the song, a right click
// its menu.
//
// Thread: the UI thread.

#include "chordpro/notation.h"
#include "records/band_tags.h"
#include "records/song.h"
#include "screens/songs/song_list_filter.h"
#include "ui/setlist_value_mark.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace qv {

class SpotifyMetadataService;

struct SongItemInputs {
  SongSummary song;
  bool highlighted = false;
  std::optional<LyricSnippet> snippet{};
  // The theme's primary colour, for the snippet's match.
  QColor primary{};
  bool pdf = false;
  SongTagDisplay tags = SongTagDisplay::empty();
  ChordNotation notation = ChordNotation::standard;
  bool hasLocalAudio = false;
  SpotifyMetadataService* metadata = nullptr;
  std::function<void()> onOpen{};
  // A row's tap highlights first.
  std::function<void()> onHighlight{};
  std::function<void(QPoint global)> onMenu{};
};

// The meta parts in order, each present only with a value; `bpm` adds
// " bpm" to the tempo.
QStringList songMetaParts(const SongSummary& song, bool pdf, ChordNotation notation, bool bpm);

// The snippet's runs, all in italics: "..." and the lead, the match in
// bold and `primary`, the rest. Plain text: the line is data.
std::vector<StyledRun> lyricSnippetRuns(const LyricSnippet& snippet, const QColor& primary);

// A compact row (artist and snippet) or a list row ("song-row-" + id; the
// snippet in place of the artist).
QWidget* songRow(const SongItemInputs& inputs, bool compact);
// A tile of `width`; `menuButton` receives its "Song actions" button.
QWidget* songTile(const SongItemInputs& inputs, qreal width, QAbstractButton** menuButton);

}  // namespace qv
