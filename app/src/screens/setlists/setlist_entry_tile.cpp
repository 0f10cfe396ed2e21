/*
 * Builds the widget for one row of a setlist: a break's label row, a song row in compact or list
 * form, or a greyed placeholder when the song has no summary. buildEntryTile() picks the form from
 * the inputs, takes theme and sizes from the context widget, and hands the finished parts to the
 * shared library row widgets. The row menu's entries and the detail texts are worked out
 * beforehand by helpers of their own. Beside this, entryTileKey() condenses the same inputs into a
 * comparable value, which keepEntryTileKey() hangs on a tile and entryTileKeyOf() reads back, so a
 * caller can tell whether a tile still matches its row.
 */
#include "screens/setlists/setlist_entry_tile.h"

#include "chordpro/duration.h"
#include "reading/effective_song_key.h"
#include "ui/artwork/song_artwork.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_label_row.h"
#include "ui/library/library_popup_menu.h"
#include "ui/library/library_section_label.h"
#include "ui/library/library_tile_buttons.h"
#include "ui/lists/ordered_columns.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"

#include <QPointer>

namespace qv {

namespace {

constexpr qreal kEntryCompactRowHeight = 32;
// Must stay below the compact row height: 30 in a row of 32 leaves 2 to spare.
constexpr qreal kEntryCompactArt = 30;
constexpr qreal kMusicOffIcon = 24;
constexpr qreal kEntryArtRadius = 6;
// A removed song's title in the list form.
constexpr LibraryLineLook kRemovedTitleLook{.muted = true, .italic = true, .opacity = 0.85};

// The row's overflow button: the entries given, below the button.
class EntryMenuButton final : public RowOverflowMenuButtonBase {
 public:
  // The callback is asked on each entries() call. Both uses in buildEntryTile() answer with a copy
  // of a list made when the tile was built, so a label such as Deselect is as old as the tile.
  EntryMenuButton(std::function<std::vector<LibraryMenuEntry>()> entries, QWidget* parent = nullptr)
      : RowOverflowMenuButtonBase(QStringLiteral("Entry actions"), parent), entries_(std::move(entries)) {}

 protected:
  std::vector<LibraryMenuEntry> entries() override { return entries_(); }

 private:
  std::function<std::vector<LibraryMenuEntry>()> entries_;
};

// The override entry appears only with a callback for it; the other two are there regardless. The
// Select or Deselect label is fixed here from inputs.selected, which is why that flag is part of
// EntryTileKey although the row itself is drawn without it.
std::vector<LibraryMenuEntry> songMenuEntries(const EntryTileInputs& inputs) {
  std::vector<LibraryMenuEntry> entries;
  if (inputs.onOverride) {
    entries.push_back({.label = QStringLiteral("Key, capo, tempo for this setlist..."),
                       .keysLabel = QStringLiteral("O"),
                       .onChosen = inputs.onOverride});
  }
  entries.push_back({.label = inputs.selected ? QStringLiteral("Deselect") : QStringLiteral("Select"),
                     .keysLabel = QStringLiteral("Ctrl+Click"),
                     .onChosen = inputs.onToggleSelection});
  entries.push_back({.label = QStringLiteral("Remove from setlist"),
                     .keysLabel = QStringLiteral("Delete"),
                     .onChosen = inputs.onRemove});
  return entries;
}

// Made without a parent, so the row that takes it as its art must own it. The icon is a child of
// the box and is centred by hand: for a size of 48 it stands at (48 - 24) / 2 = 12 from the left
// and top.
QWidget* removedArt(qreal size, const AppTheme& theme) {
  auto* box = new QWidget;
  box->setFixedSize(static_cast<int>(size), static_cast<int>(size));
  QColor muted = theme.scheme.onSurfaceVariant;
  muted.setAlphaF(0.6);
  auto* icon = new IconView(ViewIcon::audiotrackOutlined, kMusicOffIcon, muted, box);
  icon->setObjectName(QStringLiteral("entry-removed-icon"));
  icon->move(static_cast<int>((size - kMusicOffIcon) / 2), static_cast<int>((size - kMusicOffIcon) / 2));
  // A plain QWidget paints no background of its own; without this flag the palette's Window colour
  // set below would not show.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, theme.scheme.surfaceContainer);
  box->setPalette(palette);
  return box;
}

// The key a tile was built from, attached to it.
class EntryTileKeyHolder final : public QObject {
 public:
  // The tile as QObject parent deletes the holder with itself, so the key needs no other owner.
  EntryTileKeyHolder(EntryTileKey key, QObject* tile) : QObject(tile), key(std::move(key)) {}
  const EntryTileKey key;
};

}  // namespace

// The tile must not be null, as the parent link is what frees the holder. Call it once per tile: a
// second holder would be appended behind the first, and the lookup stops at the first.
void keepEntryTileKey(QWidget* tile, EntryTileKey key) { new EntryTileKeyHolder(std::move(key), tile); }

// Looks at direct children only, so a key kept on a widget nested deeper is not taken for this
// tile's. The returned pointer is valid as long as the tile lives.
const EntryTileKey* entryTileKeyOf(const QWidget* tile) {
  if (!tile) return nullptr;
  for (const QObject* child : tile->children()) {
    // The holder class has no Q_OBJECT macro, so it is recognised by dynamic_cast instead of Qt's
    // own casts.
    if (const auto* holder = dynamic_cast<const EntryTileKeyHolder*>(child)) return &holder->key;
  }
  return nullptr;
}

// Segments come in the fixed order key, capo, tempo, time. For the first three an override wins
// over the song's own value, and with neither the segment is left out. Example: own tempo 120 with
// an override of 96 gives the text "96 bpm" and songValue "120"; in the compact form the text is
// just "96".
std::vector<RowDetailSegment> entryDetailSegments(const SetlistEntry& entry, const SongSummary& song, bool compact,
                                                  ChordNotation notation, const QColor& accent) {
  std::vector<RowDetailSegment> segments;
  auto overridden = [&](RowDetailKind kind, QString text, std::optional<QString> own, QString prefix = {}) {
    segments.push_back({.kind = kind,
                        .text = std::move(text),
                        .color = accent,
                        .weight = QFont::DemiBold,
                        .songValue = std::move(own),
                        .prefix = std::move(prefix)});
  };
  const std::optional<QString> songKey = effectiveSongKey(song);
  if (entry.keyOverride) {
    overridden(RowDetailKind::songKey, displayKey(*entry.keyOverride, notation),
               songKey ? std::optional<QString>(displayKey(*songKey, notation)) : std::nullopt);
  } else if (songKey) {
    segments.push_back({.kind = RowDetailKind::songKey, .text = displayKey(*songKey, notation)});
  }
  // Tests whether an override is present, not its value, so an override of 0 counts too. An own
  // capo of 0 is not passed along for comparison: override 2 over own capo 3 carries songValue
  // "3", over own capo 0 it carries none.
  if (entry.capoOverride) {
    overridden(RowDetailKind::capo, QString::number(*entry.capoOverride),
               song.capo && *song.capo != 0 ? std::optional<QString>(QString::number(*song.capo)) : std::nullopt,
               QStringLiteral("Capo "));
  } else if (song.capo) {
    segments.push_back({.kind = RowDetailKind::capo, .text = QStringLiteral("Capo ") + QString::number(*song.capo)});
  }
  const QString bpm = compact ? QString() : QStringLiteral(" bpm");
  if (entry.tempoOverride) {
    overridden(RowDetailKind::tempo, QString::number(*entry.tempoOverride) + bpm,
               song.tempo ? std::optional<QString>(QString::number(*song.tempo)) : std::nullopt);
  } else if (song.tempo) {
    segments.push_back({.kind = RowDetailKind::tempo, .text = QString::number(*song.tempo) + bpm});
  }
  // The duration has no override in a setlist entry's details, so it is the song's own or absent.
  if (song.durationSeconds) {
    segments.push_back({.kind = RowDetailKind::time, .text = formatDurationClock(*song.durationSeconds)});
  }
  return segments;
}

// An input added later that changes what buildEntryTile() draws needs a field here as well, or
// tiles that look different would compare equal. The designated initialisers must keep the order
// in which EntryTileKey declares its fields.
EntryTileKey entryTileKey(const EntryTileInputs& inputs, const QString& rowId, qreal extent, const AppTheme& theme) {
  return {.rowId = rowId,
          .extent = extent,
          .theme = &theme,
          .themeChoice = theme.choice,
          .index = inputs.index,
          .compact = inputs.compact,
          .canEdit = inputs.canEdit,
          .highlighted = inputs.highlighted,
          .selected = inputs.selected,
          .notation = inputs.notation,
          .songId = inputs.entry.songId,
          .keyOverride = inputs.entry.keyOverride,
          .tempoOverride = inputs.entry.tempoOverride,
          .capoOverride = inputs.entry.capoOverride,
          .songsInSet = inputs.songsInSet,
          .setFigure = inputs.setFigure,
          .summary = inputs.summary,
          .tags = inputs.tags,
          .tagColors = inputs.tagColors};
}

// The context widget supplies theme and row sizes and later owns the popup menu; it is not made
// the parent of the result, so the caller has to place the returned row.
QWidget* buildEntryTile(EntryTileInputs inputs, QWidget* context) {
  const AppTheme& theme = themeForPainting(context);
  const qreal height = inputs.compact ? kEntryCompactRowHeight : libraryListRowHeight(context);
  // Stays null without the right to edit, and the row then gets no handle. The index given here is
  // the row's position at build time, so a moved row needs a new tile.
  QWidget* handle = inputs.canEdit ? new ListReorderHandle(inputs.index, static_cast<int>(height)) : nullptr;
  if (handle) handle->setObjectName(QStringLiteral("entry-handle-") + QString::number(inputs.index));
  QWidget* built = nullptr;
  if (inputs.entry.isBreak()) {
    TextStyle style = theme.text.bodyMedium.withSize(14);
    std::optional<QString> duration;
    if (inputs.setFigure) duration = inputs.setFigure->label();
    auto* label = new LibrarySectionLabel(inputs.entry.breakLabel(),
                                          countWithNoun(inputs.songsInSet, QStringLiteral("song")), duration, style);
    // The tooltip is optional even when there is a figure, so both are tested before it is read.
    if (inputs.setFigure && inputs.setFigure->tooltip()) label->setToolTip(*inputs.setFigure->tooltip());
    QWidget* menu = nullptr;
    if (inputs.canEdit) {
      std::vector<LibraryMenuEntry> entries{{.label = QStringLiteral("Remove break"),
                                             .keysLabel = QStringLiteral("Delete"),
                                             .onChosen = inputs.onRemove}};
      // Captures the list by value: the button outlives this function, whose inputs and locals are
      // gone by the time the menu opens.
      menu = new EntryMenuButton([entries] { return entries; });
      menu->setObjectName(QStringLiteral("entry-actions-") + QString::number(inputs.index));
    }
    built = new LibraryLabelRow({.height = height,
                                 .highlighted = inputs.highlighted,
                                 .label = label,
                                 .onTap = inputs.onTap,
                                 .reorderHandle = handle,
                                 .menuButton = menu});
  } else {
    // A non-break entry without a summary counts as removed. Each later use of *inputs.summary
    // depends on this flag being false.
    const bool removed = !inputs.summary;
    QWidget* menu = nullptr;
    std::function<void(QPoint)> contextMenu;
    if (inputs.canEdit) {
      // One list serves both the button and the right-click menu, so the two offer the same
      // actions.
      const std::vector<LibraryMenuEntry> entries = songMenuEntries(inputs);
      menu = new EntryMenuButton([entries] { return entries; });
      menu->setObjectName(QStringLiteral("entry-actions-") + QString::number(inputs.index));
      // Held weakly because the click comes later, when the context widget may already be gone;
      // then no menu opens.
      QPointer<QWidget> owner(context);
      contextMenu = [owner, entries](QPoint global) {
        if (owner) showLibraryPopupMenu(owner, global, entries);
      };
    }
    // The rows fit their details and tags only beside meta parts; a removed
    // song has neither.
    ArtListRowMetaParts meta;
    std::vector<RowDetailSegment> details;
    if (!removed) {
      meta.tags = inputs.tags;
      meta.tagColors = inputs.tagColors;
      details = entryDetailSegments(inputs.entry, *inputs.summary, inputs.compact, inputs.notation, theme.accent());
    }
    const QString title = removed ? QStringLiteral("(removed)") : inputs.summary->title;
    std::optional<QString> subtitle;
    // An empty artist becomes no subtitle instead of an empty line of text.
    if (!removed && !inputs.summary->artist.isEmpty()) subtitle = inputs.summary->artist;
    if (inputs.compact) {
      // The cast gives both branches a common type; IconView* and SongArtwork* alone do not
      // convert to each other in a conditional expression.
      QWidget* art = removed ? static_cast<QWidget*>(new IconView(ViewIcon::audiotrackOutlined, kMusicOffIcon,
                                                                  theme.scheme.onSurfaceVariant))
                             : new SongArtwork(*inputs.summary, inputs.metadata, kEntryCompactArt, kEntryArtRadius);
      built = new CompactArtRow({.art = art,
                                 .reorderHandle = handle,
                                 .title = title,
                                 .subtitle = subtitle,
                                 .parts = meta,
                                 .details = details,
                                 .trailing = menu,
                                 .highlighted = inputs.highlighted,
                                 .onTap = inputs.onTap,
                                 .onContextMenu = contextMenu});
    } else {
      // Used for the art and again as artSize, so the picture and the space the row is told about
      // agree.
      const qreal card = libraryListCardHeight(context);
      QWidget* art =
          removed ? removedArt(card, theme) : new SongArtwork(*inputs.summary, inputs.metadata, card, kEntryArtRadius);
      built = new ArtListRow({.meta = meta,
                              .details = details,
                              .reorderHandle = handle,
                              .art = art,
                              .artSize = card,
                              .title = title,
                              .titleLook = removed ? kRemovedTitleLook : LibraryLineLook{},
                              .subtitle = subtitle,
                              .trailing = menu,
                              .highlighted = inputs.highlighted,
                              .onTap = inputs.onTap,
                              .onContextMenu = contextMenu});
    }
  }
  built->setObjectName(QStringLiteral("entry-row-") + QString::number(inputs.index));
  return built;
}

}  // namespace qv
