// The stage view's layout: the sidebar's width rule, the strip's folding,
// the facts line, the next-song line, the palettes and the empty card.

#include "art/pdf_chart_store.h"
#include "keyboard/shortcut_registry.h"
#include "screens/reading/autoscroll_transport_pill.h"
#include "screens/stage/setlist_sidebar.h"
#include "screens/stage/stage_fixture.h"
#include "screens/stage/stage_layout_rules.h"
#include "screens/stage/stage_text_line.h"
#include "screens/stage/stage_top_strip.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/library_empty_state.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using qv::detail::StripFold;
using qv::detail::StripFoldInputs;

// It has chords, so the strip offers the chords toggle, but it is only one line long.
const QString kShortChart = QStringLiteral("{title: S}\n[C]One [G]two\n");

TEST(StageStripFold, FoldsInItsOrderAsTheStripNarrows) {
  StripFoldInputs in;
  in.hasCounter = true;
  in.counterWidth = 40;
  in.hasChordsToggle = true;
  in.textChart = true;
  in.sidebarAvailable = true;
  // Eight icons and the counter: 72 + 352 + 56.
  in.availableWidth = 480;
  EXPECT_EQ(qv::detail::computeStripFold(in), StripFold{});
  // The needed width of 480 is 72 fixed, eight icons of 44 each, and the counter's 40 plus 16
  // around it. At exactly that width nothing folds.
  EXPECT_EQ(qv::detail::stripNeededWidth(in, {}), 480);
  struct Step {
    double width;
    StripFold fold;
  };
  // Each pair of widths sits on either side of a limit. Folding the two text-size buttons saves
  // 88, so 392 is enough and 391 is not; the counter saves 56, down to 336. After that each icon
  // saves 44, giving limits of 292, 248 and 204. With the chords toggle gone 160 is needed, yet at
  // 150 nothing more folds, as the remaining controls have to stay.
  const Step steps[] = {
      {479, {.textSize = true}},
      {392, {.textSize = true}},
      {391, {.textSize = true, .counter = true}},
      {336, {.textSize = true, .counter = true}},
      {335, {.textSize = true, .counter = true, .paperStage = true}},
      {291, {.textSize = true, .counter = true, .paperStage = true, .metronome = true}},
      {247, {.textSize = true, .counter = true, .paperStage = true, .metronome = true, .comments = true}},
      {203,
       {.textSize = true, .counter = true, .paperStage = true, .metronome = true, .comments = true, .chords = true}},
      {150,
       {.textSize = true, .counter = true, .paperStage = true, .metronome = true, .comments = true, .chords = true}},
  };
  for (const Step& step : steps) {
    in.availableWidth = step.width;
    EXPECT_EQ(qv::detail::computeStripFold(in), step.fold) << step.width;
  }
}

TEST(StageStripFold, APdfChartHasNoTextControlsToFold) {
  StripFoldInputs in;
  in.textChart = false;
  // The width is one short of 72 plus three icons. Text size and counter come earlier in the order
  // but aren't there to fold, so their flags stay false and the paper button is the first to go.
  in.availableWidth = 72 + 44 * 3 - 1;
  EXPECT_EQ(qv::detail::computeStripFold(in), (StripFold{.paperStage = true}));
}

class StageLayout : public StageFixture {
 protected:
  // The songs differ on purpose. The first has a tempo and a long chart, the second has no tempo
  // and a title that looks like markup, and the third has no artist and the key B, which German
  // notation writes as H.
  QList<Song> threeSongs() {
    return {givenSong(u"First"_qs, longChart(60), u"C"_qs, 120, u"Band"_qs),
            givenSong(u"Second <b>"_qs, kShortChart, u"G"_qs, std::nullopt, u"Other"_qs),
            givenSong(u"Third"_qs, kShortChart, u"B"_qs)};
  }
};

TEST_F(StageLayout, TheSidebarAndItsButtonNeedAStageOf720WithASetlist) {
  const QList<Song> songs = threeSongs();
  // 719 and 720 are the two sides of the limit, which applies to the sidebar and to its button
  // alike.
  for (const int width : {719, 720}) {
    openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, width);
    const bool wide = width >= 720;
    EXPECT_EQ(area().sidebar()->isVisible(), wide) << width;
    EXPECT_EQ(area().strip()->control(u"sidebar"_qs) != nullptr, wide) << width;
    // Opening a stage only repoints the fixture's pointer, so the earlier stage has to be deleted
    // here or TearDown would no longer reach it.
    delete stage.data();
    drainEvents();
  }
  // Width alone is not enough: without a setlist even 1280 px shows neither the sidebar nor its
  // button.
  openStage({.song = songs[0]}, 1280);
  EXPECT_FALSE(area().sidebar()->isVisible());
  EXPECT_EQ(area().strip()->control(u"sidebar"_qs), nullptr);
}

TEST_F(StageLayout, TheSidebarMarksTheCurrentRowBreaksAndTheHighlight) {
  const QList<Song> songs = threeSongs();
  // Breaks are listed by the position they follow. The empty first slot means none after song 0,
  // and "Encore" in the second slot comes after song 1.
  openStage({.song = songs[0], .playContext = givenContext(songs, 0, {}, {std::nullopt, u"Encore"_qs})});
  qv::detail::SetlistSidebar* sidebar = area().sidebar();
  EXPECT_EQ(sidebar->objectName(), u"performance-mode-setlist-sidebar"_qs);
  EXPECT_EQ(sidebar->width(), 240);
  auto* current = sidebar->rowAt(0)->findChild<qv::detail::StageTextLine*>();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->runs().front().weight, 700);
  EXPECT_EQ(current->runs().front().color, area().palette().accent);
  // The title must come through with its angle brackets as plain text, not read as markup.
  EXPECT_EQ(sidebar->rowAt(1)->findChild<qv::detail::StageTextLine*>()->runs().front().text, u"Second <b>"_qs);
  ASSERT_NE(sidebar->breakAfter(1), nullptr);
  EXPECT_EQ(sidebar->breakAfter(0), nullptr);
  EXPECT_GT(sidebar->breakAfter(1)->y(), sidebar->rowAt(1)->y());

  key(Qt::Key_Down, Qt::ControlModifier);
  // The highlight moves on from the current song, so one press marks row 1. The tooltip that
  // explains Enter has to be on that row.
  EXPECT_EQ(sidebar->highlighted(), 1);
  ASSERT_NE(ShortcutTooltip::of(sidebar->rowAt(1)), nullptr);
  EXPECT_EQ(ShortcutTooltip::of(sidebar->rowAt(1))->data().message, u"Jump to song"_qs);
  EXPECT_EQ(ShortcutTooltip::of(sidebar->rowAt(1))->data().shortcut, u"Enter"_qs);
  writeImage(u"dark_stage_sidebar_highlight"_qs);

  // The next song moves the mark; the rows it left and reached show so.
  state().playthrough().goNext();
  drainEvents();
  // The same label pointer is used before and after the move, so the rows must be restyled in
  // place. If they were rebuilt, the pointer would dangle.
  EXPECT_EQ(current->runs().front().weight, 500);
  EXPECT_EQ(current->runs().front().color, area().palette().text);
  EXPECT_EQ(sidebar->rowAt(1)->findChild<qv::detail::StageTextLine*>()->runs().front().weight, 700);
}

TEST_F(StageLayout, TheSidebarsLinesFollowTheWindowsTextScale) {
  auto* scale = new TextScaleScope(root.window.get(), TextScaler::none());
  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  auto* title = area().sidebar()->rowAt(1)->findChild<qv::detail::StageTextLine*>();
  ASSERT_NE(title, nullptr);
  const qreal plainWidth = title->naturalWidth();
  const int plainHeight = title->sizeHint().height();
  // The scale changes while the stage is open, so the lines have to measure themselves again
  // instead of keeping the size they were built with.
  scale->setScaler(TextScaler{1.5});
  drainEvents();
  // Text widths don't grow in exact proportion to the font size, hence the margin: a title 100 px
  // wide may end up between 135 and 165.
  EXPECT_NEAR(title->naturalWidth(), plainWidth * 1.5, plainWidth * 0.15);
  EXPECT_GT(title->sizeHint().height(), plainHeight);
}

TEST_F(StageLayout, FactsLineShowsKeyCapoTempoAndTheArtist) {
  // With no key, capo or tempo the line is just the artist, without separators left over. The next
  // song has no artist either, so its line is empty.
  const Song bare = givenSong(u"Bare"_qs, u"{title: S}\nOne two\n"_qs, std::nullopt, std::nullopt, u"Someone"_qs);
  openStage({.song = bare});
  EXPECT_EQ(factsLine(), u"Someone"_qs);
  delete stage.data();
  drainEvents();
  const Song alone = givenSong(u"Alone"_qs, u"Just words\n"_qs);
  openStage({.song = alone});
  EXPECT_EQ(factsLine(), QString());
  delete stage.data();
  drainEvents();
  // The capo is taken from the chart's own directive, while key, tempo and artist are fields of
  // the song.
  const Song full = givenSong(u"Full"_qs, u"{capo: 3}\n[C]x\n"_qs, u"C"_qs, 96, u"Band"_qs);
  openStage({.song = full});
  EXPECT_EQ(factsLine(), u"C · Capo 3 · 96 bpm · Band"_qs);
}

TEST_F(StageLayout, ANarrowStripFoldsTheCounterIntoTheSecondLine) {
  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, 700);
  EXPECT_EQ(area().strip()->fold(), StripFold{});
  writeImage(u"stage_700"_qs);
  // Narrowing the open window must fold the strip again. With the text-size buttons gone it still
  // needs 308 px plus the counter's text, and as that exceeds 330 the counter moves into the
  // second line.
  root.window->resize(330, 800);
  drainEvents();
  EXPECT_TRUE(area().strip()->fold().counter);
  EXPECT_TRUE(factsLine().startsWith(u"1 / 3 · C"_qs)) << factsLine().toStdString();
  EXPECT_NE(area().strip()->control(u"close"_qs), nullptr);
  EXPECT_TRUE(area().strip()->control(u"close"_qs)->isVisible());
  writeImage(u"stage_330_folded"_qs);
}

TEST_F(StageLayout, TheNextSongRelabelsTheStripAndKeepsItsControls) {
  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, 1280);
  const qv::detail::StageTopStrip* strip = area().strip();
  // The pointers are kept to show that the next song relabels the same widgets. A rebuilt strip
  // would drop a button that may have the focus or be under the pointer.
  QWidget* close = strip->control(u"close"_qs);
  QWidget* metronome = strip->control(u"metronome"_qs);
  ASSERT_NE(metronome, nullptr);
  // The first song has a tempo of 120, which is what makes the toggle usable; the second has none.
  EXPECT_TRUE(metronome->isEnabled());
  state().playthrough().goNext();
  drainEvents();
  EXPECT_EQ(strip->control(u"close"_qs), close);
  EXPECT_EQ(strip->control(u"metronome"_qs), metronome);
  auto* title = strip->findChild<qv::detail::StageTextLine*>(u"performance-title"_qs);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), u"Second <b>"_qs);
  EXPECT_EQ(factsLine(), u"G · Other"_qs);
  auto* counter = strip->findChild<qv::detail::StageTextLine*>(u"performance-counter"_qs);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->text(), u"2 / 3"_qs);
  // The song has no tempo: the kept toggle follows the metronome.
  EXPECT_FALSE(metronome->isEnabled());
}

TEST_F(StageLayout, TheStripsShownControlsStayInsideItsPaddingAtEveryWidth) {
  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, 1280);
  const QStringList names = {u"close"_qs,  u"counter"_qs,   u"chords"_qs, u"comments"_qs, u"smaller"_qs,
                             u"bigger"_qs, u"metronome"_qs, u"paper"_qs,  u"sidebar"_qs};
  // Steps of 4 px take the strip through its folds one after another, from the full row down to
  // widths where only the last controls remain.
  for (int width = 1280; width >= 200; width -= 4) {
    root.window->resize(width, 800);
    drainEvents();
    const qv::detail::StageTopStrip* strip = area().strip();
    for (const QString& name : names) {
      const QWidget* control = strip->control(name);
      // A control may be missing, like the sidebar button below 720 px, or present but folded
      // away. Neither takes up room in the strip.
      if (!control || !control->isVisible()) continue;
      EXPECT_LE(control->geometry().right(), strip->contentsRect().right()) << width << " " << name.toStdString();
    }
  }
  // 72 + 7 icons + the counter fit 700 easily; the text-size buttons are
  // the first to go once the strip is narrower than that.
  root.window->resize(700, 800);
  drainEvents();
  EXPECT_EQ(area().strip()->fold(), StripFold{});
  root.window->resize(420, 800);
  drainEvents();
  // Without the sidebar button the full strip needs 396 px plus the counter's text. Folding the
  // two text-size buttons saves 88, which is enough at 420, so the counter must still be in place.
  EXPECT_EQ(area().strip()->fold(), StripFold{.textSize = true});
  writeImage(u"stage_420_folded"_qs);
}

TEST_F(StageLayout, TheCounterIsMeasuredWithTheWindowsTextScale) {
  auto* scale = new TextScaleScope(root.window.get(), TextScaler::none());
  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)}, 700);
  // This is the width of the counter's text alone. The space around it is added when the strip is
  // measured.
  const double plain = area().strip()->counterWidth();
  ASSERT_GT(plain, 0);
  scale->setScaler(TextScaler{1.5});
  drainEvents();
  const double scaled = area().strip()->counterWidth();
  EXPECT_NEAR(scaled, plain * 1.5, plain * 0.15);
  // The label is drawn at that scale too, and the fold counts its width.
  QWidget* counter = area().strip()->control(u"counter"_qs);
  ASSERT_NE(counter, nullptr);
  // The 12 and 4 are the 16 px that the fold counts around the text, as where a 40 px counter
  // takes up 56. A narrower label would cut off its text at the larger scale.
  EXPECT_GE(counter->width(), static_cast<int>(scaled) + 12 + 4);
  StripFoldInputs in;
  in.hasCounter = true;
  in.counterWidth = scaled;
  in.hasChordsToggle = true;
  // Both sides describe the same strip and differ only in the counter's width, so a larger result
  // shows that the scaled text is what gets counted.
  EXPECT_GT(qv::detail::stripNeededWidth(in, {}),
            qv::detail::stripNeededWidth({.counterWidth = plain, .hasCounter = true, .hasChordsToggle = true}, {}));
}

TEST_F(StageLayout, NextSongLineReadsTheBreakTheEndOrTheNextTitleWithItsKey) {
  const QList<Song> songs = threeSongs();
  notation->setNotation(ChordNotation::german);
  drainEvents();
  SetlistEntry keyed;
  // This overrides the third song's own key, B, so the label must follow the setlist entry and not
  // the stored song.
  keyed.keyOverride = u"Bb"_qs;
  openStage({.song = songs[0], .playContext = givenContext(songs, 0, {{}, {}, keyed}, {u"Encore"_qs})});
  // A break after the current song takes precedence over the next title.
  EXPECT_EQ(area().nextUp()->text(), u"Break - Encore"_qs);
  key(Qt::Key_Right, Qt::AltModifier);
  // In German notation the B stands for the override Bb. Had the stored key B been used, the label
  // would read H, as the last check of this test shows.
  EXPECT_EQ(area().nextUp()->text(), u"Next: Third (B)"_qs);
  key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(area().nextUp()->text(), u"Last song"_qs);
  SetlistPlayContext plain = givenContext({songs[1], givenSong(u"Keyless"_qs, kShortChart)}, 0);
  // A song without a key gets no empty brackets after its title.
  EXPECT_EQ(qv::detail::peekLabel(plain, ChordNotation::standard), u"Next: Keyless"_qs);
  SetlistPlayContext toB = givenContext({songs[1], songs[2]}, 0);
  EXPECT_EQ(qv::detail::peekLabel(toB, ChordNotation::german), u"Next: Third (H)"_qs);
}

TEST_F(StageLayout, PalettesOfTheDarkAndThePaperStage) {
  const auto dark = qv::detail::ResolvedStagePalette::resolve(false, AppThemeChoice::reverb);
  EXPECT_EQ(dark.background, QColor(Qt::black));
  EXPECT_EQ(dark.ink, QColor(Qt::white));
  // 0xB3 is 179 of 255, so muted text on the dark stage is white or another colour at about 70
  // percent opacity.
  EXPECT_EQ(dark.muted.alpha(), 0xB3);
  const auto paper = qv::detail::ResolvedStagePalette::resolve(true, AppThemeChoice::reverb);
  // The values are written as alpha, red, green, blue. The leading FF makes the paper colours
  // fully opaque, unlike the dark stage's muted tone.
  EXPECT_EQ(paper.background.rgba(), 0xFFFAF9F6);
  EXPECT_EQ(paper.ink.rgba(), 0xFF1A1A1A);
  EXPECT_EQ(paper.text.rgba(), 0xFF1A1A1A);
  EXPECT_EQ(paper.muted.rgba(), 0xFF2A2A2A);
  EXPECT_EQ(paper.soft.rgba(), 0xFF4A4A4A);
  EXPECT_EQ(paper.faint.rgba(), 0xFF6A6A6A);
  EXPECT_EQ(paper.hairline.rgba(), 0xFF8A8A8A);

  const QList<Song> songs = threeSongs();
  openStage({.song = songs[0], .playContext = givenContext(songs, 0)});
  writeImage(u"dark_stage_strip_sidebar"_qs);
  key(Qt::Key_P);
  EXPECT_EQ(area().palette().background.rgba(), 0xFFFAF9F6);
  AutoscrollTransportPill* pill = area().pillSlot()->pill();
  ASSERT_NE(pill, nullptr);
  // Switching to paper must reach the autoscroll pill as well: it drops its stage styling and
  // paints with a light theme, or it would stay dark on the pale page.
  EXPECT_FALSE(pill->inputs().stageStyling);
  EXPECT_FALSE(themeForPainting(pill).isDark());
  writeImage(u"paper_stage"_qs);
  key(Qt::Key_Space);
  // Space does nothing on the stage, so the strip stays. It takes the tap at 640 of 1280, the
  // middle of the chart, to hide it.
  EXPECT_TRUE(area().strip()->isVisible());
  state().handleChartTap(640, 1280);
  drainEvents();
  EXPECT_FALSE(area().strip()->isVisible());
  writeImage(u"stage_strip_hidden"_qs);
}

TEST_F(StageLayout, ABlankChartShowsItsCardOnlyOnceThePdfLookupFinished) {
  const Song blank = givenSong(u"Blank"_qs, u"  \n"_qs);
  openStage({.song = blank});
  // The lookup for an attached PDF runs in the background. Until it has finished, a blank chart
  // may still turn out to have one, so the card has to wait.
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  drainEvents();
  ASSERT_NE(area().emptyState(), nullptr);
  ASSERT_NE(area().emptyState()->card(), nullptr);
  EXPECT_TRUE(area().emptyState()->card()->findChildren<QLabel*>().size() >= 1);
  writeImage(u"stage_empty_no_chart"_qs);
  delete stage.data();
  drainEvents();

  Song pdf = givenSong(u"Pdf"_qs, QString());
  runTask(repositories->songs().setChartIsPdf(pdf.id, u"local-user"_qs, true));
  // The call above changes the stored row only. This copy was returned before it, so the flag is
  // set here too.
  pdf.chartIsPdf = true;
  // The stage is built by hand because openStage runs the event loop until the screen is visible,
  // and the lookup could finish in that time. Here the state before any events can be checked.
  stage = new PerformanceScreen({.repositories = repositories, .song = pdf},
                                {.timers = &root.timers,
                                 .makeTicker = [] { return std::make_unique<ManualFrameTicker>(); },
                                 .clicks = &clicks.engine});
  EXPECT_FALSE(state().pdfHost().pdfChartLoaded());
  ASSERT_NE(area().emptyState(), nullptr);
  // The empty state itself is already there, but without a card, so no message appears that the
  // lookup might prove wrong a moment later.
  EXPECT_EQ(area().emptyState()->card(), nullptr);
  root.navigator->push(stage);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  drainEvents();
  ASSERT_NE(area().emptyState()->card(), nullptr);
  QStringList texts;
  for (QLabel* label : area().emptyState()->findChildren<QLabel*>()) texts << label->text();
  // The flag says that the chart is a PDF, but no file is attached in this library, so the card
  // explains where the PDF is instead of offering a blank chart.
  EXPECT_TRUE(texts.contains(u"This song's chart is a PDF on another device"_qs)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(u"PDFs stay on the device that imported them. Import the PDF again here"_qs));
  writeImage(u"stage_empty_pdf_elsewhere"_qs);
}

TEST_F(StageLayout, AChartWithoutChordsHasNoChordsToggleYetHStillWritesTheSetting) {
  const Song words = givenSong(u"Words"_qs, u"{title: W}\nOnly words here\n"_qs);
  openStage({.song = words});
  EXPECT_EQ(area().strip()->control(u"chords"_qs), nullptr);
  EXPECT_NE(area().strip()->control(u"comments"_qs), nullptr);
  // The key works without its button: H still turns the setting off, and the choice holds for
  // songs that do have chords. The write finishes later, so the test waits for the stored value.
  key(Qt::Key_H);
  pumpUntil([&] { return storedSetting(u"performance_show_chords"_qs).has_value(); });
  EXPECT_EQ(storedSetting(u"performance_show_chords"_qs), u"false"_qs);
}

TEST_F(StageLayout, APdfSongHasNoTextControlsAndZoomsItsPages) {
  TempDir pdfFolder;
  // The provider is global, so it has to be put back even when an assertion returns early. As this
  // object is declared after the folder, it is destroyed first and the provider no longer points
  // there when the folder goes.
  struct ProviderRestored {
    SongScopedFileStore::DirectoryProvider saved = pdfChartDataDirectoryProvider();
    ~ProviderRestored() { pdfChartDataDirectoryProvider() = saved; }
  } restored;
  pdfChartDataDirectoryProvider() = [path = pdfFolder.path()]() -> QCoro::Task<QString> { co_return path; };
  // The song also has a text chart with chords, which shows that an attached PDF takes precedence
  // and removes the text controls.
  const Song pdf = givenSong(u"Pdf"_qs, kShortChart);
  runTask(PdfChartStore(DriftPdfChartRepository(db())).attach("%PDF-1.4 stand-in", u"p.pdf"_qs, pdf.id));
  openStage({.song = pdf});
  // The PDF is looked up and loaded in the background, so the checks below have to wait until the
  // stage shows it.
  pumpUntil([&] { return state().pdfShown(); });
  drainEvents();
  EXPECT_NE(area().pdfView(), nullptr);
  for (const QString& name : {u"chords"_qs, u"comments"_qs, u"smaller"_qs, u"bigger"_qs}) {
    EXPECT_EQ(area().strip()->control(name), nullptr) << name.toStdString();
  }
  EXPECT_NE(area().strip()->control(u"paper"_qs), nullptr);
  const std::vector<ShortcutEntry> rows = AppShortcutRegistry::forScreen(u"Performance"_qs);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[7].description, u"Zoom in/out (also pinch)"_qs);
  EXPECT_EQ(rows[8].description, u"Fit to width"_qs);
  const double before = state().pdfHost().pdfZoom().scale();
  key(Qt::Key_Plus);
  // One press adds 0.25 to the scale, so from 1.0 it goes to 1.25. The 0 key goes back to 1.0, the
  // fit to width, whatever the scale was before.
  EXPECT_DOUBLE_EQ(state().pdfHost().pdfZoom().scale(), before + 0.25);
  key(Qt::Key_0);
  EXPECT_DOUBLE_EQ(state().pdfHost().pdfZoom().scale(), 1.0);
  writeImage(u"pdf_on_stage"_qs);
}

}  // namespace
}  // namespace qv::test
