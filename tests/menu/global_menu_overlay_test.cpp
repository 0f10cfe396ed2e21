// The global menu over a themed window: the host opening and closing the
// overlay and going while it is open, the key table over one fixture,
// choosing an item, focus and mouse, the panel's layout and its two
// animations.
#include "menu/global_menu_overlay.h"
#include "menu/global_menu_host.h"
#include "menu/global_menu_rows.h"

#include "fakes/fake_timers.h"
#include "global_menu_test_support.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_test_support.h"
#include "support/test_image.h"
#include "ui/control_paint.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/persistent_choice_list.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

using namespace qv;
using namespace qv::global_menu_detail;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Raised by the layer above the menu for a key that the menu did not take. The key tests end by
// checking that it was never recorded.
inline constexpr Intent kAboveIntent{"AboveMenu"};

// An activator with just the key set. The modifier fields keep their defaults, so Shift+E needs
// its own activator, as row B has.
KeyActivator plainKey(Qt::Key key) { return {.key = key}; }

// The object names of the widgets that get the focus while it lives.
class FocusInRecorder : public QObject {
 public:
  // Installed on the application, the filter sees the events of each widget, so a focus that
  // passes briefly through another control is recorded too, not just where it ends up.
  FocusInRecorder() { qApp->installEventFilter(this); }
  ~FocusInRecorder() override { qApp->removeEventFilter(this); }
  QStringList names;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events for objects that are not widgets, such as native window objects, are left out, as
    // they would add names that say nothing about the controls.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) names << watched->objectName();
    // Returning false lets the event go on to its receiver, so watching does not change the focus
    // behaviour under test.
    return false;
  }
};

class GlobalMenuTest : public ::testing::Test {
 protected:
  // Builds the chain window, layer above, host, content, field. The window is shown and activated
  // before the field is given the focus, because the tests rely on the field holding it when the
  // menu opens and on getting it back when the menu closes.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    theme = buildAppTheme(AppThemeChoice::backstage);
    new ThemeScope(window.get(), theme);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    field = new QLineEdit(content);
    field->setObjectName(u"screen-field"_s);
    column->addWidget(field);
    column->addWidget(new QLabel(u"The screen below the menu"_s, content));
    column->addStretch(1);
    host = new GlobalMenuHost(controller(), content, nullptr, timers);
    // A layer above the menu records what the menu lets through.
    above = new ShortcutLayer(window.get());
    ShortcutMap map;
    // Q is an unused letter in the fixture and Down is a key the menu moves by. Binding both here
    // makes either one show up in the recorder if the menu lets it through.
    map.bind({.key = Qt::Key_Q}, kAboveIntent);
    map.bind({.key = Qt::Key_Down}, kAboveIntent);
    above->setBindings(map);
    above->setChild(host);
    recorder.attach(above, {kAboveIntent});
    (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(above);
    window->resize(800, 600);
    window->show();
    QApplication::setActiveWindow(window.get());
    field->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The controller and the hints setting outlive the fixture, while the bound builders capture
    // `this`. Resetting here, before the members are destroyed, keeps a later test from calling
    // into a fixture that is gone or starting with the hints off.
    controller().resetForTesting();
    shortcutHintsOff().resetForTesting();
  }

  static GlobalMenuController& controller() { return GlobalMenuController::instance(); }

  // GIVEN the menu bound to `items` (and pinned controls when given).
  void bindItems(std::vector<GlobalMenuItem> list, PinnedControlsBuilder pinned = {}) {
    // The builder returns a copy of this member at each call, so a test may change `items` after
    // binding and the next opening shows the change.
    items = std::move(list);
    controller().bind(
        window.get(), u"Chart View"_s, [this] { return items; }, {}, std::nullopt, std::move(pinned));
  }
  // An item that records its label when it runs.
  GlobalMenuItem recording(const QString& label, const std::function<void(GlobalMenuItem&)>& set = {}) {
    GlobalMenuItem item = menuItem(label, set);
    // Set after `set` has been handed over, so an onSelected given there would be replaced. Tests
    // that need their own action use menuItem() directly.
    item.onSelected = [this, label] { ran << label; };
    return item;
  }
  // The fixture of the key table: rows A (E) and B (Shift+E), a compact
  // run C1–C3, one compact item D (Delete), a stepper row S ([ and ]), a
  // hidden row H (X) with choices, a choice row K, an item on Ctrl+S and
  // the footer tiles Trash, Band hub (Ctrl+B), Shortcuts (F1), Support.
  void bindFixture() {
    // The order fixes two sets of indexes. In the item list H is 7, K is 8 and Save is 9, and
    // invoke() takes these. Among the shown entries H is skipped, so K is 7 and Save is 8, and
    // navView() and highlight() take those. Adding or moving an item shifts the numbers used
    // throughout the tests.
    std::vector<GlobalMenuItem> list;
    list.push_back(recording(u"A"_s, [](GlobalMenuItem& i) {
      i.activators = {plainKey(Qt::Key_E)};
      i.keysLabel = u"E"_s;
      i.section = MenuSection::look;
      i.icon = ViewIcon::editOutlined;
    }));
    list.push_back(recording(u"B"_s, [](GlobalMenuItem& i) {
      i.activators = {{.key = Qt::Key_E, .shift = true}};
      i.section = MenuSection::look;
    }));
    for (const QString& c : {u"C1"_s, u"C2"_s, u"C3"_s}) {
      list.push_back(recording(c, [c](GlobalMenuItem& i) {
        i.compact = true;
        i.section = MenuSection::view;
        i.icon = ViewIcon::keyboard;
        // Tab and Backspace carry a meaning of their own in Qt's focus and text handling. Binding
        // them shows that the menu gets them first.
        if (c == u"C2"_s) i.activators = {plainKey(Qt::Key_Tab)};
        if (c == u"C3"_s) i.activators = {plainKey(Qt::Key_Backspace)};
      }));
    }
    list.push_back(recording(u"D"_s, [](GlobalMenuItem& i) {
      i.compact = true;
      i.section = MenuSection::annotate;
      i.activators = {plainKey(Qt::Key_Delete)};
    }));
    list.push_back(recording(u"S"_s, [this](GlobalMenuItem& i) {
      i.section = MenuSection::view;
      MenuStepperConfig stepper;
      stepper.valueLabel = [this] { return QString::number(stepValue); };
      stepper.onDecrement = [this] { --stepValue; };
      stepper.onIncrement = [this] { ++stepValue; };
      // Only the increment has a predicate. The decrement has none and so is always allowed, while
      // tests refuse the increment by clearing canIncrement.
      stepper.canIncrementWhen = [this] { return canIncrement; };
      stepper.decrementActivators = {plainKey(Qt::Key_BracketLeft)};
      stepper.incrementActivators = {plainKey(Qt::Key_BracketRight)};
      i.stepper = stepper;
    }));
    list.push_back(recording(u"H"_s, [this](GlobalMenuItem& i) {
      // Never shown, yet its key still works: pressing X runs its action and closes the menu, even
      // though the item also has choices.
      i.visibleWhen = [] { return false; };
      i.activators = {plainKey(Qt::Key_X)};
      i.choices = choicesConfig();
    }));
    list.push_back(recording(u"K"_s, [this](GlobalMenuItem& i) {
      i.section = MenuSection::view;
      i.choices = choicesConfig();
    }));
    list.push_back(recording(u"Save"_s, [](GlobalMenuItem& i) {
      i.activators = {{.key = Qt::Key_S, .ctrl = true}};
      i.keysLabel = u"Ctrl+S"_s;
      i.section = MenuSection::share;
    }));
    list.push_back(recording(u"Trash"_s, [](GlobalMenuItem& i) {
      i.key = u"menu-footer-trash"_s;
      i.section = MenuSection::app;
      i.icon = ViewIcon::cancel;
    }));
    list.push_back(recording(u"Band Hub"_s, [](GlobalMenuItem& i) {
      i.key = u"menu-footer-band-hub"_s;
      i.section = MenuSection::app;
      i.activators = {{.key = Qt::Key_B, .ctrl = true}};
      i.keysLabel = u"Ctrl+B"_s;
      i.icon = ViewIcon::groups;
    }));
    list.push_back(recording(u"Keyboard shortcuts"_s, [](GlobalMenuItem& i) {
      i.key = u"menu-footer-shortcuts"_s;
      i.section = MenuSection::app;
      i.shortLabel = u"Shortcuts"_s;
      i.activators = {plainKey(Qt::Key_F1)};
      i.keysLabel = u"F1"_s;
      i.icon = ViewIcon::keyboard;
    }));
    list.push_back(recording(u"Support & feedback"_s, [](GlobalMenuItem& i) {
      i.key = u"menu-footer-support"_s;
      i.section = MenuSection::app;
      i.shortLabel = u"Support"_s;
      i.icon = ViewIcon::helpOutline;
    }));
    bindItems(std::move(list));
  }
  ChoiceListConfig choicesConfig() {
    ChoiceListConfig config;
    for (const QString& name : {u"Above"_s, u"Inline"_s}) {
      ChoiceListOption option;
      option.label = name;
      // The name is captured by value because the builder is called long after the loop variable
      // is gone. The glyph's object name lets a test tell which option a row is showing.
      option.iconBuilder = [name](qreal size, const QColor& color) {
        auto* glyph = new IconView(name == u"Above"_s ? ViewIcon::expandLess : ViewIcon::expandMore, size, color);
        glyph->setObjectName(u"choice-glyph-"_s + name);
        return glyph;
      };
      config.options.push_back(option);
    }
    // Read from the fixture at each call instead of stored, so picking an option through onSelect
    // is seen the next time the row asks.
    config.selectedIndex = [this] { return choice; };
    config.onSelect = [this](int index) { choice = index; };
    return config;
  }

  // WHEN the menu opens and has drawn its first frame.
  GlobalMenuOverlay* open() {
    controller().open();
    EXPECT_TRUE(controller().isOpen());
    // The host must have made the overlay by the time open() returns, as no events are processed
    // in between.
    GlobalMenuOverlay* overlay = host->overlay();
    EXPECT_NE(overlay, nullptr);
    if (!overlay) return nullptr;
    // The focus reaches the overlay only once events run, so the helper waits for it, for at most
    // two seconds. Keys are sent to the focus widget, and one sent earlier could go to the field
    // below the menu.
    EXPECT_TRUE(QTest::qWaitFor([overlay] { return QApplication::focusWidget() == overlay; }, 2000));
    return overlay;
  }
  // Opens the menu, lets the opening animation end.
  GlobalMenuOverlay* openSettled() {
    GlobalMenuOverlay* overlay = open();
    // No fake time passes in open(), so the panel is still at the start of its animation. Tests
    // that measure geometry, read pixels or click need it at its final place.
    timers.advance(kMenuOpenDuration);
    QApplication::processEvents();
    return overlay;
  }
  // Sends the key-down where the focus is; whether it was taken.
  static bool key(const Key& k) { return press(QApplication::focusWidget(), k); }
  QImage grab() {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Renders the window and its children into an image, so the pixel checks do not depend on what
    // is on the screen.
    window->render(&image);
    return image;
  }
  QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint()), w->size()); }

  std::unique_ptr<QWidget> window;
  AppTheme theme;
  FakeTimers timers;
  // The host, the layer and the field belong to the window's widget tree. The pointers are only
  // for reaching them and dangle once the window is destroyed, which is why the teardown test
  // clears them.
  GlobalMenuHost* host = nullptr;
  ShortcutLayer* above = nullptr;
  QLineEdit* field = nullptr;
  IntentRecorder recorder;
  std::vector<GlobalMenuItem> items;
  QStringList ran;
  int stepValue = 0;
  bool canIncrement = true;
  int choice = 0;
};

const Key kDown{Qt::Key_Down};
const Key kUp{Qt::Key_Up};
const Key kLeft{Qt::Key_Left};
const Key kRight{Qt::Key_Right};

// Carries the text a real key press would have, since the menu also has to handle keys that come
// with characters. Shift+E therefore needs both the modifier and the text "E".
Key letter(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {key, modifiers, text};
}

// Host

TEST_F(GlobalMenuTest, Host_OpenShowsOverlayOverContent_CloseRemovesIt) {
  bindFixture();
  EXPECT_EQ(host->overlay(), nullptr);
  GlobalMenuOverlay* overlay = open();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->geometry(), host->rect());
  EXPECT_EQ(overlay->parentWidget(), host);
  EXPECT_EQ(overlay->items().size(), items.size());
  // Closing drops the overlay from the host at once but deletes it later, so `overlay` may still
  // be read for isVisible(). The QPointer turns null only after the deferred deletions are sent.
  const QPointer<GlobalMenuOverlay> gone = overlay;
  controller().close();
  EXPECT_EQ(host->overlay(), nullptr);
  EXPECT_FALSE(overlay->isVisible());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

struct TeardownCase {
  const char* name;
  // The bound screen lives in the host's content: its going closes the menu
  // while the host's children are being destroyed.
  bool ownerInHost;
};

class GlobalMenuTeardownTest : public GlobalMenuTest, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(GlobalMenuTeardownTest, Host_WindowDestroyedWithTheMenuOpen_NothingReachesTheHostAfter) {
  bindFixture();
  QObject outside;
  // With the owner under the content, destroying the window also destroys the owner, and the
  // controller closes the menu in the middle of that. With the owner outside, the binding and the
  // open state survive the window.
  QObject* owner = GetParam().ownerInHost ? new QObject(host->content()) : &outside;
  const auto bindTo = [this](QObject* to) { controller().bind(to, u"Chart View"_s, [this] { return items; }, {}); };
  bindTo(owner);
  GlobalMenuOverlay* overlay = openSettled();
  ASSERT_NE(overlay, nullptr);
  overlay->invoke(8);  // K: the menu's choice list is open as well
  QApplication::processEvents();

  // Destroying the window takes the host, the layer and the field with it. The pointers are
  // cleared straight away so that nothing later in the test can follow them.
  window.reset();
  host = nullptr;
  above = nullptr;
  field = nullptr;
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // If the owner died with the window, the menu is closed and unbound. Otherwise the controller
  // still counts as open, though no host is left to show it.
  EXPECT_EQ(controller().isOpen(), !GetParam().ownerInHost);
  EXPECT_EQ(controller().owner(), GetParam().ownerInHost ? nullptr : &outside);

  // The process-wide controller carries on without a host.
  bindTo(&outside);
  const bool wasOpen = controller().isOpen();
  // Three toggles cover both directions from either start. With the owner inside the host the menu
  // starts closed and goes open, closed, open. With the owner outside, binding the same owner
  // again keeps it open, so it goes closed, open, closed.
  for (const bool open : {!wasOpen, wasOpen, !wasOpen}) {
    controller().toggle();
    EXPECT_EQ(controller().isOpen(), open);
  }
  controller().close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(controller().isOpen());
  // Looks at all widgets in the application, since an overlay or list that had lost its parent
  // would not be found by searching from a window.
  for (QWidget* left : QApplication::allWidgets()) {
    EXPECT_EQ(qobject_cast<GlobalMenuOverlay*>(left), nullptr);
    EXPECT_EQ(qobject_cast<choice_list_detail::ChoiceListView*>(left), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Teardown, GlobalMenuTeardownTest,
                         ::testing::Values(TeardownCase{"BoundScreenInsideTheHost", true},
                                           TeardownCase{"BindingOutlivesTheWindow", false}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) { return info.param.name; });

TEST_F(GlobalMenuTest, Open_ItemsAreFetchedOncePerOpening) {
  int builds = 0;
  controller().bind(window.get(), u"Songs"_s,
                    [&builds] {
                      ++builds;
                      return std::vector<GlobalMenuItem>{menuItem(u"One"_s)};
                    },
                    {});
  open();
  // A bump refreshes the views from the items already fetched, so the builder's count stays at 1.
  // Only the next opening asks it again and makes it 2.
  controller().bumpPinnedControlsRevision();
  QApplication::processEvents();
  EXPECT_EQ(builds, 1);
  controller().close();
  open();
  EXPECT_EQ(builds, 2);
}

// Keys

TEST_F(GlobalMenuTest, Keys_MovingTable) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int highlight;
  };
  // Rows: A 0, B 1, C1 2, C2 3, C3 4, D 5, S 6, K 7, Save 8; footer 9 … 12.
  const std::vector<Case> cases{
      {"opening", {}, 0},
      {"Up from the first row: the last footer tile", {kUp}, 12},
      {"Down from the last footer tile: the first row", {kUp, kDown}, 0},
      {"Down moves on", {kDown, kDown}, 2},
      {"Right wraps within the footer", {kUp, kRight}, 9},
      {"Left wraps within the footer", {kUp, kLeft, kLeft}, 10},
      {"Left on A does nothing", {kLeft}, 0},
      {"Right on D does nothing", {kDown, kDown, kDown, kDown, kDown, kRight}, 5},
      {"Left from C1 wraps to C3", {kDown, kDown, kLeft}, 4},
      {"Right from C3 wraps to C1", {kDown, kDown, kDown, kDown, kRight}, 2},
      {"Right inside the run", {kDown, kDown, kRight}, 3},
      {"Shift+Down is no move", {kDown, {Qt::Key_Down, Qt::ShiftModifier}}, 1},
  };
  bindFixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalMenuOverlay* overlay = open();
    ASSERT_NE(overlay, nullptr);
    // Each key must be taken even when it moves nothing, as with Left on A or Shift+Down.
    // Otherwise it would go on to the layers and the screen outside the menu.
    for (const Key& k : c.keys) EXPECT_TRUE(key(k));
    EXPECT_EQ(overlay->highlight(), c.highlight);
    EXPECT_TRUE(controller().isOpen());
    EXPECT_TRUE(ran.isEmpty());
    // Only the highlighted view shows it.
    for (int i = 0; i < static_cast<int>(overlay->navItems().size()); ++i) {
      QWidget* view = overlay->navView(i);
      // A shown entry is either a row or a footer tile, and the two have separate classes. When
      // the cast to a row fails, the view is a tile.
      const bool lit = qobject_cast<MenuRow*>(view) ? static_cast<MenuRow*>(view)->highlighted()
                                                    : static_cast<MenuFooterItem*>(view)->highlighted();
      EXPECT_EQ(lit, i == c.highlight) << i;
    }
    // Closing between cases matters because each opening starts with the highlight on row 0, which
    // the key sequences count from.
    controller().close();
  }
  EXPECT_TRUE(recorder.raised.isEmpty());
}

TEST_F(GlobalMenuTest, Keys_ChoosingTable) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    QStringList ran;
    bool open;
  };
  // Covers the ways a key can end: an activator runs its item and closes the menu, Enter runs what
  // is highlighted, the closing keys run nothing, and an unused letter is swallowed. Delete, Tab
  // and Backspace come with control characters as text and must still be matched by key. Six Downs
  // reach the stepper row at 6, where Enter neither runs nor closes.
  const std::vector<Case> cases{
      {"x runs the hidden row H", {letter(Qt::Key_X, u"x"_s)}, {u"H"_s}, false},
      {"e runs A", {letter(Qt::Key_E, u"e"_s)}, {u"A"_s}, false},
      {"Shift+E runs only the item bound to Shift+E", {letter(Qt::Key_E, u"E"_s, Qt::ShiftModifier)}, {u"B"_s}, false},
      {"an unused letter is swallowed", {letter(Qt::Key_Q, u"q"_s)}, {}, true},
      {"Ctrl+S runs its item", {{Qt::Key_S, Qt::ControlModifier}}, {u"Save"_s}, false},
      {"Ctrl+B runs the band hub tile", {{Qt::Key_B, Qt::ControlModifier}}, {u"Band Hub"_s}, false},
      {"F1 runs the shortcuts tile", {{Qt::Key_F1}}, {u"Keyboard shortcuts"_s}, false},
      {"Delete, no printable text, runs D", {letter(Qt::Key_Delete, QString(QChar(0x7f)))}, {u"D"_s}, false},
      {"Tab runs C2", {letter(Qt::Key_Tab, u"\t"_s)}, {u"C2"_s}, false},
      {"Backspace runs C3", {letter(Qt::Key_Backspace, u"\b"_s)}, {u"C3"_s}, false},
      {"Enter runs the highlighted row", {kDown, kEnter}, {u"B"_s}, false},
      {"numpad Enter runs the highlighted tile",
       {kUp, {Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s}},
       {u"Support & feedback"_s},
       false},
      {"Enter on the stepper row does nothing", {kDown, kDown, kDown, kDown, kDown, kDown, kEnter}, {}, true},
      {"Esc closes", {kEsc}, {}, false},
      {"Shift+Esc closes", {{Qt::Key_Escape, Qt::ShiftModifier}}, {}, false},
      {"F2 closes", {{Qt::Key_F2}}, {}, false},
      {"Ctrl+backquote closes", {{Qt::Key_QuoteLeft, Qt::ControlModifier, u"`"_s}}, {}, false},
  };
  bindFixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ran.clear();
    ASSERT_NE(open(), nullptr);
    for (const Key& k : c.keys) EXPECT_TRUE(key(k));
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(controller().isOpen(), c.open);
    // Needed for the cases that leave the menu open. For the others it does nothing, as closing a
    // closed menu is silent.
    controller().close();
    QApplication::processEvents();
  }
  EXPECT_TRUE(recorder.raised.isEmpty());
}

TEST_F(GlobalMenuTest, Keys_StepperKeysStepWhateverIsHighlighted) {
  bindFixture();
  GlobalMenuOverlay* overlay = open();
  ASSERT_EQ(overlay->highlight(), 0);  // A
  const int revision = controller().pinnedControlsRevision();
  EXPECT_TRUE(key(letter(Qt::Key_BracketRight, u"]"_s)));
  EXPECT_TRUE(key(letter(Qt::Key_BracketRight, u"]"_s)));
  EXPECT_TRUE(key(letter(Qt::Key_BracketLeft, u"["_s)));
  EXPECT_EQ(stepValue, 1);
  // Two steps up and one down leave the value at 1, but each of the three presses raises the
  // revision by one, so pinned controls can follow each change.
  EXPECT_EQ(controller().pinnedControlsRevision(), revision + 3);
  // Refused: no step, the revision still rises.
  canIncrement = false;
  EXPECT_TRUE(key(letter(Qt::Key_BracketRight, u"]"_s)));
  EXPECT_EQ(stepValue, 1);
  EXPECT_EQ(controller().pinnedControlsRevision(), revision + 4);
  QApplication::processEvents();
  // Looked up after the events have run, so that the row shows the refreshed value and its
  // increment button reflects the predicate that now refuses.
  auto* s = qobject_cast<MenuRow*>(overlay->navView(6));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->stepper()->options().valueText, u"1"_s);
  EXPECT_FALSE(s->stepper()->incrementButton()->isEnabled());
  EXPECT_TRUE(controller().isOpen());
  EXPECT_TRUE(ran.isEmpty());
}

TEST_F(GlobalMenuTest, Revision_RowThatBecomesVisible_RowsAreBuiltAgainSafely) {
  bindFixture();
  // Inserted after bindFixture() but before opening, so the overlay fetches it. It stays hidden
  // until stepValue rises above 0, which leaves nine shown rows at first and S still at index 6.
  items.insert(items.begin() + 1, recording(u"Shown after a step"_s, [this](GlobalMenuItem& i) {
                 i.visibleWhen = [this] { return stepValue > 0; };
               }));
  GlobalMenuOverlay* overlay = openSettled();
  ASSERT_EQ(overlay->rowItems().size(), 9u);
  auto* s = qobject_cast<MenuRow*>(overlay->navView(6));
  ASSERT_NE(s, nullptr);
  // The click's bump rebuilds the rows while the button is still emitting.
  QTest::mouseClick(s->stepper()->incrementButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(stepValue, 1);
  EXPECT_EQ(overlay->rowItems().size(), 10u);
  // The views are fetched again by index instead of reusing `s`, because the rows were built anew
  // after the step. The new row stands at index 1, which belonged to B before.
  auto* shown = qobject_cast<MenuRow*>(overlay->navView(1));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->item().label, u"Shown after a step"_s);
  EXPECT_EQ(QApplication::focusWidget(), overlay);  // the buttons take no focus
}

TEST_F(GlobalMenuTest, Keys_KeyUpsPassAndEmptyMenuSwallows) {
  // The only item is hidden, so there is nothing to move to or run. Its stepper keys work all the
  // same, while its own key H is swallowed without running it.
  bindItems({recording(u"Hidden"_s, [this](GlobalMenuItem& i) {
    i.visibleWhen = [] { return false; };
    i.activators = {plainKey(Qt::Key_H)};
    MenuStepperConfig stepper;
    stepper.onIncrement = [this] { ++stepValue; };
    stepper.incrementActivators = {plainKey(Qt::Key_BracketRight)};
    i.stepper = stepper;
  })});
  GlobalMenuOverlay* overlay = open();
  ASSERT_TRUE(overlay->navItems().empty());
  // The stepper check comes before the empty list's swallowing.
  EXPECT_TRUE(key(letter(Qt::Key_BracketRight, u"]"_s)));
  EXPECT_EQ(stepValue, 1);
  // Only key presses are taken. The release is reported as not handled, so it passes on even
  // though the menu swallows the press of the same key just below.
  EXPECT_FALSE(release(overlay, kDown));
  EXPECT_TRUE(key(kDown));
  EXPECT_TRUE(key(kEnter));
  EXPECT_TRUE(key(letter(Qt::Key_H, u"h"_s)));  // swallowed before the letters
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_TRUE(recorder.raised.isEmpty());
  EXPECT_TRUE(controller().isOpen());
  // Even with nothing to choose, Esc must close the menu, or the user would be stuck in an overlay
  // that swallows the other keys.
  EXPECT_TRUE(key(kEsc));
  EXPECT_FALSE(controller().isOpen());
}

// Choosing

TEST_F(GlobalMenuTest, Invoke_ClosesFirstAndShowsTheRowRectOnlyDuringTheAction) {
  std::vector<std::optional<QRect>> seen;
  std::vector<bool> openDuring;
  bindItems({menuItem(u"First"_s),
             menuItem(u"Second"_s,
                      [&](GlobalMenuItem& i) {
                        i.onSelected = [&] {
                          seen.push_back(controller().invokedRowRect());
                          openDuring.push_back(controller().isOpen());
                        };
                      }),
             menuItem(u"Tile"_s, [&](GlobalMenuItem& i) {
               i.section = MenuSection::app;
               i.onSelected = [&] { seen.push_back(controller().invokedRowRect()); };
             })});
  GlobalMenuOverlay* overlay = openSettled();
  QWidget* second = overlay->navView(1);
  // Worked out while the menu is still open, as the row is gone once the action runs. Clipping to
  // the window matches a rect that covers only the part that can be seen.
  const QRect expected = inWindow(second) & window->rect();
  key(kDown);
  key(kEnter);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], expected);
  // The menu has closed before the action starts, so an action that opens a dialog or moves the
  // focus does not compete with it. The rect is there only while the action runs and is cleared
  // afterwards.
  EXPECT_EQ(openDuring, std::vector<bool>{false});
  EXPECT_EQ(controller().invokedRowRect(), std::nullopt);
  // A footer tile has no row: none.
  open();
  // The footer tile is the last of three entries, so Up from the first row reaches it at once.
  key(kUp);
  key(kEnter);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::nullopt);
}

TEST_F(GlobalMenuTest, Invoke_ThrowingAction_IsCaughtLoggedAndLeavesNoRect) {
  // The markup in the label must reach the log unchanged, so the text can be searched for as it
  // was given.
  bindItems({menuItem(u"Export <b>x</b>"_s,
                      [](GlobalMenuItem& i) { i.onSelected = [] { throw std::runtime_error("disk gone"); }; })});
  open();
  testing::internal::CaptureStderr();
  // The exception must not leave the key handler, since Qt does not support throwing through its
  // event delivery. The menu has already closed, and the rect is cleared on this path too.
  EXPECT_TRUE(key(kEnter));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Export <b>x</b>"), std::string::npos) << log;
  EXPECT_NE(log.find("disk gone"), std::string::npos) << log;
  EXPECT_EQ(controller().invokedRowRect(), std::nullopt);
  EXPECT_FALSE(controller().isOpen());
}

TEST_F(GlobalMenuTest, Invoke_ChoiceRowTwice_OneListAndTheMenuStaysOpen) {
  bindFixture();
  GlobalMenuOverlay* overlay = openSettled();
  auto* k = qobject_cast<MenuRow*>(overlay->navView(7));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->valueLabel()->text(), u"Above"_s);
  const auto openLists = [this] {
    int n = 0;
    // findChildren() also returns hidden lists that are waiting to be deleted, so only the visible
    // ones are counted.
    for (auto* list : window->findChildren<choice_list_detail::ChoiceListView*>()) n += list->isVisible() ? 1 : 0;
    return n;
  };
  // The second call comes before any events have run, so the first list is handled while it is
  // still freshly opened. One visible list must remain, and the menu stays open with no item
  // action recorded.
  overlay->invoke(8);  // K
  overlay->invoke(8);
  QApplication::processEvents();
  EXPECT_EQ(openLists(), 1);
  EXPECT_TRUE(controller().isOpen());
  EXPECT_TRUE(ran.isEmpty());
  writeTestImage(grab(), u"menu", u"menu_choice_list");

  const int revision = controller().pinnedControlsRevision();
  choice_list_detail::ChoiceListView* list = nullptr;
  for (auto* l : window->findChildren<choice_list_detail::ChoiceListView*>()) {
    if (l->isVisible()) list = l;
  }
  ASSERT_NE(list, nullptr);
  // Picking sets the choice to 1 and raises the revision once. The row is refreshed when events
  // run, and `k` is still the same row then, since the set of shown rows has not changed. The list
  // stays open after the pick.
  list->pick(1);
  EXPECT_EQ(controller().pinnedControlsRevision(), revision + 1);
  QApplication::processEvents();
  EXPECT_EQ(k->valueLabel()->text(), u"Inline"_s);
  EXPECT_EQ(k->glyphBox()->glyph()->objectName(), u"choice-glyph-Inline"_s);
  EXPECT_EQ(openLists(), 1);
  // Closing the menu closes the list with it, and the screen gets the focus.
  controller().close();
  QApplication::processEvents();
  EXPECT_EQ(openLists(), 0);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(GlobalMenuTest, Invoke_ChoiceListThatCannotOpen_IsLoggedAndTheMenuStaysOpen) {
  bindItems({recording(u"Chords"_s, [this](GlobalMenuItem& i) { i.choices = choicesConfig(); }),
             recording(u"No options"_s, [](GlobalMenuItem& i) {
               i.activators = {plainKey(Qt::Key_Z)};
               // A config with no options cannot make a list. The test drives this failure through
               // the row's key, Z, while another list is already open.
               i.choices = ChoiceListConfig{};
             })});
  GlobalMenuOverlay* overlay = openSettled();
  const auto openLists = [this] {
    int n = 0;
    for (auto* list : window->findChildren<choice_list_detail::ChoiceListView*>()) n += list->isVisible() ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(key(kEnter));  // Chords opens its list
  QApplication::processEvents();
  ASSERT_EQ(openLists(), 1);
  testing::internal::CaptureStderr();
  // Pressed twice because the first press has already closed the Chords list. The second one finds
  // no open list, fails the same way and must leave the menu just as usable.
  EXPECT_TRUE(key(letter(Qt::Key_Z, u"z"_s)));
  EXPECT_TRUE(key(letter(Qt::Key_Z, u"z"_s)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("No options"), std::string::npos) << log;
  EXPECT_NE(log.find("at least one option"), std::string::npos) << log;
  QApplication::processEvents();
  // The list opened before went first; like any choice row, this one keeps the menu open.
  EXPECT_EQ(openLists(), 0);
  EXPECT_TRUE(controller().isOpen());
  EXPECT_EQ(host->overlay(), overlay);
  EXPECT_TRUE(ran.isEmpty());
  // Nothing is left to close, and the menu still works.
  EXPECT_TRUE(key(kEnter));
  QApplication::processEvents();
  EXPECT_EQ(openLists(), 1);
  EXPECT_TRUE(key(kEsc));
  QApplication::processEvents();
  EXPECT_FALSE(controller().isOpen());
  EXPECT_EQ(openLists(), 0);
}

// Focus and mouse

TEST_F(GlobalMenuTest, Focus_OverlayTakesItAndClosingGivesItBack) {
  bindFixture();
  ASSERT_EQ(QApplication::focusWidget(), field);
  GlobalMenuOverlay* overlay = open();
  EXPECT_EQ(QApplication::focusWidget(), overlay);
  key(kEsc);
  EXPECT_EQ(QApplication::focusWidget(), field);
  // A control that can no longer take the focus does not get it.
  open();
  // Hidden while the menu has the focus, so the field cannot take it back when the menu closes.
  field->hide();
  controller().close();
  EXPECT_NE(QApplication::focusWidget(), field);
}

TEST_F(GlobalMenuTest, Focus_ClosingMovesItOnlyToTheControlThatHadIt) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> meanwhile;
    bool givenBack;
  };
  const std::vector<Case> cases{
      {"ordinary close", {}, true},
      {"the control was hidden meanwhile", [](QWidget* w) { w->hide(); }, false},
      {"the control was disabled meanwhile", [](QWidget* w) { w->setEnabled(false); }, false},
  };
  bindFixture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the field hidden or disabled, and in either state it could not
    // take the focus. It is made usable first and only then focused.
    field->show();
    field->setEnabled(true);
    field->setFocus();
    ASSERT_NE(open(), nullptr);
    // After the menu in the Tab order: where Qt would pass a hidden menu's focus on its own.
    auto later = std::make_unique<QLineEdit>(window.get());
    later->setObjectName(u"later-field"_s);
    later->show();
    if (c.meanwhile) c.meanwhile(field);
    // Created after the field was hidden or disabled and just before closing, so it records only
    // the focus changes that closing causes.
    FocusInRecorder focusIns;
    controller().close();
    QApplication::processEvents();
    // When the field cannot take the focus, nothing else may get it: no widget is focused and none
    // saw a focus event. An ordinary close gives exactly one event, on the field, with no stop at
    // another control on the way.
    EXPECT_EQ(QApplication::focusWidget(), c.givenBack ? static_cast<QWidget*>(field) : nullptr);
    EXPECT_EQ(focusIns.names.join(u", "_s).toStdString(), c.givenBack ? "screen-field" : "");
  }
}

TEST_F(GlobalMenuTest, Mouse_HoverHighlightsClickRunsScrimCloses) {
  bindFixture();
  GlobalMenuOverlay* overlay = openSettled();
  QWidget* b = overlay->navView(1);
  // The enter event is sent by hand, so the hover test does not depend on where the real pointer
  // is. Hovering moves the same highlight as the arrow keys.
  QEnterEvent enter(QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), b->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(b, &enter);
  EXPECT_EQ(overlay->highlight(), 1);
  QWidget* tile = overlay->navView(10);
  QEnterEvent onTile(QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)), tile->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(tile, &onTile);
  EXPECT_EQ(overlay->highlight(), 10);

  // A click on the panel, off every row, keeps it open.
  QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(overlay->panel()->width() / 2, 3));
  EXPECT_TRUE(controller().isOpen());
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_EQ(ran, QStringList{u"B"_s});
  EXPECT_FALSE(controller().isOpen());

  // The first overlay closed with the click, so the new one is taken here. `b` and `tile` belonged
  // to the old one and are not used again.
  overlay = openSettled();
  // At a window width of 800 the panel spans x 210 to 589, so x 20 is on the scrim. The click
  // closes the menu without running anything, and `ran` still holds only the earlier B.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 300));
  EXPECT_FALSE(controller().isOpen());
  EXPECT_EQ(ran, QStringList{u"B"_s});
}

// Layout

TEST_F(GlobalMenuTest, Layout_PanelPlacedAndPainted) {
  bindFixture();
  GlobalMenuOverlay* overlay = openSettled();
  const QImage image = grab();
  writeTestImage(image, u"menu", u"menu_open");
  const QRect panel = overlay->panel()->geometry();
  EXPECT_EQ(panel.width(), 380);
  // The panel is centred: (800 - 380) / 2 puts its left edge at 210.
  EXPECT_EQ(panel.left(), (800 - 380) / 2);
  EXPECT_EQ(panel.top(), kMenuPanelTop);
  EXPECT_LE(panel.bottom(), 600 - kMenuPanelMargin);
  // The panel's surface, and the scrim over the screen (black at 0.35 over
  // the content's page).
  const QColor surface = image.pixelColor(panel.left() + 3, panel.center().y());
  EXPECT_EQ(surface, theme.scheme.surfaceContainerHigh);
  const QColor page = window->palette().color(QPalette::Window);
  const QColor scrim = image.pixelColor(790, 590);
  // Black at 0.35 leaves 0.65 of the page colour, so a channel of 200 becomes 130. The tolerance
  // of 2 allows for rounding in the blending.
  EXPECT_NEAR(scrim.red(), std::lround(page.red() * 0.65), 2);
  EXPECT_NEAR(scrim.green(), std::lround(page.green() * 0.65), 2);
  // The footer's tiles keep their keys as object names.
  EXPECT_NE(overlay->findChild<QWidget*>(u"menu-footer-trash"_s), nullptr);
  EXPECT_EQ(overlay->pinnedStrip(), nullptr);
  // Dividers where the section changes: look | view | annotate | view | share.
  EXPECT_EQ(overlay->rowList()->widget()->findChildren<MenuSectionDivider*>().size(), 4u);
  // Header: the title, then the keys.
  EXPECT_TRUE(overlay->header()->isVisible());
  EXPECT_EQ(overlay->headerTitle()->text(), u"Chart View"_s);
  EXPECT_EQ(overlay->headerTitle()->fontSize(), 11);
}

TEST_F(GlobalMenuTest, Layout_NarrowWindowAndHintsOff) {
  bindFixture();
  shortcutHintsOff().setValue(true);
  window->resize(300, 600);
  QApplication::processEvents();
  GlobalMenuOverlay* overlay = openSettled();
  writeTestImage(grab(), u"menu", u"menu_narrow_hints_off");
  // The window is too narrow for 380, so the panel keeps a margin of 12 on each side: 300 - 2 * 12
  // = 276. The height is compared with itself because it depends on the content.
  EXPECT_EQ(overlay->panel()->geometry(), QRect(12, kMenuPanelTop, 276, overlay->panel()->height()));
  EXPECT_FALSE(overlay->header()->isVisible());
  // The header follows the setting while the menu is open, without the menu being opened again.
  shortcutHintsOff().setValue(false);
  EXPECT_TRUE(overlay->header()->isVisible());
}

TEST_F(GlobalMenuTest, Layout_PinnedStripAndShortWindow_OnlyTheRowsShrink) {
  bindFixture();
  int builds = 0;
  // The same owner binds again, which replaces the fixture's binding and adds the pinned builder
  // and a keys label to the same items.
  controller().bind(
      window.get(), u"Chart View"_s, [this] { return items; }, {}, u"F2"_s,
      [&builds](QWidget*) {
        ++builds;
        auto* label = new QLabel(u"Pinned controls"_s);
        label->setFixedHeight(24);
        return label;
      });
  window->resize(500, 300);
  QApplication::processEvents();
  GlobalMenuOverlay* overlay = openSettled();
  writeTestImage(grab(), u"menu", u"menu_pinned_short");
  ASSERT_NE(overlay->pinnedStrip(), nullptr);
  EXPECT_EQ(overlay->pinnedStrip()->objectName(), u"menu-pinned-strip"_s);
  // The strip adds 12 to the height of its content, so the label of 24 gives 36.
  EXPECT_EQ(overlay->pinnedStrip()->height(), 24 + 12);
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence the
  // + 1. The panel fills the height it may use, the row list is cut below its full height and
  // scrolls, and the footer keeps its whole height.
  EXPECT_EQ(overlay->panel()->geometry().bottom() + 1, 300 - kMenuPanelMargin);
  EXPECT_LT(overlay->rowList()->height(), overlay->rowList()->widget()->sizeHint().height());
  EXPECT_EQ(overlay->footer()->height(), overlay->footer()->sizeHint().height());
  EXPECT_GE(overlay->footer()->height(), kMenuFooterGap + 1 + kMenuTileMinHeight);
  // A revision bump builds the strip again.
  const int before = builds;
  controller().bumpPinnedControlsRevision();
  QApplication::processEvents();
  EXPECT_EQ(builds, before + 1);
  EXPECT_NE(overlay->pinnedStrip(), nullptr);
}

TEST_F(GlobalMenuTest, Layout_NoFooterItems_GapOfEight) {
  bindItems({menuItem(u"Only row"_s)});
  GlobalMenuOverlay* overlay = openSettled();
  writeTestImage(grab(), u"menu", u"menu_no_footer");
  EXPECT_EQ(overlay->footer()->height(), kMenuEmptyFooterGap);
  EXPECT_EQ(overlay->footerItems().size(), 0u);
}

// Animations

TEST_F(GlobalMenuTest, Opening_FadesAndSlidesInOver110ms) {
  bindFixture();
  GlobalMenuOverlay* overlay = open();
  // open() lets events run but no fake time, so the animation stands at its start however long the
  // wait for the focus took.
  EXPECT_EQ(overlay->panelOpacity(), 0);
  EXPECT_EQ(overlay->panelOffset(), kMenuOpenSlide);
  timers.advance(48ms);
  // After 48 of 110 ms a linear fade would be at about 0.44. Being above 0.5 already shows that
  // the curve is fast at the start.
  EXPECT_GT(overlay->panelOpacity(), 0.5);
  EXPECT_LT(overlay->panelOpacity(), 1);
  EXPECT_LT(overlay->panelOffset(), 0);
  // The slide begins at a negative offset and rises to 0, so the panel comes down from above.
  // Halfway through, the offset lies strictly between the two.
  EXPECT_GT(overlay->panelOffset(), kMenuOpenSlide);
  writeTestImage(grab(), u"menu", u"menu_opening");
  timers.advance(kMenuOpenDuration - 48ms);
  EXPECT_EQ(overlay->panelOpacity(), 1);
  EXPECT_EQ(overlay->panelOffset(), 0);
  EXPECT_EQ(overlay->panel()->y(), kMenuPanelTop);
  // A finished animation must leave no timer behind, or it would go on ticking while the menu is
  // idle.
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(GlobalMenuTest, Scroll_HighlightBelowTheListIsScrolledToTheTopIn120ms) {
  std::vector<GlobalMenuItem> list;
  for (int i = 1; i <= 30; ++i) list.push_back(menuItem(u"Row %1"_s.arg(i)));
  bindItems(std::move(list));
  window->resize(600, 400);
  QApplication::processEvents();
  GlobalMenuOverlay* overlay = openSettled();
  QScrollBar* bar = overlay->rowList()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Whole rows that fit in the view, rounded down. Two more presses than that put the highlight
  // below the visible part, so a scroll is needed.
  const int visibleRows = overlay->rowList()->viewport()->height() / kMenuRowHeight;
  for (int i = 0; i < visibleRows + 2; ++i) key(kDown);
  QApplication::processEvents();  // the scroll starts after the frame
  // The highlighted row should end at the top of the view, but the bar cannot go past its maximum,
  // so the smaller of the two is the target.
  const int target = std::min(overlay->navView(overlay->highlight())->y(), bar->maximum());
  // Two steps of 60 ms make up the 120 ms. Checking in between shows that the list glides there
  // instead of jumping.
  timers.advance(60ms);
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), target);
  timers.advance(60ms);
  EXPECT_EQ(bar->value(), target);
  writeTestImage(grab(), u"menu", u"menu_scrolled");
  // Near the end the list scrolls only as far as it can.
  controller().close();
  overlay = openSettled();
  bar = overlay->rowList()->verticalScrollBar();
  // The menu has no footer here, so Up from row 0 wraps to the last row. That row cannot reach the
  // top of the view, and the bar stops at its maximum.
  key(kUp);  // the last row
  QApplication::processEvents();
  timers.advance(kMenuHighlightScrollDuration);
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
