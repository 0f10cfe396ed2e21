// The action buttons of dialogs, their tooltips and the bullet list.
#include "ui/keyboard/dialog_actions.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/keyboard/bullet_list.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Builds dialog buttons from specs and compares their labels, order, properties and attached
// tooltips; the last tests cover tooltip storage and the bullet list's layout. The fixture
// supplies a spec with a cancel and a confirm action, which a test changes before handing it to
// dialogActions(), and a parent widget for the results. The shortcut-hints switch is shared state,
// so a test that turns hints off has to turn them on again before it ends.
class Actions : public ::testing::Test {
 protected:
  static QPushButton* button(QWidget* w) { return qobject_cast<QPushButton*>(w); }

  // Keeps the order of the views. A widget that is no push button fails the cast in button() and
  // is listed as <bar>, so one comparison checks both the order and the kind of the results.
  static QStringList texts(const std::vector<QWidget*>& views) {
    QStringList out;
    for (QWidget* v : views) out << (button(v) ? button(v)->text() : u"<bar>"_s);
    return out;
  }

  // The callbacks do nothing but are set on purpose: a button without a callback comes out
  // disabled.
  static DialogActionsSpec spec() {
    DialogActionsSpec s;
    s.cancel = {u"Cancel"_s, [] {}, u"Esc"_s, {}};
    s.confirm.label = u"Delete"_s;
    s.confirm.onConfirm = [] {};
    return s;
  }

  static DialogSecondaryAction secondary(QString label, bool destructive = false) {
    return {std::move(label), QIcon(), [] {}, {}, u"Alt+R"_s, destructive};
  }

  QWidget parent;
};

}  // namespace

TEST(DialogConfirmKey, OrderTextFormsAndLabels) {
  const QStringList names{u"DialogConfirmKey.enter"_s, u"DialogConfirmKey.ctrlEnter"_s, u"DialogConfirmKey.consentY"_s};
  const QStringList labels{u"Enter"_s, u"Ctrl+Enter"_s, u"Y"_s};
  for (size_t i = 0; i < kDialogConfirmKeys.size(); ++i) {
    // Ties each enum value to its place in the array, so that names and labels can be looked up by
    // the same index.
    EXPECT_EQ(static_cast<size_t>(kDialogConfirmKeys[i]), i);
    EXPECT_EQ(toString(kDialogConfirmKeys[i]), names[qsizetype(i)]);
    EXPECT_EQ(label(kDialogConfirmKeys[i]), labels[qsizetype(i)]);
  }
}

TEST_F(Actions, CancelSecondaryConfirmInOrder) {
  DialogActionsSpec s = spec();
  EXPECT_EQ(texts(dialogActions(s, &parent)), (QStringList{u"Cancel"_s, u"Delete"_s}));
  s.trailing = secondary(u"Rename"_s);
  EXPECT_EQ(texts(dialogActions(s, &parent)), (QStringList{u"Cancel"_s, u"Rename"_s, u"Delete"_s}));
  s.showCancel = false;
  // Without cancel the others close up and keep their order, so the secondary action is now at
  // index 0.
  EXPECT_EQ(texts(dialogActions(s, &parent)), (QStringList{u"Rename"_s, u"Delete"_s}));
}

TEST_F(Actions, ALeadingActionGivesItDestructiveAndABarAtTheEnd) {
  DialogActionsSpec s = spec();
  s.leading = secondary(u"Reset"_s);
  s.trailing = secondary(u"Rename"_s);
  const auto views = dialogActions(s, &parent);
  // A leading action changes the shape of the result: two views, the leading button and a bar
  // holding all the others, instead of a flat list of buttons.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(button(views[0])->text(), u"Reset"_s);
  // The spec left destructive at false, so the flag comes from the leading position alone.
  EXPECT_TRUE(button(views[0])->property("destructive").toBool());
  auto* bar = views[1]->layout();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->alignment().testFlag(Qt::AlignRight));
  QStringList inBar;
  for (int i = 0; i < bar->count(); ++i) inBar << button(bar->itemAt(i)->widget())->text();
  EXPECT_EQ(inBar, (QStringList{u"Cancel"_s, u"Rename"_s, u"Delete"_s}));
  // Index 1 is Rename as long as the bar's buttons become its children in row order. It was made
  // like Reset, but in the trailing place it keeps its false flag.
  EXPECT_FALSE(button(views[1]->findChildren<QPushButton*>()[1])->property("destructive").toBool());
}

TEST_F(Actions, ConfirmLabelCarriesItsKeyAndFollowsTheSwitch) {
  struct Case {
    DialogConfirmKey key;
    QString label, shown;
  };
  const Case cases[] = {{DialogConfirmKey::enter, u"Delete"_s, u"Delete (Enter)"_s},
                        {DialogConfirmKey::ctrlEnter, u"Save"_s, u"Save (Ctrl+Enter)"_s},
                        {DialogConfirmKey::consentY, u"Erase"_s, u"Erase (Y)"_s}};
  for (const auto& c : cases) {
    // No onConfirm is given; the label and its key hint do not depend on the button being enabled.
    QPushButton* hinted = dialogConfirmAction({.key = c.key, .label = c.label, .showKeyHint = true}, &parent);
    QPushButton* plain = dialogConfirmAction({.key = c.key, .label = c.label}, &parent);
    EXPECT_EQ(hinted->text(), c.shown);
    EXPECT_EQ(plain->text(), c.label);
    // Flips the switch while the buttons exist: the hinted one has to change its text in place,
    // without being built again, and the plain one must not gain a hint when the switch goes back.
    shortcutHintsOff().setValue(true);
    EXPECT_EQ(hinted->text(), c.label);
    shortcutHintsOff().setValue(false);
    EXPECT_EQ(hinted->text(), c.shown);
    EXPECT_EQ(plain->text(), c.label);
  }
}

TEST_F(Actions, ConfirmContentTooltipAndCallback) {
  QPixmap pixmap(4, 4);
  pixmap.fill(Qt::red);
  QPushButton* withIcon =
      dialogConfirmAction({.icon = QIcon(pixmap), .key = DialogConfirmKey::ctrlEnter, .label = u"Save"_s}, &parent);
  EXPECT_FALSE(withIcon->icon().isNull());
  EXPECT_EQ(withIcon->iconSize(), QSize(18, 18));
  EXPECT_FALSE(withIcon->isEnabled());  // no callback
  // With no tooltip given, the label serves as its text. The key is listed even though showKeyHint
  // was left off, since that flag governs only the label.
  EXPECT_EQ(shortcutTooltipOf(withIcon), (ShortcutTooltipSpec{u"Save"_s, u"Ctrl+Enter"_s, true}));

  auto* child = new QLabel(u"custom"_s);
  int presses = 0;
  QPushButton* withChild = dialogConfirmAction({.child = child,
                                                .icon = QIcon(pixmap),
                                                .label = u"Go"_s,
                                                .tooltip = u"Start it"_s,
                                                .onConfirm = [&] { ++presses; }},
                                               &parent);
  // A child takes the place of both label and icon, although both were passed in; the label would
  // otherwise be drawn underneath it.
  EXPECT_TRUE(withChild->text().isEmpty());
  EXPECT_TRUE(withChild->icon().isNull());
  EXPECT_EQ(child->parentWidget(), withChild);
  // The button is as large as its child asks, not as its empty label.
  child->setMinimumSize(220, 44);
  // expandedTo() takes the larger value on each axis, so the two sides are equal only if the hint
  // is at least 220 wide and at least 44 high.
  EXPECT_EQ(withChild->minimumSizeHint().expandedTo(QSize(220, 44)), withChild->minimumSizeHint());
  EXPECT_EQ(withChild->sizeHint().expandedTo(QSize(220, 44)), withChild->sizeHint());
  // An explicit tooltip wins over the label, and with no key named the confirm button falls back
  // to Enter.
  EXPECT_EQ(shortcutTooltipOf(withChild), (ShortcutTooltipSpec{u"Start it"_s, u"Enter"_s, true}));
  withChild->click();
  EXPECT_EQ(presses, 1);
}

TEST_F(Actions, CancelAndSecondaryButtons) {
  QPushButton* disabled = dialogCancelAction({u"Close"_s, {}, u"Esc"_s, {}}, &parent);
  // An empty callback disables the button, yet it still carries its tooltip.
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_TRUE(disabled->isFlat());
  EXPECT_EQ(shortcutTooltipOf(disabled), (ShortcutTooltipSpec{u"Close"_s, u"Esc"_s, true}));

  DialogActionsSpec s = spec();
  s.showCancel = false;
  s.trailing = secondary(u"Remove"_s, true);
  s.trailing->tooltip = u"Remove the link"_s;
  // Index 0 is the secondary button only because cancel was switched off above.
  QPushButton* second = button(dialogActions(s, &parent)[0]);
  EXPECT_TRUE(second->property("destructive").toBool());
  EXPECT_EQ(second->iconSize(), QSize(18, 18));
  EXPECT_EQ(shortcutTooltipOf(second), (ShortcutTooltipSpec{u"Remove the link"_s, u"Alt+R"_s, true}));
}

TEST_F(Actions, AThrowingCallbackIsLoggedNotRaised) {
  QPushButton* b = dialogCancelAction({u"Cancel"_s, [] { throw std::runtime_error("gone"); }, u"Esc"_s, {}}, &parent);
  ::testing::internal::CaptureStderr();
  // Stderr capture has to be running before the click. The exception must be caught inside the
  // button's handler, because one that escaped would unwind through Qt's signal delivery; only its
  // message may reach the log.
  b->click();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("gone"), std::string::npos);
}

TEST(ShortcutTooltip, AttachReplaceAndReadBack) {
  QWidget w;
  EXPECT_EQ(shortcutTooltipOf(&w), std::nullopt);
  setShortcutTooltip(&w, {u"Menu"_s, u"F2 or `"_s, false});
  // The second call replaces the first tooltip on the widget, so reading back finds a single,
  // current one.
  setShortcutTooltip(&w, {u"Menu"_s, u"F2"_s, true});
  EXPECT_EQ(shortcutTooltipOf(&w), (ShortcutTooltipSpec{u"Menu"_s, u"F2"_s, true}));
  // A plain child object is not taken for an attachment.
  QWidget other;
  new QObject(&other);
  EXPECT_EQ(shortcutTooltipOf(&other), std::nullopt);
}

TEST(BulletListView, PrefixesEachItemAtTheTopWithSpaceBelow) {
  BulletList list({new QLabel(u"One"_s), new QLabel(u"Two"_s)});
  auto* column = qobject_cast<QVBoxLayout*>(list.layout());
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->count(), 2);
  for (int i = 0; i < column->count(); ++i) {
    auto* row = column->itemAt(i)->layout();
    ASSERT_NE(row, nullptr);
    // Checked for the last row too, so the list ends with the same 6 pixels of space.
    EXPECT_EQ(row->contentsMargins().bottom(), 6);
    auto* bullet = qobject_cast<QLabel*>(row->itemAt(0)->widget());
    ASSERT_NE(bullet, nullptr);
    // The two blanks after the bullet are part of its text and make the gap to the item.
    EXPECT_EQ(bullet->text(), u"\u2022  "_s);
    // Both cells are aligned to the top so that the bullet stays beside the first line when an
    // item wraps over several lines.
    EXPECT_EQ(row->itemAt(0)->alignment(), Qt::AlignTop);
    EXPECT_EQ(row->itemAt(1)->alignment(), Qt::AlignTop);
    EXPECT_EQ(qobject_cast<QLabel*>(row->itemAt(1)->widget())->text(), i == 0 ? u"One"_s : u"Two"_s);
  }
}
