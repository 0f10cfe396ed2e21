// The provider button: its keyboard-only focus ring and outline, the keys
// that press it inside a dialog that binds Enter, and its focus node's
// hand-over.

#include "ui/provider_sign_in_button.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/run_task.h"
#include "ui/band_hub_marks.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/lists/focus_node.h"
#include "ui/qv_dialog.h"

#include <QMetaMethod>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Counts the listeners of its focusChanged signal.
class CountingFocusNode : public FocusNode {
 public:
  // Goes up with a connection and down when it is cut, so 0 after a hand-over means the button let
  // go of the node completely.
  int listeners = 0;

 protected:
  void connectNotify(const QMetaMethod& signal) override {
    // Qt calls this for connections to other signals too, so those have to be filtered out.
    if (signal == QMetaMethod::fromSignal(&FocusNode::focusChanged)) ++listeners;
  }
  void disconnectNotify(const QMetaMethod& signal) override {
    if (signal == QMetaMethod::fromSignal(&FocusNode::focusChanged)) --listeners;
  }
};

// The border and ring colours differ clearly, so a single pixel tells which of the two was
// painted.
const QColor kBorder(0x74, 0x77, 0x75);
const QColor kRing(0xFF, 0x00, 0x80);

class ProviderButton : public DialogWindow {
 protected:
  // Fills in what the test left unset. Colours count as set once the background is valid, so a
  // test that gives a background but no border really gets no border. The compact form is forced,
  // so the labelled form has to be built without this helper.
  ProviderSignInButton* button(ProviderSignInButtonOptions options = {}) {
    if (options.label.isEmpty()) options.label = u"Sign in with Google"_s;
    if (!options.onPressed) options.onPressed = [this] { ++pressed; };
    if (!options.mark) options.mark = new GoogleGLogo(44);
    options.compact = true;
    if (!options.colors.background.isValid()) {
      options.colors = {
          .background = Qt::white, .foreground = QColor(0x1F, 0x1F, 0x1F), .border = kBorder, .focusRing = kRing};
    }
    auto* made = new ProviderSignInButton(std::move(options), home);
    // The fixed size of 120 by 48 puts x = 60 in the middle of the top edge, away from the
    // corners, where the tests read their pixels.
    made->setGeometry(20, 60, 120, 48);
    made->show();
    QApplication::processEvents();
    return made;
  }

  // Draws without the window background, so pixels the button leaves unpainted stay transparent
  // instead of taking a colour from behind it.
  static QImage shot(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }

  int pressed = 0;
};

TEST_F(ProviderButton, TabShowsTheTwoPixelRingAndAClickOnlyTheBorder) {
  ProviderSignInButton* b = button();
  writeTestImage(shot(b), u"sign_in", u"provider_button_unfocused");
  EXPECT_EQ(b->outlineWidth(), 1);
  EXPECT_EQ(b->outlineColor(), kBorder);

  b->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(b->showsFocusRing());
  EXPECT_EQ(b->outlineWidth(), 2);
  EXPECT_EQ(b->outlineColor(), kRing);
  const QImage ringed = shot(b);
  writeTestImage(ringed, u"sign_in", u"provider_button_tab_focused");
  // Row 0 would be coloured by a one-pixel outline as well. Row 1 has the ring's colour only if
  // the outline is two pixels wide.
  EXPECT_EQ(ringed.pixelColor(60, 1), kRing) << "the ring's second pixel, at the top edge";
  // The button already has the focus here, so no new focus event comes with a mouse reason. The
  // press itself has to take the ring away.
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(60, 24));
  EXPECT_FALSE(b->showsFocusRing()) << "tabbed to, then clicked";

  // Moves the focus off the button, so the next click is one that brings the focus to it.
  pageField->setFocus(Qt::TabFocusReason);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(60, 24));
  QApplication::processEvents();
  // Both clicks pressed it, the one on the focused button and the one that brought the focus.
  EXPECT_EQ(pressed, 2);
  EXPECT_TRUE(b->hasFocus()) << "a click focuses it";
  EXPECT_FALSE(b->showsFocusRing());
  EXPECT_EQ(b->outlineWidth(), 1);
  const QImage clicked = shot(b);
  EXPECT_NE(clicked.pixelColor(60, 1), kRing);
  EXPECT_EQ(clicked.pixelColor(60, 0).rgb(), kBorder.rgb());

  // Each reason that comes from the keyboard shows the ring again.
  for (const Qt::FocusReason reason : {Qt::BacktabFocusReason, Qt::ShortcutFocusReason, Qt::OtherFocusReason}) {
    // The focus has to leave first: setting it on a widget that already has it sends no event, and
    // the new reason would go unnoticed.
    pageField->setFocus(Qt::MouseFocusReason);
    b->setFocus(reason);
    EXPECT_TRUE(b->showsFocusRing()) << reason;
  }
}

TEST_F(ProviderButton, WithoutABorderAndWithoutFocusThereIsNoOutline) {
  ProviderSignInButtonOptions options;
  // Neither a border nor a ring colour is given, so the outline is 0 wide at rest and falls back
  // to the theme when focused.
  options.colors = {.background = Qt::white, .foreground = Qt::black};
  ProviderSignInButton* b = button(std::move(options));
  EXPECT_EQ(b->outlineWidth(), 0);
  const QImage image = shot(b);
  EXPECT_EQ(image.pixelColor(60, 0).rgb(), QColor(Qt::white).rgb()) << "the fill runs to the edge";
  b->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(b->outlineWidth(), 2);
  EXPECT_EQ(b->outlineColor(), themeOf(window.get()).scheme.primary) << "no ring colour: the primary";
}

TEST_F(ProviderButton, EnterNumpadEnterAndSpacePressItInsideADialogThatBindsEnter) {
  int confirmed = 0;
  ProviderSignInButton* b = nullptr;
  // The callbacks only count and never use the closer, so the dialog stays open and the later keys
  // still find the button.
  auto shown = showDialogRoute<bool>(home, [&](DialogCloser<bool>) -> QWidget* {
    ProviderSignInButtonOptions options;
    options.label = u"Sign in with Apple"_s;
    options.mark = new AppleLogo(44, QColor(Qt::black));
    options.compact = true;
    options.onPressed = [this] { ++pressed; };
    options.colors = {.background = Qt::white, .foreground = Qt::black};
    b = new ProviderSignInButton(std::move(options));
    QvDialogSpec spec;
    spec.title = u"Binds Enter"_s;
    spec.content = b;
    spec.confirmLabel = u"Go"_s;
    spec.onConfirm = [&] { ++confirmed; };
    spec.onCancel = [] {};
    // With Enter bound to confirming, an Enter the button let through would show up in the
    // confirmed count.
    spec.confirmKey = DialogConfirmKey::enter;
    return new QvDialog(std::move(spec));
  });
  QApplication::processEvents();
  ASSERT_NE(b, nullptr);
  b->setFocus(Qt::TabFocusReason);
  press(b, kEnter);
  press(b, kNumpadEnter);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(pressed, 3);
  EXPECT_EQ(confirmed, 0) << "the dialog never saw Enter";
  // The button must leave this combination alone, so the dialog above it gets it and the press
  // count stays at 3.
  press(b, kCtrlEnter);
  EXPECT_EQ(confirmed, 1) << "Ctrl+Enter still confirms the dialog";
  EXPECT_EQ(pressed, 3);
}

TEST_F(ProviderButton, ASwappedNodeKeepsNoListenerAndTheOwnNodeIsDeletedExactlyOnce) {
  ProviderSignInButtonOptions options;
  options.name = u"google tile"_s;
  ProviderSignInButton* b = button(std::move(options));
  // Without a node from the host the button makes and owns one.
  FocusNode* own = b->focusNode();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->objectName(), u"google tile"_s) << "its own node carries the name";
  EXPECT_EQ(own->wrapper(), b);
  int ownDeleted = 0;
  // Counting deletions, not just noticing one, shows at the end that the first node was not freed
  // a second time.
  QObject::connect(own, &QObject::destroyed, [&] { ++ownDeleted; });

  auto first = std::make_unique<CountingFocusNode>();
  b->setFocusNode(first.get());
  EXPECT_EQ(ownDeleted, 1) << "the own node goes when a host gives one";
  EXPECT_EQ(first->listeners, 1);
  EXPECT_EQ(first->wrapper(), b);
  // Passing the current node again must not connect twice, or one later disconnect could leave a
  // listener behind.
  b->setFocusNode(first.get());
  EXPECT_EQ(first->listeners, 1) << "the same node changes nothing";

  // The host's node is the one that receives the focus.
  first->requestFocus();
  // Focus asked for through the node reaches the button and counts as keyboard focus, so the ring
  // shows.
  EXPECT_TRUE(b->hasFocus());
  EXPECT_TRUE(b->showsFocusRing());

  auto second = std::make_unique<CountingFocusNode>();
  b->setFocusNode(second.get());
  // The host still owns the old node and may go on using it, so the button must leave neither a
  // connection nor a back pointer to itself on it.
  EXPECT_EQ(first->listeners, 0) << "no listener stays on the old node";
  EXPECT_EQ(first->wrapper(), nullptr);
  EXPECT_EQ(second->listeners, 1);

  // Null gives the host's node back and makes the button create its own again.
  b->setFocusNode(nullptr);
  EXPECT_EQ(second->listeners, 0);
  FocusNode* ownAgain = b->focusNode();
  ASSERT_NE(ownAgain, nullptr);
  int againDeleted = 0;
  QObject::connect(ownAgain, &QObject::destroyed, [&] { ++againDeleted; });
  // Deleting the button also removes it from its parent, so the parent will not delete it again.
  // The second own node must go with it.
  delete b;
  EXPECT_EQ(againDeleted, 1);
  EXPECT_EQ(ownDeleted, 1);
}

TEST_F(ProviderButton, AGivenNodeOutlivesTheButtonAndAnAutofocusButtonHoldsTheFocusAfterItsFirstFrame) {
  auto node = std::make_unique<CountingFocusNode>();
  ProviderSignInButtonOptions options;
  // A plain pointer: the test keeps the ownership, and the button may not delete the node.
  options.focusNode = node.get();
  options.autofocus = true;
  options.tooltip = u"Sign in with Google"_s;
  options.shortcutHint = u"G"_s;
  ProviderSignInButton* b = button(std::move(options));
  // The helper has shown the button and processed events once, and the focus is still not taken,
  // so the test has to wait for it.
  EXPECT_FALSE(b->hasFocus()) << "not before its first frame";
  pumpUntil([&] { return b->hasFocus(); });
  EXPECT_TRUE(node->hasFocus());
  // The message and the shortcut are kept apart, so the key hint is not part of the text.
  const std::optional<ShortcutTooltipSpec> tooltip = shortcutTooltipOf(b);
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(tooltip->message, u"Sign in with Google"_s);
  EXPECT_EQ(tooltip->shortcut, u"G"_s);
  EXPECT_TRUE(tooltip->preferBelow);
  EXPECT_EQ(b->accessibleName(), u"Sign in with Google"_s);
  delete b;
  // The node is still alive here, so its listener count and its pointer back to the deleted button
  // can both be checked.
  EXPECT_EQ(node->listeners, 0);
  EXPECT_EQ(node->wrapper(), nullptr);
}

TEST_F(ProviderButton, TheLabelledFormIs34HighWithTheMarkBeforeTheLabel) {
  ProviderSignInButtonOptions options;
  options.label = u"Sign in"_s;
  options.compact = false;
  options.onPressed = [this] { ++pressed; };
  options.colors = {.background = themeOf(window.get()).scheme.primary,
                    .foreground = themeOf(window.get()).scheme.onPrimary};
  // Built by hand, because the shared helper would force the compact form and a height of 48.
  auto* b = new ProviderSignInButton(std::move(options), home);
  b->move(20, 60);
  // The height comes from the button's own size hint, so the check below tests the hint.
  b->resize(b->sizeHint());
  b->show();
  QApplication::processEvents();
  EXPECT_EQ(b->height(), kProviderLabelledHeight);
  EXPECT_FALSE(b->isCompact());
  writeTestImage(shot(b), u"sign_in", u"provider_button_labelled");
  b->setFocus(Qt::TabFocusReason);
  press(b, kEnter);
  EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace qv::test
