// The notes of a chart on ChordProView: sorting, row tops per column,
// tucking and covering, pins of special rows, the reveal of a saved note
// with injected timers, the two blocks, settling under the geometry guard,
// touch on a card body and the review images.
#include "ui/chart/chart_note_placement.h"

#include "chart_view_host.h"
#include "chordpro/chordpro_parser.h"
#include "fakes/fake_timers.h"
#include "fixtures/charts/chart_fixtures.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/foundation/text_scale_scope.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <QScrollBar>
#include <QTest>
#include <QTouchEvent>
#include <stdexcept>

namespace qv::test {
namespace {

// The anchor text is set even when `line` is empty, which makes such a note unanchored. A test
// that wants a song note has to reset `anchorText` as well.
ResolvedNote note(const QString& id, std::optional<int> line, const QString& body = QStringLiteral("Note"),
                  bool band = false, bool own = true) {
  ResolvedNote n;
  n.note.id = id;
  n.note.body = body;
  n.note.visibility = band ? NoteVisibility::Band : NoteVisibility::Private;
  n.note.anchorText = QStringLiteral("anchor");
  n.lineIndex = line;
  n.isOwn = own;
  return n;
}

// 40 characters repeated 8 times, 320 in all, so that a card with this body reaches well below the
// row it belongs to.
const QString kTall = QString(QStringLiteral("Let the bass ring and wait for the nod. ")).repeated(8);

std::vector<QString> idsOf(const std::vector<ResolvedNote>& notes) {
  std::vector<QString> ids;
  for (const ResolvedNote& n : notes) ids.push_back(n.note.id);
  return ids;
}

// Holds a chart view in a shown window, with fake timers and the params it was built from. A test
// changes `params` and calls `set()`, then reads the view, its note plan or its widgets.
struct NotesScene {
  explicit NotesScene(const QString& chart, std::vector<ResolvedNote> notes, QSize size = {1000, 700},
                      qreal lyricSize = 20) {
    host.window.resize(size);
    view = new ChordProView(&host.window, timers);
    view->resize(size);
    params.song = parseChordPro(chart);
    params.lyricSize = lyricSize;
    params.fontFamily = testFamily();
    params.notes = std::move(notes);
    // Captures `this`, so a scene must stay where it was constructed and must not be copied or
    // moved.
    params.onOpenNote = [this](ResolvedNote n) -> QCoro::Task<> {
      opened.push_back(n.note.id);
      co_return;
    };
    // The note id is part of the label, so a test can tell whose label a card received.
    params.authorLabelOf = [](const ResolvedNote& n) {
      return std::optional<QString>(QStringLiteral("Ana ") + n.note.id);
    };
    view->setParams(params);
    host.window.show();
    drainEvents();
  }
  // Hands over the whole params again, which makes the view rebuild with the changes made since
  // the last call, and drains so that the result can be read at once.
  void set() {
    view->setParams(params);
    drainEvents();
  }
  // Searches each row's notes, since one row can hold several and a folded row can hold notes of
  // other lines. The result points into the view's current plan, so it must not be used after the
  // next `set()`.
  const NoteRowPlacement* rowOf(const QString& id) const {
    for (const NoteRowPlacement& r : view->notePlan().rows) {
      for (const ResolvedNote& n : r.notes) {
        if (n.note.id == id) return &r;
      }
    }
    return nullptr;
  }
  // The placement of this build with `geometry` put in.
  ChartNotePlan planWith(std::optional<ChartFlowGeometry> geometry) const {
    // Repeats the view's placement with its own measures, so that the geometry is the only input
    // that differs. It needs `params.notes` and `params.lyricSize` to be set, as both are
    // dereferenced.
    ChartNoteContext c;
    c.measures = &view->measures();
    c.geometry = std::move(geometry);
    c.chartWidth = view->canvas().width();
    const qreal n = ChordProView::noteSizeFor(*params.lyricSize);
    c.bodyStyle = noteBodyStyle(view, n);
    c.headerStyle = noteHeaderStyle(view, n);
    c.noteSize = n;
    // Stored in a member, so the groups handed to the placement outlive this call. The member is
    // mutable because the method is const, and the next call overwrites it.
    groups = sortChartNotes(*params.notes, view->measures().rows());
    return ChartNotePlacement(c, groups).place();
  }
  QImage windowImage() {
    // Filled first, because a new QImage has undefined pixels and parts of the window may paint
    // nothing.
    QImage image(host.window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    host.window.render(&image);
    return image;
  }

  // Declared before `host` and so destroyed after it: the view was given these timers and goes
  // away with the host's window.
  FakeTimers timers;
  ChartViewHost host;
  ChordProView* view = nullptr;
  ChordProViewParams params;
  std::vector<QString> opened;
  mutable ChartNoteGroups groups;
};

// Ends each entry with a newline, so entry i is line i of the chart. The line indexes given to the
// notes rely on this.
QString linesChart(const std::vector<QString>& lines) {
  QString chart;
  for (const QString& l : lines) chart += l + u'\n';
  return chart;
}

TEST(ChartNotePlacement, Sorting_IntoLinesSongNotesAndUnanchored) {
  // Line 0 is a trimmed leading blank, line 2 a comment hidden below.
  const QString chart = QStringLiteral("\nfirst line\n{comment: hidden}\nsecond line\n");
  ResolvedNote song = note(QStringLiteral("song"), std::nullopt);
  song.note.anchorText.reset();
  ResolvedNote lost = note(QStringLiteral("lost"), 1);
  lost.orphaned = true;
  const std::vector<ResolvedNote> notes = {note(QStringLiteral("a"), 1),
                                           song,
                                           note(QStringLiteral("b"), 1),
                                           lost,
                                           note(QStringLiteral("none"), std::nullopt),
                                           note(QStringLiteral("blank"), 0),
                                           note(QStringLiteral("comment"), 2),
                                           note(QStringLiteral("beyond"), 99),
                                           note(QStringLiteral("c"), 3)};
  const auto rows =
      qv::detail::flatten(parseChordPro(chart), std::nullopt, std::nullopt, std::nullopt, {}, true, false);
  // Five ways lead to the unanchored group: orphaned, an anchor text without a line, a blank line
  // trimmed away, a hidden comment and a line past the end. Within each group the notes keep the
  // order they were given in.
  const ChartNoteGroups groups = sortChartNotes(notes, rows);
  EXPECT_EQ(idsOf(groups.songNotes), std::vector<QString>{QStringLiteral("song")});
  EXPECT_EQ(idsOf(groups.lineNotes.at(1)), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(idsOf(groups.lineNotes.at(3)), std::vector<QString>{QStringLiteral("c")});
  // Exactly two keys, so the lines without a row (0, 2 and 99) have not left an entry behind for
  // notes that already stand in the unanchored group.
  EXPECT_EQ(groups.lineNotes.size(), 2u);
  EXPECT_EQ(idsOf(groups.unanchored),
            (std::vector<QString>{QStringLiteral("lost"), QStringLiteral("none"), QStringLiteral("blank"),
                                  QStringLiteral("comment"), QStringLiteral("beyond")}));

  // On the view the groups become the two blocks around the chart.
  NotesScene scene(chart, notes);
  // The scene's first build still shows the comment line. The second one hides it, so that the
  // view sees the same rows as the direct call above.
  scene.params.showComments = false;
  scene.set();
  ASSERT_NE(scene.view->songNotesBlock(), nullptr);
  ASSERT_NE(scene.view->unanchoredNotesBlock(), nullptr);
  EXPECT_EQ(scene.view->songNotesBlock()->title(), QStringLiteral("Song notes"));
  EXPECT_EQ(scene.view->unanchoredNotesBlock()->title(), QStringLiteral("Unanchored notes"));
  EXPECT_LT(scene.view->songNotesBlock()->y(), scene.view->canvas().y());
  EXPECT_GE(scene.view->unanchoredNotesBlock()->y(), scene.view->canvas().geometry().bottom());
}

TEST(ChartNotePlacement, NotesOff_LeaveNoGroupsBlocksApparatusOrReservations) {
  NotesScene scene(QStringLiteral("one\ntwo\n"), {note(QStringLiteral("a"), 0)});
  // Shows that the note was there, so that the counts of zero below are the effect of switching
  // notes off.
  ASSERT_EQ(scene.view->noteApparatus().count(), 1u);
  // Resetting the optional means notes are off, which is not the same as an empty list of notes.
  scene.params.notes.reset();
  scene.set();
  EXPECT_EQ(scene.view->noteApparatus().count(), 0u);
  EXPECT_EQ(scene.view->songNotesBlock(), nullptr);
  EXPECT_EQ(scene.view->unanchoredNotesBlock(), nullptr);
  EXPECT_TRUE(scene.view->notePlan().rows.empty());
  // With notes off the flow has no reservation list at all and nobody listening for its geometry,
  // so a layout cannot start another build.
  EXPECT_FALSE(scene.view->canvas().flow().rowOverlayReservations());
  EXPECT_FALSE(scene.view->canvas().flow().hasOnGeometry());
}

TEST(ChartNotePlacement, Columns_RowTopsResetAtEachColumnStart) {
  std::vector<QString> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(QStringLiteral("line %1").arg(i));
  NotesScene scene(linesChart(lines), {note(QStringLiteral("a"), 0)});
  const ChartRowMeasures& m = scene.view->measures();
  // Before a geometry: only row 0 is a column top.
  const ChartNotePlan before = scene.planWith(std::nullopt);
  // Without a geometry the chart counts as one column, so each top is the sum of the heights
  // before it, measured at the fallback width.
  qreal top = 0;
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_DOUBLE_EQ(before.rowTops[i], top) << i;
    top += m.rowHeightAt(i, m.fallbackColumnWidth(scene.view->canvas().width()));
  }
  // With one: the reported width and starts.
  const ChartFlowGeometry g{2, 400, 32, 100, 832, {0, 6}};
  const ChartNotePlan after = scene.planWith(g);
  // Row 6 starts the second column, so its top is 0 again, and row 7 lies one row height below it.
  // Row 5 is still in the first column and keeps its running sum. The width adds up as 400 + 32 +
  // 400 = 832.
  EXPECT_DOUBLE_EQ(after.rowTops[6], 0);
  EXPECT_DOUBLE_EQ(after.rowTops[7], m.rowHeightAt(6, 400));
  EXPECT_GT(after.rowTops[5], 0);
}

TEST(ChartNotePlacement, Tucking_UsesTheWideGapOnlyWith184Spare) {
  NotesScene scene(QStringLiteral("a line with words\n"), {note(QStringLiteral("a"), 0)});
  // The free room beside the line is the column width less this text width, so adding `spare` to
  // it sets that room exactly.
  const qreal r = scene.view->measures().rowWidthAt(0);
  struct Case {
    qreal spare;
    qreal left;
    qreal width;
  };
  // Both cases keep 8 free at the column's right edge. With 184 spare the gap is 16 and 184 - 16 -
  // 8 = 160 is left for the card. With 183 the wide gap would leave only 159, so the gap drops to
  // 8 and the card gets 183 - 8 - 8 = 167.
  for (const Case& c : std::vector<Case>{{184, r + 16, 160}, {183, r + 8, 167}}) {
    const ChartNotePlan plan = scene.planWith(ChartFlowGeometry{1, r + c.spare, 32, r, r + c.spare, {0}});
    ASSERT_EQ(plan.rows.size(), 1u);
    EXPECT_FALSE(plan.rows[0].tuck.collapsed) << c.spare;
    EXPECT_DOUBLE_EQ(plan.rows[0].tuck.left, c.left) << c.spare;
    EXPECT_DOUBLE_EQ(plan.rows[0].tuck.width, c.width) << c.spare;
  }
}

TEST(ChartNotePlacement, TwoTuckedCards_TheLaterStartsBelowAndReserves) {
  NotesScene scene(QStringLiteral("short\nshort too\nthird\nfourth\nfifth\n"),
                   {note(QStringLiteral("a"), 0, kTall), note(QStringLiteral("b"), 1)});
  const ChartNotePlan& plan = scene.view->notePlan();
  ASSERT_EQ(plan.rows.size(), 2u);
  const NoteRowPlacement& a = plan.rows[0];
  const NoteRowPlacement& b = plan.rows[1];
  ASSERT_FALSE(a.tuck.collapsed);
  ASSERT_FALSE(b.tuck.collapsed);
  // `top` counts from the card's own row, not from the top of the chart.
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(plan.reservations[0], 0);  // a card at its row's top reserves nothing
  const qreal n = ChordProView::noteSizeFor(20);
  // Uses the same estimate as the placement, with the scene's own styles, so the expected values
  // below can be compared almost exactly.
  const auto heightOf = [&](const QString& body, qreal w) {
    return estimateNoteCardHeight(body, noteBodyStyle(scene.view, n), noteHeaderStyle(scene.view, n), false, {}, n, w);
  };
  const qreal aBottom = heightOf(kTall, a.tuck.width);
  // The first card's bottom is measured from row 0, so the top of row 1 is taken off to make it
  // relative to that row, and 4 is the gap between the cards. With a card 200 high and row 1 at
  // 30, the second card starts at 174.
  EXPECT_NEAR(b.top, aBottom - plan.rowTops[1] + 4, 1e-9);
  // A card pushed down needs its row to keep room from the row's top to the card's bottom, so the
  // offset and the card height are both reserved.
  EXPECT_NEAR(plan.reservations[1], b.top + heightOf(QStringLiteral("Note"), b.tuck.width), 1e-9);
  // The flow must hold the very reservations of the plan. If they differed, the rows would be laid
  // out for other cards than the ones shown.
  EXPECT_EQ(scene.view->canvas().flow().rowOverlayReservations(), plan.reservations);
  // The widgets stand at their row's origin plus (left, top).
  QWidget* stack = scene.view->noteApparatus().widgetFor(QStringLiteral("b"));
  ASSERT_NE(stack, nullptr);
  // Row origin and offset are added as fractions and rounded once. Rounding each by itself could
  // put the widget a pixel off.
  const QPointF origin = scene.view->canvas().rowRect(b.row).topLeft();
  EXPECT_EQ(stack->pos(), (origin + QPointF(b.tuck.left, b.top)).toPoint());
}

TEST(ChartNotePlacement, Covering_TallCardsAndCentredPinCards) {
  // GIVEN a tall card on a short line whose estimate reaches four rows down
  // to a long line
  const QString longLine = QString(QStringLiteral("long words ")).repeated(7);
  NotesScene scene(linesChart({QStringLiteral("hi"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                               longLine, QStringLiteral("d")}),
                   {note(QStringLiteral("tall"), 0, kTall)}, {700, 900}, 12);
  // Row 4 gets 40 of spare width, too little for any card. The tall card would fit beside row 0
  // but run over the text of row 4 further down, so it has to become a pin.
  const qreal c = scene.view->measures().rowWidthAt(4) + 40;  // room beside row 0, not beside row 4
  const ChartNotePlan plan = scene.planWith(ChartFlowGeometry{1, c, 32, c, c, {0}});
  ASSERT_EQ(plan.rows.size(), 1u);
  EXPECT_TRUE(plan.rows[0].tuck.collapsed);

  // GIVEN a pin on a short line between two long lines THEN its centred
  // card overlaps both and goes below
  const QString wide = QString(QStringLiteral("wide words ")).repeated(5);
  NotesScene between(linesChart({wide, QStringLiteral("x"), wide}), {note(QStringLiteral("p"), 1)}, {700, 900});
  // The pinned line itself has plenty of room. It is the two long neighbours, with only 100 to
  // spare, that leave no place for a card.
  const qreal w = between.view->measures().rowWidthAt(0) + 100;
  const ChartNotePlan pinned = between.planWith(ChartFlowGeometry{1, w, 32, w, w, {0}});
  ASSERT_EQ(pinned.rows.size(), 1u);
  ASSERT_TRUE(pinned.rows[0].tuck.collapsed);
  // A collapsed row carries an overlay that says where its card opens. It is asserted before it is
  // dereferenced.
  ASSERT_TRUE(pinned.rows[0].overlay);
  EXPECT_EQ(pinned.rows[0].overlay->direction, NotePinOverlayDirection::below);
}

TEST(ChartNotePlacement, SpecialRows_FoldedRunsAndGroupPins) {
  // GIVEN chords hidden, a run of chords-only lines folds into one row
  NotesScene scene(QStringLiteral("[G] [C]\n[D] [G]\nwords here\n"), {note(QStringLiteral("f"), 1)});
  scene.params.showChords = false;
  scene.set();
  const NoteRowPlacement* folded = scene.rowOf(QStringLiteral("f"));
  ASSERT_NE(folded, nullptr);
  // The flow may not have reported a geometry yet. The fallback width is then the one the
  // placement worked with.
  const qreal c = scene.view->geometry() ? scene.view->geometry()->columnWidth
                                         : scene.view->measures().fallbackColumnWidth(scene.view->canvas().width());
  EXPECT_TRUE(folded->tuck.collapsed);
  // The pin stands in the last 32 of the column: a width of 400 puts it at 368, and a column
  // narrower than 32 puts it at 0.
  EXPECT_DOUBLE_EQ(folded->tuck.left, std::max(c - 32, qreal(0)));
  EXPECT_NE(scene.view->noteApparatus().pinFor(QStringLiteral("f")), nullptr);

  // GIVEN a narrow chart, a row with several notes shows one pin keyed by
  // its first note, band notes first
  const QString line = QString(QStringLiteral("words ")).repeated(12);
  NotesScene group(linesChart({line}),
                   {note(QStringLiteral("p1"), 0), note(QStringLiteral("b1"), 0, QStringLiteral("x"), true, false),
                    note(QStringLiteral("p2"), 0), note(QStringLiteral("b2"), 0, QStringLiteral("y"), true)},
                   {520, 600});
  // The key is the first note in the order given, p1, although the pin lists the band notes first.
  // A lookup by b1 would follow the wrong order.
  AnchoredNotePin* pin = group.view->noteApparatus().pinFor(QStringLiteral("p1"));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(group.view->noteApparatus().count(), 1u);
  // Band notes come before private ones, and both keep their given order. Whose notes they are
  // plays no part: b1 belongs to someone else and b2 does not.
  EXPECT_EQ(idsOf(pin->params().lineNotes), (std::vector<QString>{QStringLiteral("b1"), QStringLiteral("b2"),
                                                                  QStringLiteral("p1"), QStringLiteral("p2")}));
  EXPECT_EQ(pin->glyph().count, 4);
}

TEST(ChartNotePlacement, Reveal_OpensAPinAfterTheFrameAndClosesAfter2500ms) {
  const QString line = QString(QStringLiteral("words ")).repeated(12);
  // GIVEN a narrow chart: line 0 has a pin, line 1 a tucked card
  std::vector<QString> lines = {line, QStringLiteral("x")};
  // The filler lines make the chart taller than the window, which the scroll step further down
  // needs.
  for (int i = 0; i < 40; ++i) lines.push_back(QStringLiteral("la la"));
  NotesScene scene(linesChart(lines), {note(QStringLiteral("pin"), 0), note(QStringLiteral("card"), 1)}, {520, 600});
  // The steps below depend on one note being a pin and the other a tucked card, so a change in
  // placement stops the test here.
  ASSERT_NE(scene.view->noteApparatus().pinFor(QStringLiteral("pin")), nullptr);
  ASSERT_NE(scene.view->noteApparatus().stackFor(QStringLiteral("card")), nullptr);
  const NoteReveal& reveal = scene.view->noteReveal();

  // WHEN a tucked card is revealed THEN the request is consumed, nothing opens
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("card"), 1};
  scene.set();
  // Advancing by zero fires the step that waits for the frame, without using up any of the 2500
  // ms.
  scene.timers.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(reveal.handled(), scene.params.revealRequest);
  EXPECT_FALSE(scene.view->openNoteId());
  scene.set();  // the same request again does nothing
  EXPECT_EQ(reveal.state(), NoteReveal::State::idle);

  // WHEN a pin is revealed THEN its card opens after the frame and closes 2500 ms later
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("pin"), 2};
  scene.set();
  EXPECT_FALSE(scene.view->openNoteId());
  scene.timers.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(scene.view->openNoteId(), QStringLiteral("pin"));
  EXPECT_EQ(reveal.state(), NoteReveal::State::shown);
  // 2499 ms and then 1 ms more test the exact moment of closing from both sides.
  scene.timers.advance(std::chrono::milliseconds(2499));
  EXPECT_EQ(scene.view->openNoteId(), QStringLiteral("pin"));
  scene.timers.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(scene.view->openNoteId());

  // WHEN the user opens another note meanwhile THEN the reveal leaves it open
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("pin"), 3};
  scene.set();
  scene.timers.advance(std::chrono::milliseconds(0));
  // Stands in for the user opening a card while the timer of the reveal is still running.
  scene.view->setOpenNoteId(QStringLiteral("other"));
  // Goes past the 2500 ms, so the closing time of the reveal has come and gone while the other
  // note stays open.
  scene.timers.advance(std::chrono::milliseconds(3000));
  EXPECT_EQ(scene.view->openNoteId(), QStringLiteral("other"));

  // WHEN the chart scrolls THEN a revealed card closes at once
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("pin"), 4};
  scene.set();
  scene.timers.advance(std::chrono::milliseconds(0));
  ASSERT_EQ(scene.view->openNoteId(), QStringLiteral("pin"));
  // A scroll bar reports a change only when its value really moves, so this step works only
  // because the chart is longer than the window.
  scene.view->scrollArea()->verticalScrollBar()->setValue(1);
  EXPECT_FALSE(scene.view->openNoteId());

  // WHEN a new request comes while a reveal shows THEN the old one is
  // disarmed and its card closes after the frame
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("pin"), 5};
  scene.set();
  scene.timers.advance(std::chrono::milliseconds(0));
  ASSERT_EQ(scene.view->openNoteId(), QStringLiteral("pin"));
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("card"), 6};
  scene.set();
  // The state is idle right after the build, but the old card is closed by the step after the
  // frame, which is why the timers have to be advanced before the next check.
  EXPECT_EQ(reveal.state(), NoteReveal::State::idle);
  scene.timers.advance(std::chrono::milliseconds(0));
  EXPECT_FALSE(scene.view->openNoteId());

  // AND a request of none forgets the handled one; disposal disarms
  scene.params.revealRequest.reset();
  scene.set();
  EXPECT_FALSE(reveal.handled());
  scene.params.revealRequest = NoteRevealRequest{QStringLiteral("pin"), 7};
  scene.set();
  // The view is deleted with a request waiting. No timer may be left pending, or it would fire
  // into a deleted view. Deleting a child also takes it off its parent, so the window will not
  // delete it again.
  delete scene.view;
  scene.view = nullptr;
  EXPECT_EQ(scene.timers.pending(), 0);
}

TEST(ChartNotePlacement, Blocks_TitleCardsAndGaps) {
  ResolvedNote own = note(QStringLiteral("own"), std::nullopt, QStringLiteral("Count in slowly"));
  own.note.anchorText.reset();
  ResolvedNote theirs = note(QStringLiteral("theirs"), std::nullopt, QStringLiteral("Key change?"), true, false);
  theirs.note.anchorText.reset();
  // The second note is passed twice to get a third card for the wrapping check. The block shows
  // both and does not merge notes with equal ids.
  NotesScene scene(QStringLiteral("line\n"), {own, theirs, theirs});
  NotesGroupBlock* block = scene.view->songNotesBlock();
  ASSERT_NE(block, nullptr);
  const TextStyle title = block->titleStyle();
  // The title is 0.9 of the note size, kept between 11 and 18: a note size of 10 gives 9 and is
  // raised to 11, while 25 gives 22.5 and is cut to 18.
  EXPECT_DOUBLE_EQ(title.size, std::clamp(0.9 * ChordProView::noteSizeFor(20), 11.0, 18.0));
  EXPECT_EQ(title.weight, 600);
  EXPECT_EQ(title.color, themeOf(&scene.host.window).scheme.onSurfaceVariant);
  ASSERT_EQ(block->cards().size(), 3u);
  const NoteCardBody* first = block->cards()[0];
  const NoteCardBody* second = block->cards()[1];
  // Widgets stand on whole pixels while the title rect can be fractional, so the expected position
  // is rounded.
  EXPECT_EQ(first->y(), std::lround(block->titleRect().bottom() + 4));
  EXPECT_EQ(block->titleRect().top(), 6);
  EXPECT_EQ(second->x(), first->width() + 8);
  EXPECT_FALSE(first->params().floating);
  EXPECT_FALSE(first->params().showTail);
  // Only one's own note can be edited from its card, and only someone else's carries an author
  // label.
  EXPECT_TRUE(first->params().onEdit);
  EXPECT_FALSE(second->params().onEdit);
  EXPECT_EQ(first->params().authorLabel, std::nullopt);
  EXPECT_EQ(second->params().authorLabel, QStringLiteral("Ana theirs"));
  // Calls the card's callback directly. The drain lets the task finish, and `opened` then shows
  // that it got the note of this card.
  first->params().onEdit();
  drainEvents();
  EXPECT_EQ(scene.opened, std::vector<QString>{QStringLiteral("own")});
  // Wrapping: at a narrow width the third card goes to a second row, 6 down.
  block->layoutFor(first->width() + second->width() + 8);
  const NoteCardBody* third = block->cards()[2];
  EXPECT_EQ(third->x(), 0);
  // The second row starts below the taller of the two cards above it, so cards of unequal height
  // do not overlap.
  EXPECT_EQ(third->y(), first->y() + std::max(first->height(), second->height()) + 6);
  EXPECT_NEAR(block->height(), third->y() + third->height() + 6, 1);
}

TEST(ChartNotePlacement, Settling_OrdinaryChartsSettleAndLoopsAreStopped) {
  // 30 notes on the 10,000-character chart, on 20 rows.
  const QString chart = fixtures::chartAtLimit();
  std::vector<ResolvedNote> notes;
  for (int i = 0; i < 30; ++i) {
    notes.push_back(note(QStringLiteral("n%1").arg(i), (i % 20) * 7, i % 3 ? QStringLiteral("Short") : kTall, i % 2));
  }
  NotesScene scene(chart, notes, {1920, 1080});
  // Strictly below the limit, which shows that the layout settled by itself and was not stopped by
  // the guard.
  EXPECT_LT(scene.view->geometryRebuilds(), ChordProView::kMaxGeometryRebuilds);
  ASSERT_TRUE(scene.view->geometry());
  // Settled means that the geometry the notes were placed with is also the one the flow reported
  // last.
  EXPECT_EQ(scene.view->canvas().flow().lastGeometry(), scene.view->geometry());
  const size_t shown = scene.view->noteApparatus().count();
  EXPECT_GE(shown, 10u);

  // GIVEN geometries that move a column start back and forth THEN the guard
  // stops after 3 rebuilds, the loop goes idle and every note stays shown
  const ChartFlowGeometry a = *scene.view->geometry();
  ChartFlowGeometry b = a;
  b.columnStarts.back() -= 1;
  const int builds = scene.view->buildCount();
  // Starts with `b`, which differs from the geometry in use, and then swaps between the two, so
  // each delivery contradicts the one before. Eight deliveries are well over the limit on
  // rebuilds.
  for (int i = 0; i < 8; ++i) scene.view->receiveGeometry(i % 2 ? a : b);
  drainEvents();
  EXPECT_LE(scene.view->buildCount() - builds, ChordProView::kMaxGeometryRebuilds);
  EXPECT_EQ(scene.view->noteApparatus().count(), shown);
}

TEST(ChartNotePlacement, Touch_OnAnOverflowingBodyScrollsTheBodyAndPinchesTheChart) {
  // Built by hand instead of with `NotesScene`, because here the gesture layer lies between the
  // window and the view.
  ChartViewHost host;
  FakeTimers timers;
  auto* view = new ChordProView(nullptr, timers);
  ChordProViewParams p;
  std::vector<QString> lines;
  // Rows too wide for two columns, with room beside them for a card.
  for (int i = 0; i < 60; ++i)
    lines.push_back(QStringLiteral("line %1 ").arg(i) + QStringLiteral("words ").repeated(8));
  p.song = parseChordPro(linesChart(lines));
  p.lyricSize = 20;
  p.fontFamily = testFamily();
  // 640 characters, too much for the card to show at once, so its body has something to scroll.
  // The assertion on `overflows()` below makes sure of that.
  p.notes = std::vector<ResolvedNote>{note(QStringLiteral("long"), 0, kTall + kTall)};
  p.onOpenNote = [](ResolvedNote) -> QCoro::Task<> { co_return; };
  std::vector<qreal> scales;
  ChartGestureLayer::Callbacks callbacks;
  callbacks.currentScale = [] { return 20.0; };
  callbacks.onScale = [&](qreal s) { scales.push_back(s); };
  // A local object with the window as its parent. Being declared after `host` it is destroyed
  // first and takes itself off the window, which therefore does not delete it a second time.
  ChartGestureLayer layer(view, view->scrollArea(), 2.0, callbacks, &host.window, timers);
  view->setParams(p);
  host.window.resize(900, 500);
  layer.resize(900, 500);
  host.window.show();
  drainEvents();
  NoteCardStack* stack = view->noteApparatus().stackFor(QStringLiteral("long"));
  ASSERT_NE(stack, nullptr);
  NoteCardBody* card = stack->cards().front();
  ASSERT_TRUE(card->overflows());
  // The touches go to the layer, so the middle of the card's body is mapped through global
  // coordinates into the layer's own.
  const QPointF onBody = layer.mapFromGlobal(card->bodyArea()->mapToGlobal(card->bodyArea()->rect().center()));
  std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
  // The timestamps are set by hand, so the speed of a gesture does not depend on how fast the test
  // runs. `sendEvent` delivers at once, which allows the event to live on the stack.
  const auto send = [&](QEvent::Type type, QList<QEventPoint> points, quint64 t) {
    QTouchEvent event(type, device.get(), Qt::NoModifier, points);
    event.setTimestamp(t);
    QCoreApplication::sendEvent(&layer, &event);
  };
  const auto pt = [&](int id, QEventPoint::State s, QPointF at) {
    return QEventPoint(id, s, at, layer.mapToGlobal(at));
  };
  send(QEvent::TouchBegin, {pt(0, QEventPoint::Pressed, onBody)}, 0);
  // The finger moves 30 up. The card's body has to take up that movement, and the chart behind it
  // has to stay at 0.
  send(QEvent::TouchUpdate, {pt(0, QEventPoint::Updated, onBody - QPointF(0, 30))}, 100);
  send(QEvent::TouchEnd, {pt(0, QEventPoint::Released, onBody - QPointF(0, 30))}, 900);
  EXPECT_GT(card->bodyArea()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
  // Two fingers on the body still pinch the chart.
  send(QEvent::TouchBegin, {pt(0, QEventPoint::Pressed, onBody), pt(1, QEventPoint::Pressed, onBody + QPointF(40, 0))},
       1000);
  // The second finger goes from 40 to 80 away from the first, doubling the distance. The test asks
  // only that the scale callback ran, not which value it got.
  send(QEvent::TouchUpdate,
       {pt(0, QEventPoint::Stationary, onBody), pt(1, QEventPoint::Updated, onBody + QPointF(80, 0))}, 1050);
  EXPECT_FALSE(scales.empty());
  send(QEvent::TouchEnd, {pt(0, QEventPoint::Released, onBody), pt(1, QEventPoint::Released, onBody)}, 1100);
}

TEST(ChartNotePlacement, TextScale_GrowsTheCardsNotTheRows) {
  NotesScene plain(QStringLiteral("short line\nanother\n"), {note(QStringLiteral("a"), 0, kTall.left(80))});
  NotesScene scaled(QStringLiteral("short line\nanother\n"), {note(QStringLiteral("a"), 0, kTall.left(80))});
  // The window owns the scope. It is added after the scene was first built, so the `set()` below
  // is needed for the cards to pick it up.
  new TextScaleScope(&scaled.host.window, TextScaler{1.35});
  scaled.set();
  // The rows are compared at one fixed width, so any difference could only come from the text
  // scale. The lyrics have a size of their own and must not grow with it.
  EXPECT_DOUBLE_EQ(scaled.view->measures().rowHeightAt(0, 500), plain.view->measures().rowHeightAt(0, 500));
  EXPECT_DOUBLE_EQ(scaled.view->measures().rowWidthAt(0), plain.view->measures().rowWidthAt(0));
  NoteCardStack* big = scaled.view->noteApparatus().stackFor(QStringLiteral("a"));
  NoteCardStack* small = plain.view->noteApparatus().stackFor(QStringLiteral("a"));
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_GT(big->layoutHeight(), small->layoutHeight());
}

// A card reaching below its row, even below the chart's last row, is a
// widget above the rows, so the pointer finds it there.
TEST(ChartNotePlacement, CardBelowItsRow_TakesClicksThere) {
  ResolvedNote own = note(QStringLiteral("a"), 0, kTall);
  NotesScene scene(QStringLiteral("short\nnext\nthird\nfourth\n"), {own});
  NoteCardStack* stack = scene.view->noteApparatus().stackFor(QStringLiteral("a"));
  ASSERT_NE(stack, nullptr);
  const QRectF row = scene.view->canvas().rowRect(0);
  ASSERT_GT(stack->geometry().bottom(), row.bottom());
  // A point 8 above the card's bottom edge. The two assertions around it prove that it lies below
  // the card's row, where a hit test by row would miss the card.
  const QPoint below = stack->mapTo(&scene.host.window, QPoint(stack->width() / 2, stack->height() - 8));
  ASSERT_GT(below.y(), scene.view->canvas().mapTo(&scene.host.window, row.bottomLeft().toPoint()).y());
  // The chart ends above the card's bottom: the canvas reaches down to it.
  EXPECT_GE(scene.view->canvas().height(), stack->geometry().bottom() + 1);
  // The click goes to the native window, so Qt itself works out which widget lies under the point.
  // Sending it to the card would skip the very thing being tested.
  QTest::mouseClick(scene.host.window.windowHandle(), Qt::LeftButton, {}, below);
  drainEvents();
  EXPECT_EQ(scene.opened, std::vector<QString>{QStringLiteral("a")});
}

TEST(ChartNotePlacement, FailingOpenNote_IsLoggedAndTheChartStaysUsable) {
  ResolvedNote own = note(QStringLiteral("own"), std::nullopt);
  own.note.anchorText.reset();
  NotesScene scene(QStringLiteral("line\n"), {own});
  int calls = 0;
  scene.params.onOpenNote = [&calls](ResolvedNote) -> QCoro::Task<> {
    ++calls;
    throw std::runtime_error("editor gone");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would be thrown
    // straight out of the call instead of being carried by the returned task.
    co_return;
  };
  scene.set();
  ASSERT_NE(scene.view->songNotesBlock(), nullptr);
  // Capturing starts before the callback runs, as the failure can be logged at once or only while
  // the events are drained.
  testing::internal::CaptureStderr();
  scene.view->songNotesBlock()->cards().front()->params().onEdit();
  drainEvents();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("chart view: open note failed"), std::string::npos) << log;
  EXPECT_NE(log.find("editor gone"), std::string::npos) << log;
  // The chart still opens notes.
  scene.set();
  ASSERT_NE(scene.view->songNotesBlock(), nullptr);
  // The second failure is captured just to keep it out of the test output. That the callback ran
  // again is proved by the count of 2.
  testing::internal::CaptureStderr();
  scene.view->songNotesBlock()->cards().front()->params().onEdit();
  drainEvents();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 2);
}

// Its signal lets a test hold a task at a `co_await` and release it when it wants. Q_OBJECT in a
// source file needs the moc include at the end of the file.
class OpenGate : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void opened();
};

// The host's task may await while the chart rebuilds and drops the card
// that asked; the note it reads afterwards is its own copy.
TEST(ChartNotePlacement, OpenNoteTask_KeepsItsNoteAcrossARebuild) {
  NotesScene scene(QStringLiteral("short line\n"), {note(QStringLiteral("a"), 0, QStringLiteral("Capo 2"))});
  OpenGate gate;
  std::vector<QString> read;
  // The note is taken by value and so lives in the coroutine's frame. A reference would point into
  // data that may be gone by the time the gate opens.
  scene.params.onOpenNote = [&gate, &read](ResolvedNote n) -> QCoro::Task<> {
    co_await qCoro(&gate, &OpenGate::opened);
    read.push_back(n.note.id + u':' + n.note.body);
  };
  scene.set();
  NoteCardStack* stack = scene.view->noteApparatus().stackFor(QStringLiteral("a"));
  ASSERT_NE(stack, nullptr);
  // Runs the task up to the gate, where it waits. Nothing has been read so far.
  stack->cards().front()->params().onEdit();
  // WHEN the notes change, the card goes, and only then the task resumes
  scene.params.notes = std::vector<ResolvedNote>{note(QStringLiteral("b"), 0, QStringLiteral("Other"))};
  scene.set();
  // The card must really be gone before the gate opens, or the test would not show that the note
  // outlives it.
  ASSERT_EQ(scene.view->noteApparatus().stackFor(QStringLiteral("a")), nullptr);
  Q_EMIT gate.opened();
  drainEvents();
  EXPECT_EQ(read, std::vector<QString>{QStringLiteral("a:Capo 2")});
}

TEST(ChartNotePlacement, ReviewImages) {
  // Long enough to leave no room for a card in the 560 wide scenes below, so notes on this line
  // become pins there.
  const QString line = QString(QStringLiteral("[G]Words of a [C]line that [D]runs ")).repeated(2);
  // Tucked cards beside short lines.
  NotesScene tucked(
      linesChart({QStringLiteral("[G]Short [C]line"), QStringLiteral("[D]Another"), line, QStringLiteral("[Em]End")}),
      {note(QStringLiteral("t1"), 0, QStringLiteral("Let it ring")),
       note(QStringLiteral("t2"), 1, QStringLiteral("Band: build up here"), true, false)},
      {900, 420});
  writeTestImage(tucked.windowImage(), u"chart", u"notes_tucked_cards");

  // A pin with its card open below, and one near the bottom opening above.
  for (const bool above : {false, true}) {
    std::vector<QString> lines;
    // The long line with the pin is number 12 of 14 when the card should open above and number 1
    // when it should open below. The other lines are short.
    for (int i = 0; i < 14; ++i) lines.push_back(i == (above ? 12 : 1) ? line : QStringLiteral("la la"));
    NotesScene pin(linesChart(lines), {note(QStringLiteral("p"), above ? 12 : 1, QStringLiteral("Capo 2 from here"))},
                   {560, 400});
    // Opens the card directly and not through a reveal request, so no timer is involved that could
    // close it.
    pin.view->setOpenNoteId(QStringLiteral("p"));
    drainEvents();
    writeTestImage(pin.windowImage(), u"chart", above ? u"notes_pin_card_above" : u"notes_pin_card_below");
  }

  // A group pin of ten notes.
  std::vector<ResolvedNote> ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back(note(QStringLiteral("g%1").arg(i), 0, QStringLiteral("Note %1").arg(i), i % 2));
  NotesScene group(linesChart({line, QStringLiteral("la")}), ten, {560, 360});
  // Note g0 is private and the band notes are listed before it, yet the pin is found under g0, the
  // first note given. Ten notes are one more than the glyph can count, hence the 9+.
  AnchoredNotePin* pin = group.view->noteApparatus().pinFor(QStringLiteral("g0"));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->glyph().countText(), QStringLiteral("9+"));
  writeTestImage(group.windowImage(), u"chart", u"notes_group_pin");

  // The two blocks.
  ResolvedNote song = note(QStringLiteral("s"), std::nullopt, QStringLiteral("Whole song: swing feel"));
  song.note.anchorText.reset();
  ResolvedNote lost = note(QStringLiteral("u"), 40, QStringLiteral("Was on a line that is gone"), true, false);
  lost.orphaned = true;
  NotesScene blocks(linesChart({QStringLiteral("[G]Only line")}), {song, lost}, {700, 400});
  writeTestImage(blocks.windowImage(), u"chart", u"notes_blocks");
}

}  // namespace
}  // namespace qv::test

#include "chart_note_placement_test.moc"
