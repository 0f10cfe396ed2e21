// The chart view's layout offscreen at set widths: the inline top-bar
// actions, the geometry of the bar and the header, the fold of the control
// row, the sequence position, the pills, the empty card, with images.

#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/chart_view/chart_view_fixture.h"
#include "screens/reading/autoscroll_transport_pill.h"
#include "ui/artwork/song_artwork.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/library/library_empty_state.h"
#include "ui/metadata_pill.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/stepper_control.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>

namespace qv::test {
namespace {

// Holds a verse and a chorus but no key directive, so the key in these tests comes from what is
// passed to givenSong.
const QString kChartLayoutSong = QStringLiteral(
    "{title: Amazing}\n{start_of_verse: Verse 1}\n[G]Amazing [C]grace how [G]sweet the sound\n[G]That saved a "
    "[D]wretch like me\n{end_of_verse}\n{start_of_chorus}\n[C]I once was [G]lost\n{end_of_chorus}\n");

// Adds two lookups to the fixture that go by what the user would see, a card's text and a widget's
// visibility, so the tests need not know how the layout nests its widgets.
class ChartViewLayoutTest : public ChartViewFixture {
 protected:
  // The card shows a label of `text`.
  bool cardSays(const QString& text) const {
    // Without an empty state or its card the answer is false. Otherwise the whole text of a label
    // must match, at whatever depth it sits in the card.
    ChartEmptyState* empty = layout().emptyState();
    if (!empty || !empty->card()) return false;
    for (const QLabel* label : empty->card()->findChildren<QLabel*>()) {
      if (label->text() == text) return true;
    }
    return false;
  }
  // A missing widget and a hidden one both give false, so a false result alone does not tell
  // whether the widget was ever built. Visibility is judged relative to the window, which takes in
  // hidden parents between the two.
  bool shown(const QString& name) const {
    QWidget* widget = layout().findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(root.window.get());
  }
};

TEST_F(ChartViewLayoutTest, TheInlineActionsJoinTheBarAsItWidens) {
  const Song song = givenSong(QStringLiteral("Amazing Grace"), kChartLayoutSong, QStringLiteral("G"), 80,
                              QStringLiteral("John Newton"));
  // The widths sit on both sides of a limit: at 479 the pencil and the artist are absent, and one
  // pixel more brings them in.
  openSong(song, 479);
  EXPECT_FALSE(shown(QStringLiteral("coach-mark-edit-pencil")));
  EXPECT_TRUE(shown(QStringLiteral("coach-mark-edit-menu")));
  EXPECT_FALSE(shown(QStringLiteral("chartArtist")));
  setWidth(480);
  EXPECT_TRUE(shown(QStringLiteral("coach-mark-edit-pencil")));
  EXPECT_TRUE(shown(QStringLiteral("chartArtist")));
  EXPECT_TRUE(shown(QStringLiteral("chart-chords-toggle")));
  EXPECT_FALSE(shown(QStringLiteral("chart-comments-toggle")));
  setWidth(560);
  // Asks the state which actions are admitted at this width instead of looking for a widget, so it
  // says nothing about how the action is drawn.
  EXPECT_TRUE(state().inlineActions().contains(QStringLiteral("reference")));
  setWidth(700);
  EXPECT_TRUE(shown(QStringLiteral("chart-comments-toggle")));
  EXPECT_TRUE(shown(QStringLiteral("chart-notes-toggle")));
  EXPECT_FALSE(shown(QStringLiteral("chart-help-toggle")));
  setWidth(900);
  EXPECT_TRUE(shown(QStringLiteral("chart-help-toggle")));
}

TEST_F(ChartViewLayoutTest, OpeningBuildsTheChartOnceAndANewWidthOnlyLaysItOut) {
  ChartViewInputs inputs;
  // The screen is built by hand because the build count has to be read before the push, which
  // openChart does not allow. That also means the repositories must be filled in here.
  inputs.repositories = repositories;
  inputs.song = givenSong(QStringLiteral("Once"), kChartLayoutSong, QStringLiteral("G"));
  screen = new ChartViewScreen(std::move(inputs), services());
  // Entering the song (its chart, transposition, chord help, text size)
  // is drawn by the one build at the end of opening.
  EXPECT_EQ(layout().chordProView()->buildCount(), 1);
  root.window->resize(1280, 800);
  root.navigator->push(screen);
  // Placed and shown: placing tells the chart several times that its
  // scopes changed; it builds again only for what changed in them (here
  // the window's theme, which replaces the fallback it was built with),
  // and the first frame draws it once more.
  EXPECT_LE(layout().chordProView()->buildCount(), 3);
  pumpUntil([&] { return screen && screen->isVisible(); });
  drainEvents();
  EXPECT_TRUE(shown(QStringLiteral("chart-help-toggle")));

  // Shown notes rebuild the chart when its columns move; here they are off.
  state().toggleNotes();
  drainEvents();
  ChordProView* chart = layout().chordProView();
  // Both counts are taken after the events are drained, so work left over from the notes toggle is
  // not blamed on the resize. Going from 1280 to 700 must then raise the layout count and leave
  // the build count alone.
  const int builds = chart->buildCount();
  const int layouts = chart->canvas().layoutCount();
  setWidth(700);
  EXPECT_EQ(chart->buildCount(), builds);
  EXPECT_GT(chart->canvas().layoutCount(), layouts);
  // The bars folded for the new width.
  EXPECT_FALSE(shown(QStringLiteral("chart-help-toggle")));
  EXPECT_TRUE(shown(QStringLiteral("chart-notes-toggle")));
}

TEST_F(ChartViewLayoutTest, ChordHelpMovesBesideTheChartAtNineHundred) {
  openSong(givenSong(QStringLiteral("Help"), kChartLayoutSong, QStringLiteral("G")), 899);
  state().toggleChordHelp();
  drainEvents();
  ChordHelpPanel* panel = layout().chordHelpPanel();
  ASSERT_TRUE(panel);
  // QRect's bottom is the last row inside the rectangle: an area starting at 0 and 600 high ends
  // at 599, and a panel directly below it starts at 600. Both geometries must be relative to the
  // same parent for the comparison to hold.
  EXPECT_GE(panel->geometry().top(), layout().chartArea()->geometry().bottom());
  writeImage(QStringLiteral("chord_help_below_899"));
  setWidth(900);
  // One pixel wider, the same panel has to move to the right of the chart. The pointer from before
  // the resize is used again, so the panel must be moved and not rebuilt.
  EXPECT_GE(panel->geometry().left(), layout().chartArea()->geometry().right());
  EXPECT_EQ(panel->geometry().top(), 0);
  writeImage(QStringLiteral("chord_help_beside_900"));
}

TEST_F(ChartViewLayoutTest, TheBarAndHeaderHaveTheirSizes) {
  openSong(givenSong(QStringLiteral("Sizes"), kChartLayoutSong, QStringLiteral("G"), 96, QStringLiteral("Artist"),
                     {QStringLiteral("Hymn")}));
  EXPECT_EQ(layout().topBar()->height(), 44);
  auto* art = layout().findChild<SongArtwork*>(QStringLiteral("chartArtwork"));
  ASSERT_TRUE(art);
  EXPECT_EQ(art->size(), QSize(30, 30));
  const QMargins padding = header().layout()->contentsMargins();
  EXPECT_EQ(padding, QMargins(12, 4, 12, 4));
  auto* save = layout().findChild<QWidget*>(QStringLiteral("chartSaveDestination"));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->height(), 32);
  AutoscrollPillSlot* pill = layout().pillSlot();
  const QRect area = layout().chartArea()->rect();
  // The pill's geometry is compared with the area's own rectangle, so the pill has to be a direct
  // child of the chart area. Both edges are inclusive, which makes the difference the exact gap:
  // in an area 1280 wide the last column is 1279, and a pill ending at 1267 leaves 12 columns
  // free.
  EXPECT_EQ(area.right() - pill->geometry().right(), 12);
  EXPECT_EQ(area.bottom() - pill->geometry().bottom(), 12);
  writeImage(QStringLiteral("library_chart_1280_dark"));
  // Takes the first light theme in the list and stops, so one light image is written however many
  // light themes there are.
  for (const AppThemeChoice choice : kAppThemeChoices) {
    if (brightnessOf(choice) != ThemeBrightness::light) continue;
    theme->setTheme(buildAppTheme(choice));
    break;
  }
  drainEvents();
  writeImage(QStringLiteral("library_chart_1280_light"));
}

TEST_F(ChartViewLayoutTest, NarrowingFoldsTheArrowsThenTheSteppersIntoTheMenu) {
  const Song first = givenSong(QStringLiteral("First"), kChartLayoutSong, QStringLiteral("G"));
  const Song second = givenSong(QStringLiteral("Second"), kChartLayoutSong, QStringLiteral("C"));
  ChartViewInputs inputs;
  inputs.song = first;
  inputs.librarySequence = LibrarySongSequence({first.id, second.id}, 0);
  openChart(std::move(inputs), 1280);
  EXPECT_EQ(header().controlLayout().fold, ChartControlFold::none);
  EXPECT_TRUE(shown(QStringLiteral("chartNextSong")));
  auto* counter = layout().findChild<QLabel*>(QStringLiteral("chartSequenceCounter"));
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->text(), QStringLiteral("1 / 2"));
  // Both loops below share this width, so the second goes on narrowing from where the first
  // stopped. They move 20 pixels at a time and end at 300 at the latest; the check after each loop
  // tells a real fold from having run out of width.
  int width = 1280;
  while (width > 300 && header().controlLayout().fold == ChartControlFold::none) setWidth(width -= 20);
  EXPECT_EQ(header().controlLayout().fold, ChartControlFold::arrows);
  // Built without a parent, so the test owns the controls and must delete them.
  std::unique_ptr<QWidget> pinned(header().pinnedMenuControls(nullptr));
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->findChild<QWidget*>(QStringLiteral("chartMenuPager")));
  EXPECT_FALSE(pinned->findChild<QWidget*>(QStringLiteral("chartMenuControlGroup")));
  while (width > 300 && header().controlLayout().fold == ChartControlFold::arrows) setWidth(width -= 20);
  EXPECT_EQ(header().controlLayout().fold, ChartControlFold::steppers);
  // The controls are asked for again because the earlier set was made for the arrows fold and has
  // no stepper group.
  pinned.reset(header().pinnedMenuControls(nullptr));
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->findChild<QWidget*>(QStringLiteral("chartMenuControlGroup")));
  auto* save = layout().findChild<QWidget*>(QStringLiteral("chartSaveDestination"));
  ASSERT_TRUE(save);
  // The save control is now as wide as the 32 pixels of height that the size test measures at full
  // width.
  EXPECT_EQ(save->width(), 32);
  EXPECT_FALSE(shown(QStringLiteral("chartTransposeStepper")));
}

TEST_F(ChartViewLayoutTest, ANarrowPositionDropsItsBlanksThenItsText) {
  QStringList ids;
  // This local hides the fixture's shown() helper, so the helper cannot be called by its plain
  // name within this test.
  Song shown;
  for (int i = 0; i < 12; ++i) {
    const Song song = givenSong(QStringLiteral("Song %1").arg(i), kChartLayoutSong, QStringLiteral("G"));
    ids << song.id;
    if (i == 2) shown = song;
  }
  ChartViewInputs inputs;
  inputs.song = shown;
  // The index counts from zero while the label counts from one, so index 2 of twelve songs reads
  // as 3 of 12.
  inputs.librarySequence = LibrarySongSequence(ids, 2);
  openChart(std::move(inputs), 1280);
  QSet<QString> seen;
  bool emptyTarget = false;
  for (int width = 1280; width >= 200; width -= 10) {
    setWidth(width);
    // Looked up afresh at each width, so no pointer has to survive a resize.
    auto* counter = layout().findChild<QLabel*>(QStringLiteral("chartSequenceCounter"));
    auto* position = layout().findChild<QWidget*>(QStringLiteral("chartSequencePosition"));
    ASSERT_TRUE(counter && position);
    seen.insert(counter->text());
    if (counter->text().isEmpty()) {
      emptyTarget = true;
      EXPECT_LE(position->width(), 24);
      // Once the text is gone, the tooltip is what still carries the full position.
      EXPECT_EQ(shortcutTooltipOf(position)->message, QStringLiteral("3 / 12"));
      break;
    }
  }
  EXPECT_TRUE(seen.contains(QStringLiteral("3 / 12")));
  EXPECT_TRUE(seen.contains(QStringLiteral("3/12")));
  // The checks on the empty target sit inside the loop and would be skipped if the text never
  // vanished; this makes that case fail.
  EXPECT_TRUE(emptyTarget);
}

TEST_F(ChartViewLayoutTest, ThePillsFadeOnlyWhileMorePillsLieBeyondTheEdge) {
  QStringList tags;
  for (int i = 0; i < 12; ++i) tags << QStringLiteral("Tag number %1").arg(i);
  openSong(givenSong(QStringLiteral("Tags"), kChartLayoutSong, QStringLiteral("G"), 90, QString(), tags), 700);
  pumpUntil([&] { return header().pillsViewport()->fadeEnd(); });
  EXPECT_TRUE(header().pillsViewport()->fade()->isVisibleTo(root.window.get()));
  EXPECT_EQ(header().pillsViewport()->fade()->objectName(), QStringLiteral("chartHeaderPillsFade"));
  EXPECT_EQ(header().pillsViewport()->fade()->width(), 12);
  // The first screen must go before the second opens: openSong overwrites the fixture's pointer,
  // and tear-down deletes only the screen it points to then.
  delete screen.data();
  openSong(givenSong(QStringLiteral("Few"), kChartLayoutSong, QStringLiteral("G")), 1280);
  drainEvents();
  EXPECT_FALSE(header().pillsViewport()->fadeEnd());
}

TEST_F(ChartViewLayoutTest, OneSongShowsNoPositionOrPager) {
  const Song only = givenSong(QStringLiteral("Only"), kChartLayoutSong, QStringLiteral("G"));
  ChartViewInputs inputs;
  inputs.song = only;
  inputs.librarySequence = LibrarySongSequence({only.id}, 0);
  openChart(std::move(inputs), 400);
  EXPECT_FALSE(header().positionLabel().has_value());
  EXPECT_FALSE(layout().findChild<QWidget*>(QStringLiteral("chartSequencePosition")));
  std::unique_ptr<QWidget> pinned(header().pinnedMenuControls(nullptr));
  // With a single song there may be no pinned controls at all. Either that or controls without a
  // pager is accepted.
  if (pinned) {
    EXPECT_FALSE(pinned->findChild<QWidget*>(QStringLiteral("chartMenuPager")));
  }
}

TEST_F(ChartViewLayoutTest, ASetlistShowsTheKeyAndCapoMarks) {
  // The song's own capo of 1 comes from the directive in the body, since givenSong takes no capo.
  // The entry below overrides it with 3.
  const Song song = givenSong(QStringLiteral("Marks"), QStringLiteral("{capo: 1}\n[G]One [D]two"), QStringLiteral("G"));
  SetlistEntry entry;
  entry.keyOverride = QStringLiteral("A");
  entry.capoOverride = 3;
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.playContext = givenContext({song}, 0, {entry});
  openChart(std::move(inputs));
  MetadataPill* key = header().pill(QStringLiteral("chart-key"));
  ASSERT_TRUE(key && key->options().valueMark);
  EXPECT_EQ(key->options().valueMark->songValue, QStringLiteral("G"));
  EXPECT_EQ(key->options().valueMark->setlistValue, QStringLiteral("A"));
  // From G to A is two semitones up, by way of G sharp, hence the +2.
  EXPECT_EQ(key->options().valueMark->suffix, QStringLiteral(" (+2)"));
  MetadataPill* capo = header().pill(QStringLiteral("chart-capo"));
  ASSERT_TRUE(capo && capo->options().valueMark);
  EXPECT_EQ(capo->options().valueMark->setlistValue, QStringLiteral("3"));
  EXPECT_EQ(capo->options().valueMark->songValue, QStringLiteral("1"));
  writeImage(QStringLiteral("setlist_marks"));
}

TEST_F(ChartViewLayoutTest, PianoDisablesTheCapoStepperAndAKeylessSongWarns) {
  // No key is passed, so the stored song has none, although its chords would suggest one. The
  // warning is expected both beside the transpose control and on the key pill.
  openSong(givenSong(QStringLiteral("Keyless"), QStringLiteral("[C]One [G]two")));
  EXPECT_TRUE(shown(QStringLiteral("chartTransposeKeyWarning")));
  EXPECT_TRUE(header().pill(QStringLiteral("chart-key"))->options().warning.has_value());
  state().toggleChordHelp();
  state().setChordHelpInstrument(ChordDiagramInstrument::piano);
  drainEvents();
  auto* capo = layout().findChild<StepperControl*>(QStringLiteral("chartCapoStepper"));
  ASSERT_TRUE(capo);
  EXPECT_EQ(capo->options().disabledReason, QStringLiteral("No capo on piano"));
}

TEST_F(ChartViewLayoutTest, TheEmptyCardFollowsTheChartAndTheRights) {
  // The body is not empty but holds only blanks and a line break, which must still count as having
  // no chart.
  openSong(givenSong(QStringLiteral("Blank"), QStringLiteral("  \n  ")));
  pumpUntil([&] { return layout().emptyState() && layout().emptyState()->card(); });
  EXPECT_TRUE(cardSays(QStringLiteral("No chart yet")));
  EXPECT_TRUE(layout().emptyState()->inputs().onEdit != nullptr);
  writeImage(QStringLiteral("no_chart_yet"));
  // The rights change while the screen is open, so the card has to drop its edit action without
  // being opened again.
  band->setRights(BandRights{.canEdit = false});
  drainEvents();
  EXPECT_FALSE(layout().emptyState()->inputs().onEdit != nullptr) << "no hints and no action";
}

TEST_F(ChartViewLayoutTest, APdfSongWithoutItsFileShowsTheOtherDeviceCard) {
  Song song = givenSong(QStringLiteral("PDF"), QString());
  runTask(repositories->songs().setChartIsPdf(song.id, QStringLiteral("local-user"), true));
  // Read back because the local copy dates from before the PDF flag was set, and the screen is
  // given the song by value.
  song = stored(song.id);
  openSong(song);
  // Waits for the PDF lookup to finish before looking for the card, since the text depends on the
  // file not being found here.
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  drainEvents();
  pumpUntil([&] { return layout().emptyState() && layout().emptyState()->card(); });
  EXPECT_TRUE(cardSays(QStringLiteral("This song's chart is a PDF on another device")));
  writeImage(QStringLiteral("pdf_on_another_device"));
}

TEST_F(ChartViewLayoutTest, AMarkupTitleReadsLiterally) {
  openSong(givenSong(QStringLiteral("<b>x</b>"), kChartLayoutSong));
  auto* title = layout().findChild<QWidget*>(QStringLiteral("chartTitle"));
  ASSERT_TRUE(title);
  // The stored title must come through with its tags intact, and it takes precedence over the
  // different title directive in the body.
  EXPECT_EQ(title->accessibleName(), QStringLiteral("<b>x</b>"));
}

TEST_F(ChartViewLayoutTest, TheFoldedMenuAtFourHundredSeventyNine) {
  const Song first = givenSong(QStringLiteral("First"), kChartLayoutSong, QStringLiteral("G"));
  const Song second = givenSong(QStringLiteral("Second"), kChartLayoutSong, QStringLiteral("C"));
  ChartViewInputs inputs;
  inputs.song = first;
  inputs.librarySequence = LibrarySongSequence({first.id, second.id}, 0);
  // One pixel below the width at which the pencil joins the bar, so the menu is pictured in its
  // folded form. The test's result is the image.
  openChart(std::move(inputs), 479);
  root.menu().open();
  drainEvents();
  writeImage(QStringLiteral("folded_menu_479"));
  root.menu().close();
}

}  // namespace
}  // namespace qv::test
