// The tag filter: the controller alone, then its button, menu, suffix,
// chips and dots in a window with a search field.
#include "keyboard/shortcut_tooltip_spec.h"
#include "records/band_tags.h"
#include "records/tag_colors.h"
#include "support/run_task.h"
#include "tag_test_support.h"
#include "ui/lists/focus_node.h"
#include "ui/tags/tag_filter_button.h"
#include "ui/tags/tag_filter_chips.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tag_filter_menu.h"
#include "ui/tags/tag_glyphs.h"
#include "ui/widgets/tooltip.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Exercises a tag filter whose state lives in one TagFilterController shared by the button, menu,
// suffix, chips and dots. A test can therefore toggle a key in one place and read the result in
// another. The selection is a list of lower-case keys in the order they were picked, while display
// names and colours come from a BandTags palette such as this one, where Jazz has no stored
// colour. update() stores its data at once but announces it later, so tests that count
// notifications or show views run drainEvents() after it.
std::shared_ptr<const BandTags> palette() {
  return BandTags::of({summaryTagged(u"1"_s, {u"Rock"_s, u"Live"_s}, {{u"rock"_s, 1}}),
                       summaryTagged(u"2"_s, {u"Acoustic"_s}, {{u"acoustic"_s, 5}}),
                       summaryTagged(u"3"_s, {u"Jazz"_s})});
}

// Counts the controller's notifications.
struct Notified {
  explicit Notified(TagFilterController& c) {
    // The guard is the connection's context object: when it is destroyed, Qt drops the connection,
    // so the lambda cannot write to a count that is gone.
    QObject::connect(&c, &TagFilterController::changed, &guard, [this] { ++count; });
  }
  QObject guard;
  int count = 0;
};

TEST(TagFilterControllerTest, Passes_AllSelectedKeysByKey_EmptySelectionPassesEverything) {
  TagFilterController c;
  EXPECT_TRUE(c.passes({}));
  EXPECT_TRUE(c.passes({u"Jazz"_s}));
  c.toggle(u"rock"_s);
  c.toggle(u"live"_s);
  // Tags are compared by key, so case and outer spaces do not matter: "ROCK" matches rock and "
  // Live " matches live.
  EXPECT_TRUE(c.passes({u"ROCK"_s, u" Live "_s}));
  EXPECT_TRUE(c.passes({u"Ballad"_s, u"live"_s, u"rock"_s}));
  EXPECT_FALSE(c.passes({u"Rock"_s})) << "all selected tags, not any";
  EXPECT_FALSE(c.passes({})) << "an untagged song fails any selection";
}

TEST(TagFilterControllerTest, ToggleRemoveLastClear_OrderAndNotifications) {
  TagFilterController c;
  Notified notified(c);
  // Clearing or removing from an empty selection changes nothing and so must stay silent.
  c.clear();
  c.removeLast();
  EXPECT_EQ(notified.count, 0) << "nothing to clear notifies nobody";
  c.toggle(u"rock"_s);
  c.toggle(u"live"_s);
  c.toggle(u"jazz"_s);
  EXPECT_EQ(c.selected(), (QStringList{u"rock"_s, u"live"_s, u"jazz"_s}));
  c.toggle(u"live"_s);
  EXPECT_EQ(c.selected(), (QStringList{u"rock"_s, u"jazz"_s})) << "toggle removes";
  // A key picked again goes to the end, not back to its old place, which makes live the one that
  // removeLast() takes.
  c.toggle(u"live"_s);
  c.removeLast();
  EXPECT_EQ(c.selected(), (QStringList{u"rock"_s, u"jazz"_s})) << "the newest goes first";
  // Three toggles on, one off, one on again and one removeLast() make six. The clear() below drops
  // two keys but adds just one.
  EXPECT_EQ(notified.count, 6);
  c.clear();
  EXPECT_TRUE(c.selected().isEmpty());
  EXPECT_EQ(notified.count, 7);
}

TEST(TagFilterControllerTest, Update_SamePaletteObjectAndCounts_NotifiesAtMostOnceAfterTheFrame) {
  TagFilterController c;
  Notified notified(c);
  const std::shared_ptr<const BandTags> band = palette();
  const QHash<QString, int> counts{{u"rock"_s, 1}, {u"live"_s, 1}};
  c.update(band, counts);
  c.update(band, counts);
  EXPECT_EQ(notified.count, 0) << "not while the list lays out";
  drainEvents();
  EXPECT_EQ(notified.count, 1);
  // Compares pointers, so the controller holds the very palette object it was given, not a copy.
  EXPECT_EQ(c.band(), band);
  EXPECT_EQ(c.countOf(u"rock"_s), 1);

  c.update(band, counts);
  drainEvents();
  EXPECT_EQ(notified.count, 1) << "the very same palette and equal counts";
  // palette() builds a new object, and the next call goes back to band with another count for
  // rock. Both come before the events are drained, so the count rises from 1 to 2, not to 3.
  c.update(palette(), counts);
  c.update(band, {{u"rock"_s, 2}});
  drainEvents();
  EXPECT_EQ(notified.count, 2) << "two changes in one frame, one notification";
  EXPECT_EQ(c.countOf(u"rock"_s), 2);
}

TEST(TagFilterControllerTest, NamesAndColours_FromThePaletteElseTheKeyAndItsAutomaticColour) {
  TagFilterController c;
  // Names and colours are read with no drainEvents() in between: the data is in place at once, and
  // just the signal waits.
  c.update(palette(), {});
  EXPECT_EQ(c.nameOf(u"rock"_s), u"Rock"_s);
  EXPECT_EQ(c.colorOf(u"rock"_s), 1);
  EXPECT_EQ(c.colorOf(u"acoustic"_s), 5);
  // A key the palette does not know is its own name, so a tag that has vanished can still be
  // shown.
  EXPECT_EQ(c.nameOf(u"gone"_s), u"gone"_s);
  EXPECT_EQ(c.colorOf(u"jazz"_s), autoTagColor(u"jazz"_s));
}

class TagFilterViews : public TagWindow {
 protected:
  void SetUp() override {
    // Runs first because the members below are made as children of the window.
    TagWindow::SetUp();
    controller = new TagFilterController(window.get());
    search = new QLineEdit(window.get());
    search->setObjectName(u"search-input"_s);
    search->setGeometry(10, 10, 200, 44);
    searchFocus = new FocusNode(window.get());
    // Ties the focus node to the search field, which is how closing the menu can return the focus
    // there.
    searchFocus->bind(search);
  }

  TagFilterButton* addButton(QPoint at = {300, 10}) {
    auto* button = new TagFilterButton(controller, searchFocus, window.get());
    // No layout manages the button, so it gets its size from its own hint.
    button->setGeometry(QRect(at, button->sizeHint()));
    return button;
  }

  void select(const QStringList& keys) {
    // Keys are toggled one by one, so their order is the selection order and a key listed twice
    // would end up unselected.
    for (const QString& key : keys) controller->toggle(key);
  }

  TagFilterController* controller = nullptr;
  QLineEdit* search = nullptr;
  FocusNode* searchFocus = nullptr;
};

TEST_F(TagFilterViews, Button_SizeTooltipColourAndPressToggles) {
  TagFilterButton* button = addButton();
  show(420, 400);
  EXPECT_EQ(button->size(), QSize(30, 44));
  const std::optional<ShortcutTooltipSpec> tip = shortcutTooltipOf(button);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->message, u"Filter by tag"_s);
  EXPECT_EQ(tip->shortcut, u"Ctrl+Shift+G"_s);
  const ColorScheme& s = themeOf(window.get()).scheme;
  EXPECT_NE(button->glyph()->resolvedColor(), s.primary);
  controller->toggle(u"rock"_s);
  EXPECT_EQ(button->glyph()->resolvedColor(), s.primary) << "primary while tags are selected";

  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->menu());
  EXPECT_TRUE(controller->menuOpen());
  // The same press closes an open menu; button and controller are asked again after the events are
  // drained.
  button->click();
  drainEvents();
  EXPECT_FALSE(button->menu());
  EXPECT_FALSE(controller->menuOpen());
}

TEST_F(TagFilterViews, Menu_ClosesWithItsScreen_TheControllerHearsIt) {
  TagFilterButton* button = addButton();
  show(420, 400);
  button->openMenu();
  ASSERT_TRUE(controller->menuOpen());
  // A QPointer turns null when its object is deleted, so it can be tested safely after the button
  // and its menu are gone.
  const QPointer<TagFilterMenu> menu = button->menu();
  delete button;
  drainEvents();
  EXPECT_FALSE(menu) << "the menu went with the button";
  EXPECT_FALSE(controller->menuOpen());
  // With the button deleted, the controller has nothing to open a menu at, and the call must be
  // harmless.
  controller->openMenu();
  EXPECT_FALSE(window->findChild<TagFilterMenu*>()) << "no anchor, no menu";
}

TEST_F(TagFilterViews, Suffix_ExtraButtonOnlyWithSixtyPixels) {
  auto* extra = new QWidget;
  auto* suffix = new TagFilterSuffix(controller, searchFocus, extra, window.get());
  suffix->setGeometry(0, 100, 60, 44);
  show();
  EXPECT_TRUE(extra->isVisible());
  // Sixty pixels hold two parts of 30 side by side, the extra widget first and the button after
  // it.
  EXPECT_EQ(extra->geometry(), QRect(0, 0, 30, 44));
  EXPECT_EQ(suffix->button()->geometry(), QRect(30, 0, 30, 44));
  suffix->resize(59, 44);
  EXPECT_FALSE(extra->isVisible());
  // One pixel less hides the extra widget, and the button stays at the right end: 59 - 30 = 29.
  EXPECT_EQ(suffix->button()->geometry(), QRect(29, 0, 30, 44));
}

TEST_F(TagFilterViews, Menu_RowsInKeyOrderEndingAtTheButton_DimmedZeroCountStaysSelectable) {
  // Jazz is left out of the counts, which is the same as a count of 0 and dims its row.
  controller->update(palette(), {{u"rock"_s, 3}, {u"live"_s, 3}, {u"acoustic"_s, 1}});
  TagFilterButton* button = addButton({300, 10});
  show(420, 400);
  drainEvents();
  button->openMenu();
  TagFilterMenu* menu = button->menu();
  ASSERT_TRUE(menu);
  // The rows are sorted by key, not in the order of the songs or their tags.
  EXPECT_EQ(menu->keys(), (QStringList{u"acoustic"_s, u"jazz"_s, u"live"_s, u"rock"_s}));
  // Maps the menu into window coordinates, the ones the button's geometry already uses.
  const QRect menuRect(menu->mapTo(window.get(), QPoint(0, 0)), menu->size());
  EXPECT_EQ(menuRect.right(), button->geometry().right()) << "rows end at the button's right edge";
  // QRect::bottom() is y + height - 1, so 1 leads to the first pixel below the button and 2 is the
  // gap. With the button at y 10 and 44 high, that is 53 + 1 + 2 = 56.
  EXPECT_EQ(menuRect.top(), button->geometry().bottom() + 1 + 2);
  const std::vector<QWidget*> rows = menu->keyRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->size(), QSize(248, 34));
  EXPECT_EQ(rows[0]->objectName(), u"tag-menu-row-acoustic"_s);
  const TagMenuRowState jazz = TagFilterMenu::stateOf(rows[1]);
  EXPECT_EQ(jazz.label, u"Jazz"_s);
  EXPECT_EQ(jazz.count, 0);
  EXPECT_TRUE(jazz.dimmed);
  EXPECT_TRUE(jazz.enabled);
  EXPECT_FALSE(TagFilterMenu::stateOf(rows[0]).dimmed);
  EXPECT_FALSE(TagFilterMenu::stateOf(menu->clearRow()).enabled) << "nothing selected";

  drainEvents();
  EXPECT_TRUE(rows[0]->hasFocus()) << "the first row after the frame";
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(controller->selected(), QStringList{u"jazz"_s}) << "a dimmed row is selectable";
  ASSERT_EQ(button->menu(), menu) << "the menu stays open";
  // The rows are fetched again after the change, so the check does not rely on the earlier row
  // widgets still being in use.
  EXPECT_TRUE(TagFilterMenu::stateOf(menu->keyRows()[1]).checked);
  EXPECT_TRUE(TagFilterMenu::stateOf(menu->clearRow()).enabled);
  // Down moves the focus from acoustic to jazz, where Space toggles off what the click had
  // selected.
  QTest::keyClick(menu->keyRows()[0], Qt::Key_Down);
  EXPECT_TRUE(menu->keyRows()[1]->hasFocus());
  QTest::keyClick(menu->keyRows()[1], Qt::Key_Space);
  EXPECT_TRUE(controller->selected().isEmpty());
  controller->toggle(u"rock"_s);
  QTest::mouseClick(menu->clearRow(), Qt::LeftButton);
  EXPECT_TRUE(controller->selected().isEmpty()) << "clear keeps the menu open";
  EXPECT_EQ(button->menu(), menu);

  QTest::keyClick(menu->keyRows()[0], Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(button->menu());
  EXPECT_FALSE(controller->menuOpen());
  EXPECT_TRUE(search->hasFocus()) << "closing gives the focus back to the search field";
}

TEST_F(TagFilterViews, Menu_EmptyPalette_ClearRowTakesTheFirstRowFocus) {
  TagFilterButton* button = addButton();
  show(420, 400);
  // Opens through the controller instead of the button, and the menu still appears at the button.
  // No palette was ever set, so there are no key rows and the clear row is the one left to take
  // the focus.
  controller->openMenu();
  ASSERT_TRUE(button->menu());
  EXPECT_TRUE(button->menu()->keyRows().empty());
  EXPECT_EQ(controller->firstItemFocus()->wrapper(), button->menu()->clearRow());
}

TEST_F(TagFilterViews, SelectedKeyGoneFromThePalette_StaysAsAChipNamedByItsKeyNotInTheMenu) {
  controller->update(palette(), {});
  drainEvents();
  select({u"rock"_s, u"gone"_s});
  // A budget of 1000 leaves room for both names, so the chips show text instead of dots.
  auto* chips = new TagFilterChips(controller, 1000, window.get());
  TagFilterButton* button = addButton();
  show(420, 400);
  button->openMenu();
  EXPECT_FALSE(button->menu()->keys().contains(u"gone"_s));
  EXPECT_EQ(chips->chipCount(), 2);
  EXPECT_TRUE(chips->named());
  auto* chip = chips->findChild<QWidget*>(u"tag-chip-gone"_s);
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->findChild<QAbstractButton*>(u"tag-chip-remove"_s)->accessibleName(), u"Remove gone"_s);
  // The vanished key still counts in the filter: a song has to carry it as well as rock to pass.
  EXPECT_TRUE(controller->passes({u"Rock"_s, u"gone"_s})) << "still filters";
}

TEST_F(TagFilterViews, Chips_SixSelectedRoomForThree_DotsWithRemoveButtonsAndABadge) {
  exactWidths({});
  const QStringList keys{u"aaaaa"_s, u"bbbbb"_s, u"ccccc"_s, u"ddddd"_s, u"eeeee"_s, u"fffff"_s};
  QList<SongSummary> songs;
  // Each name is its key with a capital first letter, so "aaaaa" reads "Aaaaa" and the texts below
  // can tell names from keys.
  for (const QString& key : keys) songs.append(summaryTagged(key, {key.left(1).toUpper() + key.mid(1)}));
  controller->update(BandTags::of(songs), {});
  drainEvents();
  select(keys);
  // Each unnamed chip takes 32 of the row, and the badge is sized for the three keys that stay
  // hidden, so this is exactly enough for three of six.
  const qreal budget = 3 * 32 + TagFilterChips::overflowWidth(window.get(), 3);
  auto* chips = new TagFilterChips(controller, budget, window.get());
  chips->move(10, 100);
  show(420, 200);
  EXPECT_EQ(chips->chipCount(), 3);
  EXPECT_FALSE(chips->named());
  // The earliest picks keep their chips and the later ones go behind the badge, whose tooltip
  // lists them by name.
  EXPECT_EQ(chips->hiddenKeys(), (QStringList{u"ddddd"_s, u"eeeee"_s, u"fffff"_s}));
  EXPECT_DOUBLE_EQ(chips->rowWidth(), budget);
  ASSERT_TRUE(chips->badge());
  EXPECT_EQ(HoverTooltip::of(chips->badge())->lines().front().text, u"Ddddd, Eeeee, Fffff"_s);
  auto* first = chips->findChild<QWidget*>(u"tag-chip-aaaaa"_s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 30);
  auto* remove = first->findChild<QAbstractButton*>(u"tag-chip-remove"_s);
  EXPECT_EQ(HoverTooltip::of(remove)->lines().front().text, u"Remove Aaaaa"_s);

  chips->setBudget(budget - 1);
  EXPECT_EQ(chips->chipCount(), 2) << "one chip fewer";
  // One pixel short of the named width of 396 leaves 395, far more than the 6 * 32 = 192 that six
  // dots need, so no key is hidden.
  chips->setBudget(controller->namedChipsWidth(window.get()) - 1);
  EXPECT_FALSE(chips->named());
  EXPECT_EQ(chips->chipCount(), 6) << "six dots fit";
  chips->setBudget(controller->namedChipsWidth(window.get()));
  EXPECT_TRUE(chips->named()) << "names once the budget reaches the named width";
  // Each name takes 5 letters of 6 pixels plus 36 for the rest of its chip, 66 in all, and six of
  // them make 396.
  EXPECT_DOUBLE_EQ(controller->namedChipsWidth(window.get()), 6 * (5 * 6 + 36));

  // The button is looked up again because the budget has changed since the first lookup, and the
  // chips have gone from dots to names.
  auto* removeNow = chips->findChild<QWidget*>(u"tag-chip-aaaaa"_s)->findChild<QAbstractButton*>(u"tag-chip-remove"_s);
  QTest::mouseClick(removeNow, Qt::LeftButton);
  EXPECT_FALSE(controller->isSelected(u"aaaaa"_s)) << "the remove button toggles its key off";
  EXPECT_EQ(TagFilterChips::minimumWidth(window.get(), 0), 0);
  // For a single key the row can shrink to a dot or to a badge, whichever is narrower.
  EXPECT_DOUBLE_EQ(TagFilterChips::minimumWidth(window.get(), 1),
                   std::min<qreal>(32, TagFilterChips::overflowWidth(window.get(), 1)));
}

TEST_F(TagFilterViews, Dots_TheFirstFourSelectedKeys) {
  select({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
  auto* dots = new TagFilterDots(controller, window.get());
  dots->move(20, 20);
  show(120, 60);
  EXPECT_EQ(dots->keys(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
  EXPECT_EQ(dots->sizeHint(), QSize(40, 8));
  dots->resize(dots->sizeHint());
  controller->toggle(u"a"_s);
  // Dropping the first key moves the rest up, and the fifth, hidden until now, takes the free
  // place.
  EXPECT_EQ(dots->keys(), (QStringList{u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
}

TEST_F(TagFilterViews, Dispose_DeferredNotificationsMenuChangesAndOpenMenuDoNothing) {
  TagFilterButton* button = addButton();
  show(420, 400);
  Notified notified(*controller);
  controller->update(palette(), {{u"rock"_s, 1}});
  // Called while the notification from update() is still waiting, so draining the events would
  // deliver it if dispose() did not cancel it.
  controller->dispose();
  drainEvents();
  EXPECT_EQ(notified.count, 0);
  // A late report from the menu must not bring the open state back after dispose().
  controller->menuChanged(true);
  EXPECT_FALSE(controller->menuOpen());
  controller->openMenu();
  EXPECT_FALSE(button->menu());
  EXPECT_FALSE(controller->firstItemFocus());
}

TEST_F(TagFilterViews, Images_MenuWithADimmedRowChipsWithTheBadgeAndDots_LightAndDark) {
  for (const AppThemeChoice choice : {kTagDarkTheme, kTagLightTheme}) {
    build(choice);
    // build() sets up the window for this theme, so the controller and focus node are made again
    // as children of it, and the views below use these.
    controller = new TagFilterController(window.get());
    searchFocus = new FocusNode(window.get());
    controller->update(palette(), {{u"rock"_s, 3}, {u"live"_s, 3}, {u"acoustic"_s, 1}});
    drainEvents();
    select({u"rock"_s, u"acoustic"_s, u"live"_s, u"jazz"_s, u"gone"_s});
    // Five keys are selected and the room is for three dots, so the badge is sized for the other
    // two. The row below it has room for every name.
    auto* chips = new TagFilterChips(controller, 3 * 32 + TagFilterChips::overflowWidth(window.get(), 2), window.get());
    chips->move(10, 10);
    auto* named = new TagFilterChips(controller, 1000, window.get());
    named->move(10, 46);
    auto* dots = new TagFilterDots(controller, window.get());
    dots->setGeometry(10, 84, 40, 8);
    TagFilterButton* button = addButton({380, 100});
    show(420, 400);
    button->openMenu();
    drainEvents();
    const bool dark = choice == kTagDarkTheme;
    writeTestImage(grab(), u"ui/tags", dark ? u"tag_filter_dark" : u"tag_filter_light");
  }
}

}  // namespace
