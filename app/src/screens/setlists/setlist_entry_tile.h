#pragma once

// One row of the setlist detail list: a break's label row with its set's
// song count and duration, or a song in the compact (32 high) or the list
// form with its details, the setlist's overrides drawn against the song's
// own values; a removed song reads "(removed)". Drag handle and row menu
// only while the user can edit.
//
// Thread: the UI thread.

#include "chordpro/notation.h"
#include "records/setlist.h"
#include "records/song.h"
#include "setlist/setlist_durations.h"
#include "settings/app_theme_choice.h"
#include "ui/library/row_details.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

struct AppTheme;

class SpotifyMetadataService;

struct EntryTileInputs {
  int index = 0;
  bool compact = false;
  int songsInSet = 0;
  SetlistEntry entry{};
  bool canEdit = true;
  // None for a break or a removed song.
  std::optional<SongSummary> summary{};
  // The song's tags with their colours; none for a break or a removed song.
  QStringList tags{};
  QList<int> tagColors{};
  std::optional<DurationFigure> setFigure{};
  SpotifyMetadataService* metadata = nullptr;
  ChordNotation notation = ChordNotation::standard;
  bool highlighted = false;
  bool selected = false;
  std::function<void()> onTap{};
  std::function<void()> onRemove{};
  // None without a known song.
  std::function<void()> onOverride{};
  std::function<void()> onToggleSelection{};
};

QWidget* buildEntryTile(EntryTileInputs inputs, QWidget* context);

// What a built tile shows, beside its callbacks (those only name the row)
// and the art source (handed to built tiles as it changes): two tiles of
// equal keys look and act the same. `extent` stands for the row height.
struct EntryTileKey {
  QString rowId;
  qreal extent = 0;
  // The theme scope's theme and which theme it holds now: a theme change
  // keeps the scope's object and replaces its colours.
  const void* theme = nullptr;
  AppThemeChoice themeChoice = AppThemeChoice::backstage;
  int index = 0;
  bool compact = false;
  bool canEdit = true;
  bool highlighted = false;
  bool selected = false;
  ChordNotation notation = ChordNotation::standard;
  QString songId;
  std::optional<QString> keyOverride;
  std::optional<qint64> tempoOverride;
  std::optional<qint64> capoOverride;
  int songsInSet = 0;
  std::optional<DurationFigure> setFigure;
  std::optional<SongSummary> summary;
  QStringList tags;
  QList<int> tagColors;

  friend bool operator==(const EntryTileKey&, const EntryTileKey&) = default;
};

EntryTileKey entryTileKey(const EntryTileInputs& inputs, const QString& rowId, qreal extent, const AppTheme& theme);
// Attaches `key` to `tile` for as long as it lives; the key a tile was
// built from, or null (also for a null tile).
void keepEntryTileKey(QWidget* tile, EntryTileKey key);
const EntryTileKey* entryTileKeyOf(const QWidget* tile);

// The details of a known song: key, capo, tempo and time, the entry's
// overrides in the accent colour beside the song's own value.
std::vector<RowDetailSegment> entryDetailSegments(const SetlistEntry& entry, const SongSummary& song, bool compact,
                                                  ChordNotation notation, const QColor& accent);

}  // namespace qv
