#include "screens/songs/song_list_items.h"

#include "ui/artwork/song_artwork.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_tile.h"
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
constexpr qreal kTileTagNamesWidth = 150;

// A row that opens on a tap (after the highlight) and opens its menu on a
// right click.
class SongRowFrame final : public QWidget {
 public:
  SongRowFrame(std::function<void()> onTap, std::function<void(QPoint)> onMenu, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)), onMenu_(std::move(onMenu)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
    if (event->button() == Qt::RightButton && onMenu_) onMenu_(event->globalPosition().toPoint());
  }

 private:
  std::function<void()> onTap_;
  std::function<void(QPoint)> onMenu_;
};

QLabel* snippetLabel(const LyricSnippet& snippet, QWidget* context) {
  auto* label = new QLabel(context);
  label->setObjectName(QStringLiteral("song-snippet"));
  label->setTextFormat(Qt::RichText);
  label->setText(lyricSnippetHtml(snippet, themeForPainting(context).scheme.primary.name()));
  return label;
}

}  // namespace

QStringList songMetaParts(const SongSummary& song, bool pdf, ChordNotation notation, bool bpm) {
  QStringList parts;
  if (pdf) parts << QStringLiteral("PDF");
  if (song.songKey && !song.songKey->isEmpty()) parts << displayKey(*song.songKey, notation);
  if (song.capo) parts << QStringLiteral("Capo ") + QString::number(*song.capo);
  if (song.tempo) parts << QString::number(*song.tempo) + (bpm ? QStringLiteral(" bpm") : QString());
  return parts;
}

QString lyricSnippetHtml(const LyricSnippet& snippet, const QString& primary) {
  const QString lead = (snippet.ellipsis ? QStringLiteral("...") : QString()) + snippet.lead;
  return QStringLiteral("<i>") + lead.toHtmlEscaped() + QStringLiteral("<span style=\"font-weight:700;color:") +
         primary + QStringLiteral("\">") + snippet.matched.toHtmlEscaped() + QStringLiteral("</span>") +
         snippet.rest.toHtmlEscaped() + QStringLiteral("</i>");
}

QString lyricSnippetText(const LyricSnippet& snippet) {
  return (snippet.ellipsis ? QStringLiteral("...") : QString()) + snippet.lead + snippet.matched + snippet.rest;
}

QWidget* songRow(const SongItemInputs& inputs, bool compact) {
  const SongSummary& song = inputs.song;
  auto* row = new SongRowFrame(
      [highlight = inputs.onHighlight, open = inputs.onOpen] {
        if (highlight) highlight();
        if (open) open();
      },
      inputs.onMenu);
  if (!compact) row->setObjectName(QStringLiteral("song-row-") + song.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 4, 8, 4);
  line->setSpacing(10);
  const qreal art = compact ? kCompactArt : kListArt;
  line->addWidget(new SongArtwork(song, inputs.metadata, art, 4, false, row));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* title = plainLabel(song.title, row);
  title->setObjectName(QStringLiteral("song-title"));
  texts->addWidget(title);
  const bool showArtist = compact || !inputs.snippet;
  if (showArtist && !song.artist.isEmpty()) {
    auto* artist = plainLabel(song.artist, row);
    artist->setObjectName(QStringLiteral("song-artist"));
    texts->addWidget(artist);
  }
  if (inputs.snippet) texts->addWidget(snippetLabel(*inputs.snippet, row));
  line->addLayout(texts, 1);
  QStringList meta = songMetaParts(song, inputs.pdf, inputs.notation, !compact);
  meta << inputs.tags.tags();
  if (!meta.isEmpty()) {
    auto* details = plainLabel(meta.join(QStringLiteral(" · ")), row);
    details->setObjectName(QStringLiteral("song-meta"));
    line->addWidget(details);
  }
  return new LibraryRowHighlight(inputs.highlighted, row);
}

QWidget* songTile(const SongItemInputs& inputs, qreal width, QAbstractButton** menuButton) {
  const SongSummary& song = inputs.song;
  LibraryTileInputs tile;
  tile.art = new SongArtwork(song, inputs.metadata, width, 8);
  tile.width = width;
  tile.title = song.title;
  QStringList subtitle;
  if (!song.artist.isEmpty()) subtitle << song.artist;
  if (inputs.snippet) subtitle << lyricSnippetText(*inputs.snippet);
  if (!subtitle.isEmpty()) tile.subtitle = subtitle.join(QLatin1Char('\n'));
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
    if (onMenu) onMenu(button->mapToGlobal(button->rect().bottomLeft()));
  });
  tile.overlayButtons = {button};
  tile.highlighted = inputs.highlighted;
  tile.onTap = inputs.onOpen;
  tile.onMenu = inputs.onMenu;
  auto* built = new LibraryTile(std::move(tile));
  built->setObjectName(QStringLiteral("song-tile-") + song.id);
  if (menuButton) *menuButton = button;
  return built;
}

}  // namespace qv
