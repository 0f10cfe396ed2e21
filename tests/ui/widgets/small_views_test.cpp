// The small shared views.
#include "support/run_task.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/widgets/brand_wordmark.h"
#include "ui/widgets/environment_chip.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/help_glyph.h"
#include "ui/widgets/keyline_mark.h"
#include "ui/widgets/menu_row_initial_focus.h"
#include "ui/widgets/section_card.h"
#include "ui/widgets/section_label.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/startup_card.h"
#include "ui/widgets/view_assets.h"
#include "widgets_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

class SmallViews : public ThemedWindow {};

TEST_F(SmallViews, FocusRingKeepsItsChildsSizeAndTakesItsRadius) {
  auto* child = new QLabel(u"Pill"_qs);
  auto* ring = new FocusRing(child, 4, 10, false, &window);
  window.show();
  // The layout has to settle first, or the size recorded as the reference could still change for
  // reasons other than the ring.
  drainEvents();
  const QSize before = child->size();
  ring->setFocused(true);
  pumpUntil([&] { return ring->focusProgress() == 1.0; });
  QApplication::processEvents();
  EXPECT_EQ(child->size(), before);
  EXPECT_EQ(ring->cornerRadius(), 10);
  // The last argument picks the radius: with 4 and 10 given, false yields 10 and true yields 4.
  EXPECT_EQ(FocusRing(new QLabel, 4, 10, true).cornerRadius(), 4);
  ring->setFocused(false);
  pumpUntil([&] { return ring->focusProgress() == 0.0; });
  EXPECT_EQ(child->size(), before);
}

TEST_F(SmallViews, CollapsibleSectionCardTogglesByKeysAndNamesItsAction) {
  std::vector<bool> toggles;
  SectionCardOptions options;
  options.title = u"Display"_qs;
  options.collapsed = true;
  // The callback receives the state being asked for, not the current one.
  options.onToggle = [&](bool collapsed) { toggles.push_back(collapsed); };
  auto* card = new SectionCard(options, new QLabel(u"body"_qs), &window);
  window.show();
  EXPECT_TRUE(card->isCollapsible());
  EXPECT_TRUE(card->expandIcon());
  EXPECT_EQ(card->header()->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(card->headerTooltip(), u"Expand Display"_qs);
  ShortcutTooltip* tooltip = ShortcutTooltip::of(card->header());
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(tooltip->data().shortcut, u"Enter / Space"_qs);
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(card->header(), Qt::Key(key));
  // The card does not collapse or expand itself. It stays collapsed until setCollapsed() is
  // called, so each of the three keys asks for false again rather than alternating.
  EXPECT_EQ(toggles, (std::vector<bool>{false, false, false}));
  card->setCollapsed(false);
  EXPECT_EQ(card->headerTooltip(), u"Collapse Display"_qs);

  // A widget only gets keyboard focus in an active window, so the window is activated before the
  // header is focused.
  QApplication::setActiveWindow(&window);
  card->header()->clearFocus();
  EXPECT_FALSE(card->showsKeyboardOutline());
  // The Tab reason marks this as focus reached by keyboard, which is the case the outline is for.
  card->header()->setFocus(Qt::TabFocusReason);
  pumpUntil([&] { return card->header()->hasFocus(); });
  EXPECT_TRUE(card->showsKeyboardOutline());
  const QRectF header(card->header()->geometry());
  // The outline reaches 4 px past the header on the left, top and right but only 2 px below. A
  // 100x20 header at (16,16) would give a 108x26 outline at (12,12).
  EXPECT_EQ(card->keyboardOutlineRect(), header.adjusted(-4, -4, 4, 2));

  options.onToggle = {};  // a collapsed flag alone is not collapsible
  SectionCard fixed(options, new QLabel, &window);
  EXPECT_FALSE(fixed.isCollapsible());
  EXPECT_FALSE(fixed.expandIcon());
  EXPECT_EQ(fixed.header()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(fixed.layout()->contentsMargins(), QMargins(16, 16, 16, 16));
}

TEST_F(SmallViews, AHighlightedCardRunsItsTap) {
  int taps = 0;
  SectionCardOptions options;
  options.title = u"Band"_qs;
  options.highlighted = true;
  options.onTap = [&] { ++taps; };
  auto* card = new SectionCard(options, new QLabel(u"body"_qs), &window);
  window.show();
  // The click lands 3 px in from the bottom right corner, on the card's own edge rather than on
  // its header.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 3, card->height() - 3));
  EXPECT_EQ(taps, 1);
  // A card built highlighted starts at full progress; no fade-in has to be waited for.
  EXPECT_EQ(card->highlightProgress(), 1.0);

  // Leaving the highlight fades the border over 200 ms and stops the taps.
  QElapsedTimer clock;
  // Started before the highlight is taken away, so the measured time covers the whole fade.
  clock.start();
  card->setHighlighted(false);
  // Taps have to stop at once, although the border is still fading: the count stays at 1 while the
  // progress is above 0.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 3, card->height() - 3));
  EXPECT_EQ(taps, 1);
  EXPECT_GT(card->highlightProgress(), 0.0);
  qv::test::pumpUntil([&] { return card->highlightProgress() == 0.0; });
  // The 10 ms below the nominal 200 leave room for coarse timers.
  EXPECT_GE(clock.elapsed(), 190);
}

TEST_F(SmallViews, SectionLabelIsUpperCasedAt12WithSpacing) {
  SectionLabel label(u"Chord display"_qs);
  EXPECT_EQ(label.text(), u"CHORD DISPLAY"_qs);
  EXPECT_EQ(label.captionFont().pixelSize(), 12);
  // The tolerance is needed because QFont stores spacing in fixed-point steps, which cannot hold
  // 1.2 exactly.
  EXPECT_NEAR(label.captionFont().letterSpacing(), 1.2, 0.02);
}

TEST_F(SmallViews, HelpGlyphShowsItsTooltipOnPressOrRunsItsCallback) {
  // An empty callback makes this the glyph that explains itself: pressing it shows the bubble, and
  // it takes no focus. The one with a callback can be focused, and a click runs the callback
  // without leaving a bubble.
  auto* glyph = new HelpGlyph(u"Shown on the stage"_qs, {}, 18, &window);
  int taps = 0;
  auto* tappable = new HelpGlyph(
      u"Open help"_qs, [&] { ++taps; }, 18, &window);
  tappable->move(40, 0);
  window.show();
  // The widget is larger than the 18 passed in, so layouts around a glyph have to allow for 24.
  EXPECT_EQ(glyph->size(), QSize(24, 24));
  EXPECT_EQ(glyph->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(tappable->focusPolicy(), Qt::NoFocus);
  QTest::mousePress(glyph, Qt::LeftButton);
  ASSERT_TRUE(glyph->tooltip().shownBubble());
  EXPECT_EQ(glyph->tooltip().shownBubble()->text(), u"Shown on the stage"_qs);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(glyph, &leave);
  EXPECT_FALSE(glyph->tooltip().shownBubble());
  QTest::mouseClick(tappable, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(tappable->tooltip().shownBubble());
}

TEST_F(SmallViews, WordmarkFollowsTheWindowWidthUpTo320AndTheThemesBrightness) {
  auto* mark = new BrandWordmark(kWordmarkMaxWidth, &window);
  // At a window width of 400 the mark takes 280; at 1000 it stops at the maximum of 320 it was
  // built with.
  for (auto [windowWidth, width] : {std::pair{400, 280}, std::pair{1000, 320}}) {
    window.resize(windowWidth, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(mark->width(), width) << windowWidth;
  }
  EXPECT_EQ(mark->asset(), kWordmarkDarkAsset);
  EXPECT_EQ(mark->accessibleName(), u"Quorvella"_qs);
  // The theme is replaced in the scope the window already has, so the existing mark has to pick
  // the other asset by itself.
  scopeOf<ThemeScope>(&window)->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  EXPECT_EQ(mark->asset(), kWordmarkLightAsset);

  // Out from under every theme, as when its dialog closes: the light mark
  // stays and nothing reads the fallback.
  testing::internal::CaptureStderr();
  // Without a parent the window no longer deletes the mark, hence the explicit delete at the end.
  mark->setParent(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mark->asset(), kWordmarkLightAsset);
  delete mark;
}

TEST_F(SmallViews, EnvironmentChips) {
  EnvironmentChip prod(Env::Prod), stg(Env::Stg), dev(Env::Dev);
  // Both the hint and the maximum are zero, so a production chip takes no room even in a layout
  // that stretches its children.
  EXPECT_EQ(prod.sizeHint(), QSize(0, 0));
  EXPECT_EQ(prod.maximumSize(), QSize(0, 0));
  EXPECT_EQ(stg.text(), u"STG"_qs);
  // The value is packed as alpha, red, green, blue; the leading FF means fully opaque.
  EXPECT_EQ(stg.color().rgba(), 0xFFFF9800);
  EXPECT_EQ(dev.text(), u"DEV"_qs);
  EXPECT_EQ(dev.color().rgba(), 0xFF4CAF50);
  EXPECT_EQ(dev.chipFont().pixelSize(), 9);
  EXPECT_EQ(dev.chipFont().weight(), QFont::Bold);
  EXPECT_NEAR(dev.chipFont().letterSpacing(), 0.8, 0.02);
  EXPECT_GT(dev.sizeHint().width(), 10);
}

TEST_F(SmallViews, StartupCardIsAtMost560AndCentred) {
  auto* page = new StartupCard(&window);
  page->column()->addWidget(new QLabel(u"Startup failed"_qs));
  // The page is wider than the card's limit of 560, which leaves 440 px to share: 220 on each
  // side.
  page->resize(1000, 600);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(page->card()->width(), 560);
  EXPECT_EQ(page->card()->x(), (1000 - 560) / 2);
  EXPECT_EQ(page->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
  EXPECT_EQ(page->column()->contentsMargins(), QMargins(14, 14, 14, 14));
}

TEST_F(SmallViews, MenuRowFocusesItsItemAfterTheFirstFrameOnlyWhileThere) {
  auto* item = new QPushButton(&window);
  item->setLayout(new QVBoxLayout);
  // Adding the row to the layout makes the button its parent, and that button is the one that
  // should receive focus; no target is passed.
  item->layout()->addWidget(new MenuRowInitialFocus(new QLabel(u"Open"_qs)));
  window.show();
  window.activateWindow();
  pumpUntil([&] { return item->hasFocus(); });

  auto* other = new QPushButton(&window);
  auto* row = new MenuRowInitialFocus(new QLabel(u"Gone"_qs), other);
  // The row dies before the event loop runs, so its pending focus request has to die with it.
  // Draining the events afterwards gives a leftover request the chance to show itself.
  delete row;
  drainEvents();
  EXPECT_FALSE(other->hasFocus());
}

TEST_F(SmallViews, KeylineMarkPaintsIntoItsCentredBox) {
  QSizeF painted;
  KeylineMark mark(40, 0.75, 1.125, [&](QPainter& p, const QSizeF& box) {
    painted = box;
    // The fill starts at the origin, so the painter handed to the callback is already moved to the
    // box's corner.
    p.fillRect(QRectF(QPointF(), box), Qt::black);
  });
  EXPECT_EQ(mark.size(), QSize(40, 40));
  // The height is 40 * 0.75 = 30 and the width 30 * 1.125 = 33.75. Centring leaves (40 - 33.75) /
  // 2 = 3.125 at the left and (40 - 30) / 2 = 5 at the top.
  EXPECT_EQ(mark.drawingBox(), QRectF(3.125, 5, 33.75, 30));
  QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  mark.render(&image);
  EXPECT_EQ(painted, QSizeF(33.75, 30));
  EXPECT_EQ(qGray(image.pixel(20, 20)), 0);
  EXPECT_EQ(qGray(image.pixel(20, 3)), 255);  // above the box
  EXPECT_EQ(qGray(image.pixel(1, 20)), 255);  // left of it
}
