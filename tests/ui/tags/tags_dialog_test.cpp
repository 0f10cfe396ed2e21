// The tags dialog through its frame: opening states, commits from the
// field, Save and its limits, colours and the palette pop-up, keys, cancel
// and the editor's palette stream.
#include "ui/tags/tags_dialog.h"
#include "core/stream.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "records/tag_colors.h"
#include "support/run_task.h"
#include "tag_test_support.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/tags/tag_chip.h"
#include "ui/tags/tag_palette_popup.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/tooltip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using tags_dialog_detail::TagChip;

namespace {

// Runs the tags dialog as a user would: a Navigator in the themed window hosts it, open() starts
// it and waits until it is visible, and the tests then act on the field, chips, buttons and keys.
// Refusals are read from the body while the dialog stays open; result() waits for the answer once
// something has closed it. open() must come before any use of `body`, which points into the dialog
// of the latest open. Events are drained before checks on what closes or updates later, such as
// the palette.
QStringList twentyTags(const QString& prefix = u"t"_s, int count = 20) {
  QStringList tags;
  for (int i = 0; i < count; ++i) tags << prefix + QString::number(i);
  return tags;
}

// The raw pointers lead to widgets owned by the window, so they are valid just as long as that
// window. `answer` belongs to the derived class and is therefore destroyed before the base's
// window.
class TagsDialogTest : public TagWindow {
 protected:
  // The base has to make the window before the navigator can be placed in it.
  void SetUp() override {
    TagWindow::SetUp();
    hostWindow();
  }

  // Fills a fresh window with a navigator whose first page is `home`, the widget the dialog is
  // later opened from. It is called once per window, since it installs the window's layout.
  void hostWindow() {
    home = new QWidget;
    navigator = new Navigator(home);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navigator);
    messages = new MessageBarHost(window.get());
    show(800, 600);
    // Focus checks and keys sent to the focus widget need an active window.
    QApplication::setActiveWindow(window.get());
  }

  // The old answer goes first, because its dialog lives in the window that build() is about to
  // destroy. hostWindow() then points the fields at the new widgets.
  void rebuild(AppThemeChoice choice) {
    answer.reset();
    build(choice);
    hostWindow();
  }

  // Holds one run of the dialog: the task that awaits it and the outcome that the task fills in.
  // The outcome's value is itself optional, so "not finished" and "finished without a result" stay
  // apart.
  struct Answer {
    std::shared_ptr<test::detail::Outcome<std::optional<TagsDialogResult>>> out =
        std::make_shared<test::detail::Outcome<std::optional<TagsDialogResult>>>();
    QCoro::Task<> watcher;
  };

  // Starts the dialog without blocking and pumps events until it is on screen, for five seconds at
  // most. The fatal check at the end leaves just this method, as googletest does, not the calling
  // test.
  void open(TagsDialogInputs inputs) {
    answer = std::make_unique<Answer>();
    answer->watcher = test::detail::awaitInto(showTagsDialog(home, std::move(inputs)), answer->out);
    pumpUntil([this] { return dialog() && dialog()->isVisible(); }, std::chrono::seconds(5));
    drainEvents();
    body = dialog()->findChild<TagsDialogBody*>();
    ASSERT_TRUE(body);
  }

  // Shortcut for tests that need neither pending colours nor a library stream. Each inner list
  // holds the tags of one song.
  void open(std::shared_ptr<const BandTags> band, QList<QStringList> songTags) {
    TagsDialogInputs inputs;
    inputs.bandTags = std::move(band);
    inputs.songTags = std::move(songTags);
    open(std::move(inputs));
  }

  // Null as soon as the current route is not a dialog's, which is how the tests see that it has
  // closed.
  QvDialog* dialog() const {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
  }
  bool answered() const { return answer && answer->out->finished; }
  // Call it after a step that closes the dialog. An empty optional means it was cancelled, while a
  // Save without changes gives a result that is empty itself.
  std::optional<TagsDialogResult> result() {
    pumpUntil([this] { return answered(); }, std::chrono::seconds(5));
    return *answer->out->result;
  }
  // Matches the label exactly and gives null when there is no such button.
  QPushButton* button(const QString& label) const {
    for (QPushButton* b : dialog()->findChildren<QPushButton*>()) {
      if (b->text() == label) return b;
    }
    return nullptr;
  }
  // Clicks 12 px inside the right edge, which switches the tag's state. Colours have their own
  // target, the child named tag-chip-dot.
  void clickChip(const QString& key) {
    QWidget* c = body->chip(key);
    ASSERT_TRUE(c) << key.toStdString();
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(c->width() - 12, c->height() / 2));
  }
  // Sends one key per character, so a comma is handled at the moment it is typed. Calling setText
  // on the field delivers the whole text at once instead.
  void type(const QString& text) { QTest::keyClicks(body->field(), text); }
  // The shortcut goes to whichever widget has the focus, as a real key press would. Draining
  // afterwards lets a refusal show.
  void pressSave() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    drainEvents();
  }
  // Searches the window afresh on each call, so a pop-up that is gone reads as null and no pointer
  // is kept.
  TagPalettePopup* palette() const { return window->findChild<TagPalettePopup*>(); }

  QWidget* home = nullptr;
  Navigator* navigator = nullptr;
  MessageBarHost* messages = nullptr;
  std::unique_ptr<Answer> answer;
  TagsDialogBody* body = nullptr;
};

// Two songs are open. Both hold rock, since " rock " is trimmed and case is folded for the key, so
// it starts on. Live is on one of the two and starts mixed. Jazz comes from the band alone and
// starts off. The keys come out in alphabetical order.
TEST_F(TagsDialogTest, Opening_OneOnChipPerKeyWithThePalettesName_PaletteTagsOnNoSongStartOff) {
  const auto band = BandTags::of(
      {summaryTagged(u"a"_s, {u"ROCK"_s}), summaryTagged(u"b"_s, {u"ROCK"_s}), summaryTagged(u"c"_s, {u"Jazz"_s})});
  open(band, {{u"Rock"_s}, {u" rock "_s, u"Live"_s}});
  EXPECT_EQ(body->keys(), (QStringList{u"jazz"_s, u"live"_s, u"rock"_s}));
  EXPECT_EQ(body->stateOf(u"rock"_s), TagState::on);
  EXPECT_EQ(body->nameOf(u"rock"_s), u"ROCK"_s) << "the palette's display name";
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::mixed);
  EXPECT_EQ(body->nameOf(u"live"_s), u"Live"_s);
  EXPECT_EQ(body->stateOf(u"jazz"_s), TagState::off);
  EXPECT_EQ(static_cast<TagChip*>(body->chip(u"rock"_s))->shownName(), u"ROCK"_s);

  EXPECT_EQ(dialog()->spec().title, u"Tag 2 songs"_s);
  EXPECT_EQ(tagsDialogTitle(1), u"Tags"_s);
  EXPECT_EQ(tagsDialogTitle(3), u"Tag 3 songs"_s);
  EXPECT_EQ(body->field()->placeholderText(), u"Add or find a tag"_s);
  EXPECT_TRUE(body->field()->hasFocus());
  ASSERT_TRUE(button(u"Cancel"_s));
  ASSERT_TRUE(button(u"Save"_s));
  // The dialog confirms with Ctrl+Enter, because plain Enter is taken by the field to commit a
  // tag.
  EXPECT_EQ(dialog()->spec().confirmKey, DialogConfirmKey::ctrlEnter);
  EXPECT_EQ(dialog()->spec().cancelShortcut, u"Esc"_s);
  EXPECT_EQ(shortcutTooltipOf(body->chip(u"rock"_s)->findChild<QWidget*>(u"tag-chip-dot"_s))->message, u"Colour"_s);
  EXPECT_EQ(shortcutTooltipOf(body->chip(u"rock"_s)->findChild<QWidget*>(u"tag-chip-dot"_s))->shortcut, u"F2"_s);
}

// One song of three has the tag, so it starts mixed. Three clicks lead through on and off back to
// mixed, which means "leave each song as it is", so Save has nothing to report.
TEST_F(TagsDialogTest, MixedTag_CyclesOnOffMixed_SaveAtMixedReturnsNothingForIt) {
  open(BandTags::empty(), {{u"Live"_s}, {}, {}});
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::mixed);
  clickChip(u"live"_s);
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::on);
  clickChip(u"live"_s);
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::off);
  clickChip(u"live"_s);
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::mixed);
  button(u"Save"_s)->click();
  const std::optional<TagsDialogResult> saved = result();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->isEmpty());
}

// The single song starts without tags, so the chips seen here come from the typing.
TEST_F(TagsDialogTest, TypingWithCommas_AddsEachPiece_StopsAtTheFirstTooLongPiece) {
  open(BandTags::empty(), {{}});
  type(u"live,"_s);
  type(u"acoustic,"_s);
  EXPECT_EQ(body->stateOf(u"live"_s), TagState::on);
  EXPECT_EQ(body->stateOf(u"acoustic"_s), TagState::on);
  EXPECT_TRUE(body->field()->text().isEmpty());
  EXPECT_EQ(body->keys(), (QStringList{u"acoustic"_s, u"live"_s})) << "nothing for the empty last piece";

  // One character over the limit of 40.
  const QString tooLong(41, u'x');
  // The text arrives in one go and is handled from left to right: the first piece is committed,
  // the second is refused, and the third is not reached.
  body->field()->setText(u"ok,"_s + tooLong + u",late"_s);
  EXPECT_EQ(body->stateOf(u"ok"_s), TagState::on) << "the pieces before stay committed";
  EXPECT_FALSE(body->keys().contains(u"late"_s)) << "committing stops";
  EXPECT_EQ(body->field()->text(), u"ok,"_s + tooLong + u",late"_s) << "the field keeps its text";
  EXPECT_EQ(body->error(), u"A tag can be 40 characters at most."_s);
  body->field()->setText(u"o"_s);
  EXPECT_FALSE(body->error()) << "typing clears the error";
  // Of acoustic, live and ok, just the first and the last contain an "o".
  EXPECT_EQ(body->visibleKeys(), (QStringList{u"acoustic"_s, u"ok"_s})) << "chips containing the typed key";
}

// Enter and Save treat typed text differently. Enter toggles a tag that exists, so rock goes from
// on to off. Save makes sure the typed tag is on, so rock ends as it began and the result is
// empty.
TEST_F(TagsDialogTest, ExistingOnTag_EnterSwitchesItOff_SaveKeepsItOn_FieldKeepsFocusAndShortcutCharacters) {
  open(BandTags::empty(), {{u"Rock"_s}});
  type(u"rock"_s);
  QTest::keyClick(body->field(), Qt::Key_Return);
  EXPECT_EQ(body->stateOf(u"rock"_s), TagState::off);
  EXPECT_TRUE(body->field()->text().isEmpty());
  EXPECT_TRUE(body->field()->hasFocus()) << "Enter keeps the focus in the field";
  // These characters must land in the field as text and not act as shortcuts while it has the
  // focus.
  type(u"/?`"_s);
  EXPECT_EQ(body->field()->text(), u"/?`"_s);
  body->field()->clear();
  type(u"ROCK"_s);
  pressSave();
  const std::optional<TagsDialogResult> saved = result();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->isEmpty()) << "Save switches it on, as it was";
}

TEST_F(TagsDialogTest, Limits_TooLongTextAndTwentyTags_RefusedWithTheTexts_DialogStaysOpen) {
  // The songs hold 20, 19 and 22 tags, with no tag shared between them, so each chip starts mixed.
  open(BandTags::empty(), {twentyTags(), twentyTags(u"u"_s, 19), twentyTags(u"v"_s, 22)});
  type(QString(41, u'a'));
  button(u"Save"_s)->click();
  drainEvents();
  EXPECT_EQ(body->error(), u"A tag can be 40 characters at most."_s);
  EXPECT_FALSE(answered());
  // Save commits the typed tag as on for all three songs before it checks them. That would make
  // 21, 20 and 23 tags, so two songs break the limit.
  body->field()->setText(u"Extra"_s);
  button(u"Save"_s)->click();
  drainEvents();
  EXPECT_EQ(body->error(), u"2 songs already have 20 tags."_s) << "the 20 and the 22; 19 + 1 fits";
  EXPECT_FALSE(answered());
  EXPECT_TRUE(body->field()->text().isEmpty()) << "the typed tag was committed";
  // Switching the new tag off again clears the obstacle. v0 starts mixed, so it takes two clicks,
  // by way of on, to reach off.
  clickChip(u"extra"_s);
  clickChip(u"v0"_s);
  clickChip(u"v0"_s);
  // The third song goes from 22 to 21, still above the limit, but it gains nothing, so Save
  // accepts it.
  EXPECT_EQ(body->stateOf(u"v0"_s), TagState::off) << "a song holding 22 tags may still lose tags";
  button(u"Save"_s)->click();
  const std::optional<TagsDialogResult> saved = result();
  ASSERT_TRUE(saved);
  // Extra is off too but was on no song, so it does not count as removed.
  EXPECT_EQ(saved->removed, QStringList{u"v0"_s});
}

// Takes the keyboard path to Save and checks the singular wording.
TEST_F(TagsDialogTest, Limits_OneSongOverTwenty_SingularMessage) {
  open(BandTags::empty(), {twentyTags()});
  type(u"Extra"_s);
  pressSave();
  EXPECT_EQ(body->error(), u"1 song already has 20 tags."_s);
  EXPECT_FALSE(answered());
}

// Rock has both a stored colour, 5, and a pending one, 2, and the stored one wins. Fresh has just
// the pending 11. Auto has neither and gets the automatic colour, which lies within 1 to 8
// although the palette goes to 18.
TEST_F(TagsDialogTest, Colours_BaseIsStoredElsePendingElseAutomatic_AChoiceEqualToItIsLeftOut) {
  const auto band = BandTags::of({summaryTagged(u"a"_s, {u"Rock"_s}, {{u"rock"_s, 5}})});
  TagsDialogInputs inputs;
  inputs.bandTags = band;
  inputs.songTags = {{u"Rock"_s, u"Fresh"_s, u"Auto"_s}};
  inputs.pending = {{u"rock"_s, 2}, {u"fresh"_s, 11}};
  open(std::move(inputs));
  EXPECT_EQ(body->baseColorOf(u"rock"_s), 5);
  EXPECT_EQ(body->baseColorOf(u"fresh"_s), 11);
  EXPECT_EQ(body->baseColorOf(u"auto"_s), autoTagColor(u"auto"_s));
  EXPECT_GE(body->baseColorOf(u"auto"_s), 1);
  EXPECT_LE(body->baseColorOf(u"auto"_s), 8);

  body->openPalette(u"rock"_s, body->chip(u"rock"_s)->findChild<QWidget*>(u"tag-chip-dot"_s));
  ASSERT_TRUE(palette());
  // Picks the colour rock already has as its base, so this choice must not appear in the result.
  // Fresh moves from 11 to 3 and must.
  QTest::mouseClick(palette()->swatch(5), Qt::LeftButton);
  drainEvents();
  body->openPalette(u"fresh"_s, body->chip(u"fresh"_s)->findChild<QWidget*>(u"tag-chip-dot"_s));
  QTest::mouseClick(palette()->swatch(3), Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(body->shownColorOf(u"fresh"_s), 3);
  button(u"Save"_s)->click();
  const std::optional<TagsDialogResult> saved = result();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->colors, (TagColorMap{{u"fresh"_s, 3}})) << "rock chose its own base colour";
}

// The swatches form two rows of nine. Left and Right run through all 18 and wrap at the ends; Up
// and Down move by nine and stop at the edge, so Down leads from 1 to 10 and no further.
TEST_F(TagsDialogTest, PalettePopup_NamesFocusAndKeys) {
  open(BandTags::empty(), {{u"Rock"_s}});
  body->chip(u"rock"_s)->setFocus();
  QTest::keyClick(body->chip(u"rock"_s), Qt::Key_F2);
  TagPalettePopup* popup = palette();
  ASSERT_TRUE(popup);
  const int current = body->shownColorOf(u"rock"_s);
  EXPECT_TRUE(popup->swatch(current)->hasFocus());
  const QStringList names{u"Red"_s,    u"Orange"_s, u"Yellow"_s, u"Green"_s,   u"Teal"_s,  u"Blue"_s,
                          u"Purple"_s, u"Pink"_s,   u"Grey"_s,   u"Crimson"_s, u"Brown"_s, u"Lime"_s,
                          u"Olive"_s,  u"Cyan"_s,   u"Indigo"_s, u"Magenta"_s, u"Rose"_s,  u"Ink"_s};
  // Swatches are numbered from 1, the list of names from 0.
  for (int i = 1; i <= 18; ++i) {
    EXPECT_EQ(HoverTooltip::of(popup->swatch(i))->lines().front().text, names[i - 1]);
    EXPECT_EQ(popup->swatch(i)->accessibleName(), names[i - 1]);
  }
  EXPECT_EQ(popup->swatch(current)->property("selected").toBool(), true);
  popup->swatch(1)->setFocus();
  QTest::keyClick(popup->swatch(1), Qt::Key_Left);
  EXPECT_TRUE(popup->swatch(18)->hasFocus()) << "Left on 1 wraps to 18";
  QTest::keyClick(popup->swatch(18), Qt::Key_Right);
  EXPECT_TRUE(popup->swatch(1)->hasFocus());
  QTest::keyClick(popup->swatch(1), Qt::Key_Up);
  EXPECT_TRUE(popup->swatch(1)->hasFocus()) << "nothing past the grid";
  QTest::keyClick(popup->swatch(1), Qt::Key_Down);
  EXPECT_TRUE(popup->swatch(10)->hasFocus());
  QTest::keyClick(popup->swatch(10), Qt::Key_Down);
  EXPECT_TRUE(popup->swatch(10)->hasFocus());
  QTest::keyClick(popup->swatch(10), Qt::Key_Up);
  EXPECT_TRUE(popup->swatch(1)->hasFocus());
  // Esc must close the pop-up alone and leave the dialog beneath it open.
  QTest::keyClick(popup->swatch(1), Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(palette()) << "Esc closes it";
  EXPECT_EQ(body->shownColorOf(u"rock"_s), current) << "without a value";
  EXPECT_TRUE(body->chip(u"rock"_s)->hasFocus()) << "the focus comes back";
  EXPECT_TRUE(dialog()) << "the dialog stays";

  // A current colour outside 1 to 18 has no swatch to focus, so the first one is taken. These
  // pop-ups are built directly and not shown.
  TagPalettePopup outside(0, {});
  EXPECT_EQ(outside.initialSwatch(), 1);
  TagPalettePopup past(19, {});
  EXPECT_EQ(past.initialSwatch(), 1);
}

TEST_F(TagsDialogTest, PalettePlacement_ClampedToTheScreenAndFlippedAbove) {
  struct Case {
    const char* what;
    QRectF anchor;
    QSizeF screen;
    QPointF at;
  };
  // Normally the left edge is the anchor's minus 4 and the top its bottom plus 4: 96 and 114. The
  // right limit is the screen width less 260 and a margin of 8, so 800 gives 532. At 200 that
  // limit is negative and the left margin wins. For the anchor at 540, below would end at 554 + 64
  // = 618, past 600, so it flips to 540 - 4 - 64 = 472. In the last case flipping gives -38,
  // raised to 8.
  const Case cases[] = {
      {"below, 4 left", {100, 100, 10, 10}, {800, 600}, {96, 114}},
      {"kept 8 from the left", {2, 100, 10, 10}, {800, 600}, {8, 114}},
      {"kept 268 from the right", {700, 100, 10, 10}, {800, 600}, {532, 114}},
      {"8 wins on a narrow screen", {100, 100, 10, 10}, {200, 600}, {8, 114}},
      {"above near the bottom", {100, 540, 10, 10}, {800, 600}, {96, 472}},
      {"above, at least 8", {100, 30, 10, 10}, {800, 90}, {96, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(tagPalettePlacement(c.anchor, c.screen), c.at) << c.what;
  EXPECT_EQ(kTagPaletteSize, QSizeF(260, 64));
}

// Covers F2 and the arrow keys outside the pop-up. Unlike the swatches, the chips do not wrap at
// the ends.
TEST_F(TagsDialogTest, Keys_F2InTheFieldChipArrowsDoNotWrap_RepeatsSwallowed) {
  open(BandTags::empty(), {{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}});
  QTest::keyClick(body->field(), Qt::Key_F2);
  EXPECT_FALSE(palette()) << "an empty field opens nothing";
  // No chip exists for this text yet, but a colour can already be chosen for it.
  type(u"new"_s);
  QTest::keyClick(body->field(), Qt::Key_F2);
  ASSERT_TRUE(palette()) << "the typed key's palette";
  QTest::keyClick(palette()->swatch(1), Qt::Key_Escape);
  drainEvents();
  EXPECT_TRUE(body->field()->hasFocus());
  body->field()->clear();

  // Chips stand in key order, so alpha is the first and gamma the last.
  QWidget* first = body->chip(u"alpha"_s);
  QWidget* last = body->chip(u"gamma"_s);
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Left);
  EXPECT_TRUE(first->hasFocus()) << "Left on the first chip does not wrap";
  QTest::keyClick(first, Qt::Key_Right);
  EXPECT_TRUE(body->chip(u"beta"_s)->hasFocus());
  last->setFocus();
  QTest::keyClick(last, Qt::Key_Right);
  EXPECT_TRUE(last->hasFocus()) << "Right on the last does not wrap";
  QTest::keyClick(last, Qt::Key_Up);
  EXPECT_TRUE(body->field()->hasFocus()) << "Up to the nearest control above";

  last->setFocus();
  // The last argument marks the press as an auto-repeat, which QTest::keyClick does not offer, so
  // the event is built by hand. It must be accepted as well as ignored in effect, or it would
  // travel on to the parent widgets.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(last, &repeat);
  EXPECT_FALSE(palette()) << "a repeated F2 is swallowed";
  EXPECT_TRUE(repeat.isAccepted());
}

TEST_F(TagsDialogTest, PalettePopup_ClosesWithItsDialog_AndNeedsAnAnchorOnScreen) {
  open(BandTags::empty(), {{u"Rock"_s}});
  body->chip(u"rock"_s)->setFocus();
  QTest::keyClick(body->chip(u"rock"_s), Qt::Key_F2);
  ASSERT_TRUE(palette());
  // Cancels the dialog itself while the pop-up is still open on top of it.
  dialog()->cancelFromKeyboard();
  EXPECT_EQ(result(), std::nullopt);
  drainEvents();
  EXPECT_FALSE(palette()) << "the pop-up went with the dialog";

  // This widget is not shown at any time, so there is no place on screen to open at.
  QWidget hidden;
  // Records whether the pop-up's callback ran; inside this test it hides the fixture's answered().
  // A refused opening must not report a choice, not even an empty one.
  bool answered = false;
  EXPECT_FALSE(openTagPalettePopup(&hidden, 1, [&](std::optional<int>) { answered = true; }));
  auto* away = new QWidget(window.get());
  // Shown, but at -200 with a size of 20 it lies wholly outside the window.
  away->setGeometry(-200, -200, 20, 20);
  away->show();
  EXPECT_FALSE(openTagPalettePopup(away, 1, [&](std::optional<int>) { answered = true; })) << "off screen";
  EXPECT_FALSE(palette());
  EXPECT_FALSE(answered);
}

// A change was made before Esc, so this shows that cancelling drops it instead of returning it.
TEST_F(TagsDialogTest, Cancel_ReturnsNone) {
  open(BandTags::empty(), {{u"Rock"_s}});
  clickChip(u"rock"_s);
  QTest::keyClick(body->field(), Qt::Key_Escape);
  EXPECT_EQ(result(), std::nullopt);
  EXPECT_FALSE(dialog());
}

// The band's tags come from a stream here and not as a ready value. Until the first emission the
// dialog shows just the song's own tag; after it the band's tags join as off chips, and the band's
// spelling replaces the song's.
TEST_F(TagsDialogTest, EditorMode_ChipsArriveWithTheFirstEmission_LaterOnesAfterClosingAreIgnored) {
  StreamController<QList<SongSummary>> library;
  TagsDialogInputs inputs;
  inputs.songTags = {{u"Mine"_s}};
  inputs.library = library.stream();
  inputs.pending = {{u"mine"_s, 4}};
  open(std::move(inputs));
  EXPECT_EQ(dialog()->spec().title, u"Tags"_s);
  EXPECT_EQ(body->keys(), QStringList{u"mine"_s});
  library.add({summaryTagged(u"a"_s, {u"Band Tag"_s}, {{u"band tag"_s, 6}}), summaryTagged(u"b"_s, {u"MINE"_s})});
  drainEvents();
  EXPECT_EQ(body->keys(), (QStringList{u"band tag"_s, u"mine"_s}));
  EXPECT_TRUE(body->chip(u"band tag"_s));
  EXPECT_EQ(body->stateOf(u"band tag"_s), TagState::off);
  EXPECT_EQ(body->nameOf(u"mine"_s), u"MINE"_s) << "the palette's name";
  EXPECT_EQ(body->baseColorOf(u"band tag"_s), 6);
  type(u"Typed"_s);
  QTest::keyClick(body->field(), Qt::Key_Return);
  // This emission no longer has the earlier band tags and does not mention the typed one, whose
  // name must survive the change of palette.
  library.add({summaryTagged(u"a"_s, {u"Other"_s})});
  drainEvents();
  EXPECT_EQ(body->nameOf(u"typed"_s), u"Typed"_s) << "typed names the band does not know stay";
  QTest::keyClick(body->field(), Qt::Key_Escape);
  EXPECT_EQ(result(), std::nullopt);
  // Sent after the dialog has closed, to show that a late emission reaches nobody.
  library.add({summaryTagged(u"a"_s, {u"Late"_s})});
  drainEvents();
  EXPECT_FALSE(library.hasListener()) << "the subscription ended with the dialog";
}

TEST_F(TagsDialogTest, Images_DialogWithOnMixedOffChipsAndAnErrorAndThePalette_LightAndDark) {
  for (const AppThemeChoice choice : {kTagDarkTheme, kTagLightTheme}) {
    // Each round needs a new window for its theme, and drops the answer of the round before.
    rebuild(choice);
    const auto band = BandTags::of({summaryTagged(u"a"_s, {u"Ballad"_s, u"<b>Live</b>"_s}, {{u"ballad"_s, 1}}),
                                    summaryTagged(u"b"_s, {u"Wedding"_s, u"Acoustic"_s})});
    // The first song has 8 + 1 + 10 + 1 = 20 tags, the second just Ballad. Ballad is thus on, the
    // first song's other tags are mixed and Wedding is off, so all three states are in the
    // picture.
    open(band, {twentyTags(u"t"_s, 8) << u"<b>Live</b>"_s << twentyTags(u"u"_s, 10) << u"Ballad"_s, {u"Ballad"_s}});
    // Acoustic would be the first song's 21st tag but just the second song's second, so the
    // refusal names one song and the error shows in the image.
    type(u"Acoustic"_s);
    button(u"Save"_s)->click();
    drainEvents();
    EXPECT_EQ(body->error(), u"1 song already has 20 tags."_s);
    const bool dark = choice == kTagDarkTheme;
    writeTestImage(grab(), u"ui/tags", dark ? u"tags_dialog_dark" : u"tags_dialog_light");
    body->field()->clear();
    QTest::keyClick(body->chip(u"ballad"_s), Qt::Key_F2);
    drainEvents();
    writeTestImage(grab(), u"ui/tags", dark ? u"tag_palette_dark" : u"tag_palette_light");
    // The first Esc goes to the focused swatch and closes the palette; the second, sent to the
    // field, cancels the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    QTest::keyClick(body->field(), Qt::Key_Escape);
    // Waits until the dialog has really closed before the next round replaces the window.
    result();
  }
}

}  // namespace
