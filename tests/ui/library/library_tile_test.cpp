/*
 * Puts library tiles, card rows, compact rows and label rows into a shown window and checks which
 * parts appear at which width and where they stand. A test calls build(), directly or through
 * tile(), for a fresh themed window, adds its widget to the layout and calls show(), after which
 * geometry can be read. In the grid tests the controller inside the shared art-size holder decides
 * the number of columns and whether tiles, list rows or compact rows are built.
 */
#include "ui/library/library_tile.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_label_row.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_section_label.h"
#include "ui/library/library_text_line.h"
#include "ui/library/library_tile_grid.h"

#include "fakes/in_memory_preferences_store.h"
#include "keyboard/list_multi_selection.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/lists/focus_node.h"
#include "ui/metrics/text_width.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/tags/tile_tag_names.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

namespace qv {
namespace {

using test::drainEvents;
using test::pumpFor;
using test::testFont;
using test::writeTestImage;

// A square of a colour, standing for generated art.
class ArtSquare final : public QWidget {
 public:
  // The hue wraps at 360 because fromHsv accepts 0 to 359: index 8 gives 376, hence 16. Neighbours
  // lie 47 degrees apart, which keeps them distinct in the pictures.
  explicit ArtSquare(int index) : color_(QColor::fromHsv((index * 47) % 360, 120, 200)) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

QWidget* artSquare(int index) { return new ArtSquare(index); }

class LibraryTiles : public ::testing::Test {
 protected:
  void SetUp() override { setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>()); }
  // Replacing the window deletes the old one with every widget in it, so pointers from an earlier
  // build() must not be used afterwards. The zero margins let a widget take the window's full
  // width, which the width-based expectations rely on.
  void build(bool dark, qreal width, int height = 700) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
    new LibraryArtSizeScope(&holder, window.get());
    window->setFont(testFont(14));
    window->resize(static_cast<int>(width), height);
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(0, 0, 0, 0);
  }
  // Call it once the content is in the layout: waiting for exposure and draining the event queue
  // lets pending layout work finish before positions are read.
  void show() {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
  }
  // The window stays 300 wide whatever the argument; the tile goes by the width in its inputs.
  // These carry a subtitle, meta, tags and an overlay button, so a part that is absent in a test
  // was left out by the tile. Each call also destroys the tile made before.
  LibraryTile* tile(qreal width, std::function<void(QPoint)> onMenu = {}) {
    build(false, 300, 400);
    LibraryTileInputs in;
    in.art = artSquare(1);
    in.width = width;
    in.title = u"Wonderwall"_qs;
    in.subtitle = u"Oasis"_qs;
    in.meta = u"Capo 2 · 87 bpm"_qs;
    in.tagNames = new TileTagNames({u"rock"_qs, u"90s"_qs}, {1, 5}, false);
    in.overlayButtons = {new QLabel(u"…"_qs)};
    in.onMenu = std::move(onMenu);
    auto* made = new LibraryTile(std::move(in), window.get());
    window->layout()->addWidget(made);
    show();
    return made;
  }

  // Declared before window so that it is destroyed after it; the scope inside the window is given
  // a pointer to this object.
  LibraryArtSizeHolder holder{processPreferences()};
  std::unique_ptr<QWidget> window;
};

TEST_F(LibraryTiles, NarrowTilesShowOnlyTheirTitleAndOpenTheirMenuOnALongPress) {
  std::vector<QPoint> menus;
  LibraryTile* narrow = tile(95, [&](QPoint at) { menus.push_back(at); });
  EXPECT_EQ(narrow->subtitleLabel(), nullptr);
  EXPECT_FALSE(narrow->showsTagRow());
  EXPECT_FALSE(narrow->showsOverlay());
  QWidget* art = narrow->inputs().art;
  // The press goes to the art widget and not to the tile, so a long press must be noticed from
  // there too.
  QTest::mousePress(art, Qt::LeftButton, {}, QPoint(40, 40));
  // Held long enough for the long press to fire while events keep running. The release afterwards
  // must not add a second menu, hence exactly one entry.
  pumpFor(std::chrono::milliseconds(650));
  QTest::mouseRelease(art, Qt::LeftButton, {}, QPoint(40, 40));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], art->mapToGlobal(QPoint(40, 40)));
}

TEST_F(LibraryTiles, MidWidthTilesShowTheMetaBesideTheTagsButNoSubtitle) {
  // 150 and 189 are the two ends of the middle band: just below it, 149 loses the meta but keeps
  // its tags; just above it, 190 gains the subtitle.
  for (qreal width : {150.0, 189.0}) {
    LibraryTile* mid = tile(width);
    EXPECT_EQ(mid->subtitleLabel(), nullptr) << width;
    ASSERT_NE(mid->metaLabel(), nullptr) << width;
    EXPECT_EQ(mid->metaLabel()->text(), u"Capo 2 · 87 bpm"_qs);
    EXPECT_TRUE(mid->showsTagRow());
    EXPECT_TRUE(mid->showsOverlay());
  }
  LibraryTile* wide = tile(190);
  ASSERT_NE(wide->subtitleLabel(), nullptr);
  EXPECT_EQ(wide->subtitleLabel()->text(), u"Oasis"_qs);
  LibraryTile* small = tile(149);
  EXPECT_EQ(small->metaLabel(), nullptr);
  EXPECT_TRUE(small->showsTagRow());
}

TEST_F(LibraryTiles, TheGridAtAThousandLaysOutFourTilesARow) {
  for (bool dark : {false, true}) {
    build(dark, 1000, 800);
    ListNavigatorKey key;
    FocusNode node;
    ListMultiSelection selection;
    LibraryTileGridInputs in;
    in.navigatorKey = &key;
    in.listFocusNode = &node;
    in.selection = &selection;
    in.multiSelect = true;
    in.itemCount = 10;
    // The selection stores identities, not positions. Here both are the same number, so toggling 4
    // below marks the fifth tile.
    in.identity = [](int index) -> std::optional<ListItemId> { return ListItemId(qint64(index)); };
    in.tileBuilder = [](QWidget* existing, int index, bool highlighted, qreal width) -> QWidget* {
      Q_UNUSED(existing);
      LibraryTileInputs tile;
      tile.art = artSquare(index);
      tile.width = width;
      tile.title = u"Song %1"_qs.arg(index + 1);
      tile.subtitle = u"Artist %1"_qs.arg(index + 1);
      tile.meta = u"G · 120 bpm"_qs;
      tile.tagNames = new TileTagNames({u"rock"_qs}, {2}, false);
      tile.highlighted = highlighted;
      return new LibraryTile(std::move(tile));
    };
    in.footer = u"10 songs"_qs;
    auto* grid = new LibraryTileGrid(std::move(in), window.get());
    window->layout()->addWidget(grid);
    show();
    EXPECT_EQ(grid->layoutNow().columns, 4);
    // Four tiles take 4 × 236.5 = 946 of the 1000 pixels, which leaves 54 for gaps and side
    // padding.
    EXPECT_DOUBLE_EQ(grid->layoutNow().tileWidth, 236.5);
    EXPECT_EQ(key.navigator(), grid->navigator());
    grid->navigator()->move(1);
    selection.toggle(ListItemId(qint64(4)));
    selection.toggle(ListItemId(qint64(6)));
    drainEvents();
    pumpFor(std::chrono::milliseconds(250));
    writeTestImage(window->grab().toImage(), u"ui/library",
                   dark ? u"grid-tiles-step6-dark"_qs : u"grid-tiles-step6-light"_qs);
    // The user's step moves the grid to three columns.
    holder.controller()->stepUp(1000);
    drainEvents();
    EXPECT_EQ(grid->layoutNow().columns, 3);
    // Without a fresh controller the dark pass would begin at the larger step and miss its four
    // columns.
    holder.replace(std::make_unique<LibraryArtSizeController>(processPreferences()));
  }
}

// Depends on nothing but index, so a test can call it again to get the expected value. Indexes 0,
// 3, 6 and 9 get a badge, which gives rows with and without one; tagColors runs parallel to tags.
ArtListRowMetaParts songParts(int index) {
  ArtListRowMetaParts parts;
  if (index % 3 == 0) parts.badge = u"PDF"_qs;
  parts.songKey = u"Am"_qs;
  parts.capo = u"Capo 2"_qs;
  parts.tempo = u"%1 bpm"_qs.arg(90 + index);
  parts.tags = {u"rock"_qs, u"acoustic"_qs, u"90s"_qs};
  parts.tagColors = {1, 4, 6};
  return parts;
}

TEST_F(LibraryTiles, TheGridInListAndCompactRowsWithTagsAndDetails) {
  // Step 1 brings up the list rows and step 0 the compact rows. Both builders are supplied in each
  // pass, and the step alone picks between them.
  for (int step : {1, 0}) {
    for (bool dark : {false, true}) {
      build(dark, 1000, 420);
      // Set before the grid is created, so its first layout already uses the wanted step. build()
      // leaves the holder as it was, so each pass has to set it.
      holder.replace(std::make_unique<LibraryArtSizeController>(processPreferences(), step, true));
      ListNavigatorKey key;
      FocusNode node;
      ListMultiSelection selection;
      LibraryTileGridInputs in;
      in.navigatorKey = &key;
      in.listFocusNode = &node;
      in.selection = &selection;
      in.multiSelect = true;
      in.itemCount = 12;
      in.identity = [](int index) -> std::optional<ListItemId> { return ListItemId(qint64(index)); };
      in.listRowBuilder = [](QWidget*, int index, bool highlighted) -> QWidget* {
        ArtListRowInputs row;
        row.meta = songParts(index);
        row.art = artSquare(index);
        row.title = u"Song title %1"_qs.arg(index + 1);
        row.subtitle = u"Artist %1"_qs.arg(index + 1);
        row.highlighted = highlighted;
        return new ArtListRow(std::move(row));
      };
      in.compactRowBuilder = [](QWidget*, int index, bool highlighted) -> QWidget* {
        CompactArtRowInputs row;
        row.parts = songParts(index);
        row.art = artSquare(index);
        row.title = u"Song title %1"_qs.arg(index + 1);
        row.subtitle = u"Artist %1"_qs.arg(index + 1);
        row.highlighted = highlighted;
        return new CompactArtRow(std::move(row));
      };
      auto* grid = new LibraryTileGrid(std::move(in), window.get());
      window->layout()->addWidget(grid);
      show();
      EXPECT_EQ(grid->layoutNow().columns, 2);
      grid->navigator()->move(0);
      selection.toggle(ListItemId(qint64(3)));
      drainEvents();
      pumpFor(std::chrono::milliseconds(250));
      EXPECT_NE(grid->findChild<QWidget*>(u"library-row-details"_qs), nullptr);
      const QString name =
          (step == 1 ? u"grid-list-rows-"_qs : u"grid-compact-rows-"_qs) + (dark ? u"dark"_qs : u"light"_qs);
      writeTestImage(window->grab().toImage(), u"ui/library", name);
    }
  }
}

TEST_F(LibraryTiles, ALabelRowCarriesItsCheck46FromTheRight) {
  build(true, 500, 200);
  ListNavigatorKey key;
  FocusNode node;
  ListMultiSelection selection;
  int taps = 0;
  LibraryTileGridInputs in;
  in.navigatorKey = &key;
  in.listFocusNode = &node;
  in.selection = &selection;
  in.multiSelect = true;
  in.itemCount = 3;
  in.identity = [](int index) -> std::optional<ListItemId> { return ListItemId(qint64(index)); };
  // Label rows enter through the compact builder, so they depend on the controller with step 0
  // that is set below.
  in.compactRowBuilder = [&taps](QWidget*, int index, bool highlighted) -> QWidget* {
    LibraryLabelRowInputs row;
    row.height = 30;
    row.highlighted = highlighted;
    row.label =
        new LibrarySectionLabel(u"Set %1"_qs.arg(index + 1), u"4 songs"_qs, u"18:20"_qs, TextStyle().withSize(13.5));
    row.onTap = [&taps] { ++taps; };
    return new LibraryLabelRow(std::move(row));
  };
  holder.replace(std::make_unique<LibraryArtSizeController>(processPreferences(), 0, true));
  auto* grid = new LibraryTileGrid(std::move(in), window.get());
  window->layout()->addWidget(grid);
  show();
  selection.toggle(ListItemId(qint64(1)));
  drainEvents();
  auto rows = grid->findChildren<LibraryLabelRow*>();
  ASSERT_EQ(rows.size(), 3);
  for (LibraryLabelRow* row : rows) {
    QWidget* check = row->findChild<QWidget*>(u"library-row-check"_qs);
    ASSERT_NE(check, nullptr);
    // 46 is measured from the frame's right edge to the check's left edge: a frame 480 wide would
    // put the check at x 434.
    EXPECT_EQ(check->x(), row->frame()->width() - 46);
  }
  writeTestImage(window->grab().toImage(), u"ui/library", u"label-rows-dark");
}

TEST_F(LibraryTiles, ACompactRowUnder280ShowsNoTags) {
  // 279 is the last whole width under the limit. With zero margins the row is as wide as the
  // window, so the window's width can stand for the row's.
  for (int width : {279, 400}) {
    build(false, width, 100);
    CompactArtRowInputs in;
    in.parts = songParts(1);
    in.art = artSquare(1);
    in.title = u"Song"_qs;
    auto* row = new CompactArtRow(std::move(in), window.get());
    window->layout()->addWidget(row);
    show();
    EXPECT_EQ(row->tags() != nullptr, width >= 280) << width;
  }
}

TEST_F(LibraryTiles, ACardsTitleTrailingViewStandsSixPixelsAfterTheTitle) {
  for (const QString& title : {u"Short"_qs, u"A title far too long to stand beside its dot in this row"_qs}) {
    build(false, 420, 100);
    ArtListRowInputs in;
    in.meta = songParts(1);
    in.art = artSquare(1);
    in.title = title;
    in.subtitle = u"Artist"_qs;
    auto* dot = new QWidget;
    dot->setFixedSize(8, 8);
    in.titleTrailing = dot;
    auto* row = new ArtListRow(std::move(in), window.get());
    window->layout()->addWidget(row);
    show();
    // Positions are relative to the parent, so the dot can be compared with the title box only if
    // it sits in content().
    ASSERT_EQ(dot->parentWidget(), row->content());
    EXPECT_TRUE(dot->isVisible());
    const QRect box = row->titleBox();
    // QRect::right() is the last pixel inside the box, hence the extra 1: a box at 10 with width
    // 30 has right 39, and the dot starts at 46.
    EXPECT_EQ(dot->x(), box.right() + 1 + 6) << title.toStdString();
    EXPECT_NEAR(dot->geometry().center().y(), box.center().y(), 1);
    ASSERT_NE(row->detailsText(), nullptr);
    EXPECT_LE(dot->geometry().right() + 8, row->detailsText()->x()) << "clear of the details";
    if (title == u"Short"_qs) {
      // A title shown whole takes just its text width, rounded up to a full pixel. The long title
      // is left out here because it has to give way to the dot and the details.
      const QFont font = libraryLineFont(row->content()->font(), 14, 600);
      EXPECT_EQ(box.width(), static_cast<int>(std::ceil(measureTextWidth(title, font))));
    }
  }
}

// A snippet as a caller styles it: the match in bold and a colour, all
// in italics; the text looks like markup and must show literally.
std::vector<StyledRun> styledSnippet() {
  TextStyle italic;
  italic.italic = true;
  // Copied from italic so the match keeps the slant. No run sets a size, which leaves the size to
  // the line that shows them.
  TextStyle match = italic;
  match.weight = 700;
  match.color = QColor(u"#e0a030"_qs);
  return {{u"...walk <b>down</b> "_qs, italic}, {u"river"_qs, match}, {u" side"_qs, italic}};
}

TEST_F(LibraryTiles, StyledSubtitlesATitleDotAndTheCompactMetaOnItsOwn) {
  for (bool dark : {false, true}) {
    build(dark, 640, 260);
    ArtListRowInputs card;
    card.meta = songParts(1);
    card.art = artSquare(1);
    card.title = u"Card with a snippet"_qs;
    card.subtitle = u"Artist"_qs;
    card.subtitleSpan = styledSnippet();
    auto* cardRow = new ArtListRow(std::move(card), window.get());
    window->layout()->addWidget(cardRow);

    CompactArtRowInputs compact;
    compact.art = artSquare(2);
    compact.title = u"Compact"_qs;
    compact.subtitleSpan = styledSnippet();
    auto* dot = new QWidget;
    dot->setFixedSize(8, 8);
    dot->setObjectName(u"unread-dot"_qs);
    compact.titleDot = dot;
    compact.meta = new CompactArtRowMeta(songParts(2));
    auto* fitted = new CompactArtRow(std::move(compact), window.get());
    window->layout()->addWidget(fitted);

    CompactArtRowInputs other;
    other.art = artSquare(3);
    other.title = u"Beside a view"_qs;
    other.subtitle = u"plain subtitle"_qs;
    auto* view = new QLabel(u"4:05"_qs);
    other.meta = view;
    auto* beside = new CompactArtRow(std::move(other), window.get());
    window->layout()->addWidget(beside);
    auto* own = new CompactArtRowMeta(songParts(3));
    window->layout()->addWidget(own);
    show();

    const std::vector<StyledRun> subtitle = cardRow->subtitleRuns();
    ASSERT_EQ(subtitle.size(), 3u) << "the span wins over the plain subtitle";
    // The tags come through as plain characters; had they been read as markup, the joined text
    // would lack them.
    EXPECT_EQ(subtitle[0].text + subtitle[1].text + subtitle[2].text, u"...walk <b>down</b> river side"_qs);
    EXPECT_EQ(subtitle[1].style.weight, 700);
    EXPECT_TRUE(subtitle[0].style.italic);
    EXPECT_EQ(subtitle[1].style.size, 12) << "the line's size";

    // The CompactArtRowMeta given as meta is fitted into the line.
    ASSERT_NE(fitted->detailsText(), nullptr);
    EXPECT_EQ(fitted->findChild<CompactArtRowMeta*>(), nullptr);
    ASSERT_TRUE(fitted->showsSubtitle());
    // Title and subtitle share one line widget, joined by a middle dot. That line is also the
    // parent of the small dot widget, so dot->x() counts from the line's left edge.
    EXPECT_EQ(fitted->titleLine()->text(), u"Compact · ...walk <b>down</b> river side"_qs);
    EXPECT_TRUE(dot->isVisible());
    EXPECT_EQ(dot->parentWidget(), fitted->titleLine());
    EXPECT_GT(dot->x(), 6) << "after the title";

    // Any other meta view stands at the end of the line.
    EXPECT_TRUE(view->isVisible());
    // right() equal to width - 1 means flush with the parent's edge.
    EXPECT_EQ(view->geometry().right(), view->parentWidget()->width() - 1);
    EXPECT_EQ(beside->titleLine()->text(), u"Beside a view · plain subtitle"_qs);
    EXPECT_LE(beside->titleLine()->geometry().right(), view->x() - 8);
    // A CompactArtRowMeta on its own shows every detail, unfitted.
    auto* details = own->findChild<QWidget*>(u"library-row-details"_qs);
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    // A detail dropped for lack of room would make the first count smaller. songParts(3) includes
    // the badge, as 3 is divisible by 3.
    EXPECT_EQ(own->segments().size(), songParts(3).details().size());
    writeTestImage(window->grab().toImage(), u"ui/library",
                   dark ? u"styled-subtitles-dark"_qs : u"styled-subtitles-light"_qs);
  }
}

}  // namespace
}  // namespace qv
