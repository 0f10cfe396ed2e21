// The shortcut help over the real navigator: its layout in each form, its
// keys, every way to close it, the F1 toggle and the hints switch.
#include "menu/shortcuts_help.h"

#include "core/background_task.h"
#include "keyboard/action.h"
#include "keyboard/shortcut_registry.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/text_prompt_dialog.h"
#include "menu_test_support.h"
#include "ui/dialog_tab_bar.h"
#include "ui/keyboard/key_caps.h"
#include "ui/theme/theme_scope.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Three different presses that the toggle test expects to open and close the same help.
const Key kF1{Qt::Key_F1};
const Key kQuestion{Qt::Key_Question, Qt::ShiftModifier, u"?"_s};
const Key kCtrlSlash{Qt::Key_Slash, Qt::ControlModifier, u"/"_s};

// Rows given no section are listed under "This screen".
ShortcutEntry keyedRow(const QString& keys, const QString& description, std::optional<QString> section = std::nullopt) {
  ShortcutEntry e;
  e.keysLabel = keys;
  e.description = description;
  e.helpSection = std::move(section);
  return e;
}

// `count` rows per section, in `sections` sections named S1, S2, …
std::vector<ShortcutEntry> rowsIn(int sections, int count) {
  std::vector<ShortcutEntry> rows;
  for (int s = 1; s <= sections; ++s) {
    for (int i = 1; i <= count; ++i) {
      // The digit repeats every ten rows, so row 12 is labelled Ctrl+2 and row 20 Ctrl+0. The
      // descriptions stay unique, for example "Row 12 of section 3".
      rows.push_back(keyedRow(u"Ctrl+%1"_s.arg(i % 10), u"Row %1 of section %2"_s.arg(i).arg(s), u"S%1"_s.arg(s)));
    }
  }
  return rows;
}

// Fixture around one open help. open() fills in dialog and view, which bar() and inDialog() then
// read, so it has to run before them. The toggle and prompt tests use withHelpLayer() instead and
// go through the key bindings.
class ShortcutsHelp : public MenuWindow {
 protected:
  void SetUp() override {
    MenuWindow::SetUp();
    // Wider than the dialog's 620 pixel limit, so the layout test measures that limit and not the
    // window.
    resizeWindow(900, 700);
  }

  // The test layer: the universal keys on the app-wide layer, the help
  // opened for `screen` as owned work.
  void withHelpLayer(std::optional<QString> screen = u"Songs"_s) {
    appLayer->setBindings(AppShortcutRegistry::universalShortcutMap());
    // The map turns a key into the intent, and the action on the same layer answers it. The screen
    // is captured by value because the lambda outlives this call.
    ActionScope::on(appLayer).setAction(ShowShortcutHelpIntent, std::make_shared<CallbackAction>([this, screen] {
                                          // Counted before the help opens, so a test can tell a
                                          // key that reached this layer from one that something
                                          // above consumed.
                                          ++helpRequests;
                                          runDetached(appLayer, u"shortcut help"_s, showShortcutsHelp(home, screen));
                                        }));
  }
  Answer<bool> open(std::optional<QString> screen, bool showUniversal = true) {
    // Answer needs a value to hold, and the help's task yields none, so finished() turns its
    // completion into true.
    Answer<bool> answer(finished(showShortcutsHelp(home, std::move(screen), showUniversal)));
    // Both pointers are replaced on every call; those from an earlier help must not be used after
    // it has closed.
    dialog = shownDialog();
    view = dialog->findChild<ShortcutsHelpView*>();
    return answer;
  }
  static QCoro::Task<bool> finished(QCoro::Task<> task) {
    // The task is taken by value, so it lives in this coroutine's frame until the help has closed.
    co_await std::move(task);
    co_return true;
  }
  QScrollBar* bar(int section) const { return view->sectionView(section)->verticalScrollBar(); }
  // Puts widgets with different parents into the dialog's coordinates, so their edges can be
  // compared.
  QRect inDialog(QWidget* w) const { return QRect(w->mapTo(dialog, QPoint()), w->size()); }

  QvDialog* dialog = nullptr;
  ShortcutsHelpView* view = nullptr;
  int helpRequests = 0;
};

}  // namespace

TEST_F(ShortcutsHelp, Layout_HeaderTabStripAndSectionsOfAScreen) {
  AppShortcutRegistry::registerScreen(
      u"Songs"_s,
      {keyedRow(u"Ctrl+N"_s, u"New song"_s, u"Song"_s), keyedRow(u"Swipe left"_s, u"Delete the song"_s, u"Song"_s),
       keyedRow(u"Delete"_s, u"<b>x</b>"_s)},
      window.get());
  // Registers the same screen again to mark the second row as a gesture, which keyedRow() cannot
  // do. The new list replaces the old one: the Song section below has two rows, not four.
  AppShortcutRegistry::registerScreen(
      u"Songs"_s,
      [] {
        // Reads back the rows registered just above, so the order of the two registrations
        // matters.
        auto rows = AppShortcutRegistry::forScreen(u"Songs"_s);
        rows[1].gesture = true;
        return rows;
      }(),
      window.get());
  auto answer = open(u"Songs"_s);
  snapshot(u"shortcut_help_songs"_s);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_TRUE(shortcutHelpOpen());

  // The frame: no title row, no actions, no padding, at most 620 wide.
  EXPECT_EQ(dialog->accessibleName(), u"Keyboard shortcuts"_s);
  EXPECT_EQ(dialog->findChild<QLabel*>(u"dialog-title"_s), nullptr);
  EXPECT_EQ(dialog->findChild<QWidget*>(u"dialog-actions"_s), nullptr);
  EXPECT_EQ(inDialog(view).left(), inDialog(dialog->surface()).left());
  EXPECT_EQ(view->width(), dialog->surface()->width());
  EXPECT_EQ(dialog->surface()->width(), 620);

  // Header, divider, strip, divider, sections.
  auto* header = view->findChild<DialogTabbedHeader*>();
  ASSERT_NE(header, nullptr);
  QStringList headerTexts;
  for (auto* label : header->findChildren<QLabel*>()) {
    // Hidden and empty labels are skipped, so the list holds what a user could read.
    if (label->isVisible() && !label->text().isEmpty()) headerTexts << label->text();
  }
  EXPECT_TRUE(headerTexts.contains(u"Keyboard shortcuts"_s));
  EXPECT_TRUE(headerTexts.contains(u"Songs"_s)) << "the screen's name as badge";
  auto* icon = header->findChild<QLabel*>(u"dialog-header-icon"_s);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
  const auto dividers = view->findChildren<QWidget*>(u"shortcut-help-divider"_s);
  ASSERT_EQ(dividers.size(), 2);
  DialogTabBar* strip = view->tabBar();
  ASSERT_NE(strip, nullptr);
  QStringList chips;
  for (auto* chip : strip->chips()) chips << chip->objectName();
  // The screen's sections come first, in the order their first rows were registered, then the
  // universal ones.
  EXPECT_EQ(chips, (QStringList{u"dialog-tab-Song"_s, u"dialog-tab-This screen"_s, u"dialog-tab-Everywhere"_s,
                                u"dialog-tab-Playback"_s}));
  const int headerBottom = inDialog(header).bottom();
  // QRect::bottom() is the last row of pixels inside the rectangle, so a neighbour that touches it
  // starts one further down. The checks below use the same rule to show there are no gaps.
  EXPECT_EQ(inDialog(dividers[0]).top(), headerBottom + 1);
  EXPECT_EQ(inDialog(strip).top() - inDialog(dividers[0]).bottom(), 1);
  EXPECT_EQ(inDialog(dividers[1]).top(), inDialog(strip).bottom() + 1);
  bool hinted = false;
  for (auto* w : strip->findChildren<QWidget*>()) {
    const auto tip = shortcutTooltipOf(w);
    // preferBelow is copied from the tooltip found, which leaves the side it opens on out of the
    // comparison.
    hinted |= tip && *tip == ShortcutTooltipSpec{u"Switch section"_s, u"1-9 or Left/Right"_s, tip->preferBelow};
  }
  EXPECT_TRUE(hinted) << "the strip's hint tooltip";

  // Rows: keys 184 wide, the description 10 right of it and 3 lower,
  // padding 8 x 5, odd rows shaded; the section padding 20/14/20/18.
  ShortcutSectionView* song = view->sectionView(0);
  ASSERT_EQ(song->rows().size(), 2u);
  ShortcutHelpRow* first = song->rows()[0];
  const QRect keys = first->keysColumn()->geometry();
  const QRect description = first->description()->geometry();
  EXPECT_EQ(keys.width(), 184);
  EXPECT_EQ(keys.topLeft(), QPoint(8, 5));
  // right() is the last pixel inside: the keys cover 8 to 191, and 191 + 1 + 10 puts the
  // description at 202.
  EXPECT_EQ(description.left(), keys.right() + 1 + 10);
  EXPECT_EQ(description.top(), keys.top() + 3);
  EXPECT_EQ(first->width() - description.right() - 1, 8);
  EXPECT_EQ(first->mapTo(song->widget(), QPoint()), QPoint(20, 14));
  // 20 on the left and 20 on the right.
  EXPECT_EQ(song->widget()->width() - first->width(), 40);
  EXPECT_FALSE(first->isShaded());
  EXPECT_TRUE(song->rows()[1]->isShaded());
  const auto ownPaint = [](QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground, onto a transparent image: the alpha read below
    // comes from what the row and its children paint, not from a background behind them.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  const QImage shaded = ownPaint(song->rows()[1]);
  // Sampled at y = 2, inside the 5 pixel top padding, so no text or key cap can be hit. In 8 bits
  // an alpha of 0.06 is about 15 of 255, hence the tolerance.
  EXPECT_NEAR(shaded.pixelColor(shaded.width() / 2, 2).alphaF(), 0.06, 0.01) << "the odd row is filled";
  EXPECT_EQ(ownPaint(first).pixelColor(first->width() / 2, 2).alpha(), 0);
  EXPECT_EQ(shaded.pixelColor(0, 0).alpha(), 0) << "rounded corners";

  // The gesture row: the glyph and its text, no caps.
  ShortcutHelpRow* gesture = song->rows()[1];
  EXPECT_EQ(gesture->findChild<KeyCapsLabel*>(), nullptr);
  auto* gestureLabel = gesture->findChild<ShortcutGestureLabel*>();
  ASSERT_NE(gestureLabel, nullptr);
  EXPECT_EQ(gestureLabel->text()->text(), u"Swipe left"_s);
  EXPECT_FALSE(gestureLabel->findChild<QLabel*>(u"shortcut-gesture-icon"_s)->pixmap().isNull());

  // Plain text: markup shows literally.
  view->selectIndex(1);
  ShortcutHelpRow* markup = view->sectionView(1)->rows()[0];
  EXPECT_EQ(markup->description()->text(), u"<b>x</b>"_s);
  EXPECT_EQ(markup->description()->textFormat(), Qt::PlainText);
  key(kEsc);
  answer.value();
}

TEST_F(ShortcutsHelp, Layout_OneSectionHasNoStripAndNoneAnEmptyBox) {
  {
    SCOPED_TRACE("one section");
    // Without the universal rows an unregistered screen has nothing to show, yet the help still
    // opens and closes.
    auto answer = open(u"Performance"_s, false);
    EXPECT_EQ(view->sectionCount(), 0) << "nothing registered for the stage yet";
    key(kEsc);
    answer.value();
  }
  AppShortcutRegistry::registerScreen(u"Performance"_s, {keyedRow(u"Space"_s, u"Start or stop autoscroll"_s)},
                                      window.get());
  auto answer = open(u"Performance"_s, false);
  snapshot(u"shortcut_help_one_section"_s);
  EXPECT_EQ(view->sectionCount(), 1);
  EXPECT_EQ(view->tabBar(), nullptr);
  // The second divider belongs to the strip and goes with it; the one under the header stays.
  EXPECT_EQ(view->findChildren<QWidget*>(u"shortcut-help-divider"_s).size(), 1);
  key(kEsc);
  answer.value();
  drainEvents();

  // Registering an empty list replaces the earlier row, so the screen is known but has nothing to
  // list.
  AppShortcutRegistry::registerScreen(u"Performance"_s, {}, window.get());
  auto empty = open(u"Performance"_s, false);
  snapshot(u"shortcut_help_empty"_s);
  EXPECT_EQ(view->sectionCount(), 0);
  EXPECT_EQ(view->tabBar(), nullptr);
  EXPECT_EQ(view->findChild<ShortcutSectionView*>(), nullptr);
  key(kEsc);
  empty.value();
}

TEST_F(ShortcutsHelp, Layout_TheUniversalHelpHasNoBadge) {
  auto answer = open(std::nullopt);
  snapshot(u"shortcut_help_universal"_s);
  QStringList headerTexts;
  for (auto* label : view->findChild<DialogTabbedHeader*>()->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) headerTexts << label->text();
  }
  // Compares the whole list: a badge would show up as a third text.
  EXPECT_EQ(headerTexts, (QStringList{u"Keyboard shortcuts"_s, u"to close"_s})) << "no badge";
  key(kEsc);
  answer.value();
}

TEST_F(ShortcutsHelp, Keys_DigitsArrowsAndScrolling) {
  // Forty rows a section make each one taller than its viewport, which the scrolling checks below
  // need.
  AppShortcutRegistry::registerScreen(u"Setlists"_s, rowsIn(4, 40), window.get());
  auto answer = open(u"Setlists"_s, false);
  ASSERT_EQ(view->sectionCount(), 4);
  struct Case {
    const char* name;
    int from;
    Key k;
    int expected;
  };
  // A digit beyond the last section changes nothing, while the arrows wrap around: Right from 3
  // gives 0 and Left from 0 gives 3.
  const Case selecting[] = {
      {"2", 0, {Qt::Key_2, Qt::NoModifier, u"2"_s}, 1},
      {"5 with four sections", 1, {Qt::Key_5, Qt::NoModifier, u"5"_s}, 1},
      {"Right on the last", 3, {Qt::Key_Right}, 0},
      {"Left on the first", 0, {Qt::Key_Left}, 3},
      {"Right", 1, {Qt::Key_Right}, 2},
  };
  for (const Case& c : selecting) {
    SCOPED_TRACE(c.name);
    // Each case sets its own starting section, so none depends on the one before.
    view->selectIndex(c.from);
    key(c.k);
    EXPECT_EQ(view->selected(), c.expected);
    EXPECT_TRUE(view->sectionView(c.expected)->isVisible());
    EXPECT_TRUE(view->tabBar()->chips()[static_cast<std::size_t>(c.expected)]->isSelected());
  }

  view->selectIndex(0);
  drainEvents();
  QScrollBar* scroll = bar(0);
  // Leaves room for two steps of 80, to 160, without reaching the end; otherwise the Down, Down,
  // Up check would measure the clamp.
  ASSERT_GT(scroll->maximum(), 200);
  key({Qt::Key_Up});
  EXPECT_EQ(scroll->value(), 0) << "clamped at the top";
  key({Qt::Key_Down});
  EXPECT_EQ(scroll->value(), 80);
  key({Qt::Key_Down});
  key({Qt::Key_Up});
  EXPECT_EQ(scroll->value(), 80);
  const int viewport = view->sectionView(0)->viewport()->height();
  key({Qt::Key_PageDown});
  // A page is nine tenths of the viewport, rounded and added to the 80 already scrolled: with 500
  // pixels, 80 + 450 = 530. The minimum covers a section that ends sooner.
  EXPECT_EQ(scroll->value(), std::min(scroll->maximum(), 80 + static_cast<int>(std::lround(0.9 * viewport))));
  // Asks for up to 8000 pixels, far more than is left, to hit the end stop.
  for (int i = 0; i < 100; ++i) key({Qt::Key_Down});
  EXPECT_EQ(scroll->value(), scroll->maximum()) << "clamped at the end";
  const int kept = scroll->value();
  key({Qt::Key_2, Qt::NoModifier, u"2"_s});
  // Section 1 has not been scrolled, so section 0's offset must not carry over to it.
  EXPECT_EQ(bar(1)->value(), 0);
  key({Qt::Key_1, Qt::NoModifier, u"1"_s});
  EXPECT_EQ(bar(0)->value(), kept) << "each section keeps its offset";

  QTest::mouseClick(view->tabBar()->chips()[2], Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(view->selected(), 2);
  EXPECT_TRUE(view->tabBar()->chips()[2]->isSelected());
  key(kEsc);
  answer.value();
}

TEST_F(ShortcutsHelp, Keys_PageDownInA500PixelViewportScrolls450AndOneSectionIgnoresLeftAndRight) {
  AppShortcutRegistry::registerScreen(u"Trash"_s, rowsIn(1, 80), window.get());
  auto answer = open(u"Trash"_s, false);
  ShortcutSectionView* section = view->sectionView(0);
  // The frame lies outside the viewport on both edges, so twice its width is added to get exactly
  // 500 inside. The ASSERT below confirms that before the page step, 0.9 x 500 = 450, is checked.
  section->setFixedHeight(500 + 2 * section->frameWidth());
  drainEvents();
  ASSERT_EQ(section->viewport()->height(), 500);
  key({Qt::Key_PageDown});
  EXPECT_EQ(bar(0)->value(), 450);
  key({Qt::Key_PageUp});
  EXPECT_EQ(bar(0)->value(), 0);
  // With a single section, wrapping in either direction also ends on 0.
  for (const Key& k : {Key{Qt::Key_Left}, Key{Qt::Key_Right}}) {
    key(k);
    EXPECT_EQ(view->selected(), 0);
  }
  key(kEsc);
  answer.value();
}

TEST_F(ShortcutsHelp, Closing_EscEnterTheCloseButtonAndAClickOutside) {
  struct Case {
    const char* name;
    std::function<void()> close;
  };
  // The closures read view when they are called, not when the table is built, because open() sets
  // it anew for each case.
  const Case cases[] = {
      {"Esc", [this] { key(kEsc); }},
      {"Enter", [this] { key(kEnter); }},
      {"the close button",
       [this] {
         auto* header = view->findChild<DialogTabbedHeader*>();
         QToolButton* close = nullptr;
         for (auto* b : header->findChildren<QToolButton*>()) {
           // Hidden buttons are passed over; of the visible ones the last found is clicked.
           if (b->isVisible()) close = b;
         }
         ASSERT_NE(close, nullptr);
         QTest::mouseClick(close, Qt::LeftButton);
       }},
      {"a click outside", [this] { clickOutside(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = open(u"Songs"_s);
    c.close();
    answer.value();
    drainEvents();
    EXPECT_FALSE(shortcutHelpOpen());
    // Depth 1 is the page alone: the help's route is gone, not just its widget.
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(ShortcutsHelp, Toggle_EachHelpKeyOpensClosesAndOpensAgain) {
  withHelpLayer();
  for (const Key& k : {kF1, kQuestion, kCtrlSlash}) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    // Reset for each key, so the count below belongs to this key's first press.
    helpRequests = 0;
    // The page itself, not its text field, which would type "?".
    home->setFocusPolicy(Qt::StrongFocus);
    home->setFocus();
    key(k);
    ASSERT_EQ(helpRequests, 1) << "the key reaches the test layer";
    QvDialog* first = shownDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(navigator->depth(), 2);
    // Pressed while the help has the focus, so this also shows that the help answers the key
    // itself or passes it on to something that closes it.
    key(k);
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1) << "the second press closes it, never a second help";
    EXPECT_FALSE(shortcutHelpOpen());
    // A third press proves that closing by key leaves nothing behind that would block the next
    // opening.
    key(k);
    shownDialog();
    EXPECT_EQ(navigator->depth(), 2);
    // Back to the bare page, so the next key starts from depth 1.
    key(kEsc);
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
  }
}

TEST_F(ShortcutsHelp, HintsOff_KeysColumnsEmptyGesturesStayAndTheCapsComeBack) {
  std::vector<ShortcutEntry> rows = {keyedRow(u"Ctrl+N"_s, u"New song"_s), keyedRow(u"Pinch"_s, u"Zoom the chart"_s)};
  rows[1].gesture = true;
  AppShortcutRegistry::registerScreen(u"Chart View"_s, rows, window.get());
  // Set before opening, so the caps are first laid out with hints off.
  shortcutHintsOff().setValue(true);
  auto answer = open(u"Chart View"_s, false);
  snapshot(u"shortcut_help_hints_off"_s);
  auto* caps = view->sectionView(0)->rows()[0]->findChild<KeyCapsLabel*>();
  ASSERT_NE(caps, nullptr);
  // The label is still there but takes no space; it has to survive so that it can grow back while
  // the help is open.
  EXPECT_EQ(caps->size(), QSize(0, 0));
  auto* gesture = view->sectionView(0)->rows()[1]->findChild<ShortcutGestureLabel*>();
  // A gesture has no key to hide, so its text ignores the switch.
  EXPECT_TRUE(gesture->text()->isVisible());
  EXPECT_EQ(gesture->text()->text(), u"Pinch"_s);

  // Flipped while the help is open: the same label must get its size back without reopening.
  shortcutHintsOff().setValue(false);
  drainEvents();
  EXPECT_GT(caps->width(), 0);
  EXPECT_GT(caps->height(), 0);
  snapshot(u"shortcut_help_hints_back_on"_s);

  // Three sections of two rows would change the view if it followed the registry; it keeps the one
  // section it was opened with.
  AppShortcutRegistry::registerScreen(u"Chart View"_s, rowsIn(3, 2), window.get());
  drainEvents();
  EXPECT_EQ(view->sectionCount(), 1) << "rows registered while it is open do not change it";
  EXPECT_EQ(view->sectionView(0)->rows().size(), 2u);
  key(kEsc);
  answer.value();
}

TEST_F(ShortcutsHelp, ThePromptsFieldKeepsSlashQuestionMarkAndBackquote) {
  // The help keys are bound on the app-wide layer here, so a key the field let through would be
  // counted in helpRequests.
  withHelpLayer();
  Answer<std::optional<QString>> answer(showTextPromptDialog(
      home, {.title = u"Rename band"_s, .label = u"Band name"_s, .initialValue = u""_s, .confirmLabel = u"Rename"_s}));
  shownDialog();
  // The prompt must have put the focus in its text field; the cast gives null for any other kind
  // of widget.
  auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Slash, Qt::NoModifier);
  QTest::keyClick(field, Qt::Key_Question, Qt::ShiftModifier);
  QTest::keyClick(field, Qt::Key_QuoteLeft, Qt::NoModifier);
  drainEvents();
  EXPECT_EQ(field->text(), u"/?`"_s);
  EXPECT_EQ(helpRequests, 0);
  // The page and the prompt, with no help on top.
  EXPECT_EQ(navigator->depth(), 2);
  key(kEsc);
  // Cancelling gives no value at all, which differs from confirming an empty text.
  EXPECT_EQ(answer.value(), std::nullopt);
}
