// The overlay's geometry as pure tables, its captions, buttons and footer,
// and its look at the pixels of a render.
#include "onboarding_test_support.h"

#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/onboarding/coach_mark_overlay.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/theme/theme_test_support.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QPushButton>

namespace qv::test {
namespace {

// Chains the functions as they depend on each other: the target gives the spotlight, and the
// spotlight places the card. In the first case the card would also fit above, so below is
// preferred.
TEST(CoachMarkPlacement, PlacesTheCardBesideTheSpotlight) {
  struct Case {
    const char* name;
    QSizeF window;
    QSizeF card;
    QRectF target;
    QRectF spotlight;
    QPointF cardAt;
    std::optional<CoachMarkPlacement> placement;
  };
  // In the first case the target grown by 6 spans 394 to 506 and 194 to 246; the card starts 10
  // lower at 256, centred at 450 - 230 = 220. Near the bottom it would end at 686 + 10 + 120 =
  // 816, past 700, so it goes above at 634 - 10 - 120 = 504. In the last case it would end at 436
  // in a window 400 high, so its top is held at 400 - 120 - 16 = 264 and it has no placement.
  const std::vector<Case> cases{
      {"middle: below",
       {1000, 700},
       {460, 120},
       {400, 200, 100, 40},
       QRectF(QPointF(394, 194), QPointF(506, 246)),
       {220, 256},
       CoachMarkPlacement::below},
      {"near the bottom: above",
       {1000, 700},
       {460, 120},
       {400, 640, 100, 40},
       QRectF(QPointF(394, 634), QPointF(506, 686)),
       {220, 504},
       CoachMarkPlacement::above},
      {"full-height column at the right: left",
       {1000, 700},
       {460, 120},
       {950, 0, 50, 700},
       QRectF(QPointF(944, 4), QPointF(996, 696)),
       {474, 290},
       CoachMarkPlacement::leading},
      {"no side fits: the below value, clamped",
       {500, 400},
       {460, 120},
       {150, 100, 200, 200},
       QRectF(QPointF(144, 94), QPointF(356, 306)),
       {20, 264},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF spotlight = coachMarkSpotlight(c.target, c.window);
    EXPECT_EQ(spotlight, c.spotlight);
    const CoachMarkCardPosition at = placeCoachMarkCard(c.window, c.card, spotlight, c.target.center());
    EXPECT_EQ(at.topLeft, c.cardAt);
    EXPECT_EQ(at.placement, c.placement);
    // The anchor is the target's centre in the card's own coordinates: (450 - 220, 220 - 256) =
    // (230, -36) in the first case.
    EXPECT_EQ(at.caretAnchor, c.target.center() - c.cardAt);
  }
}

// The caret is a triangle with a base of 16 on the card's edge and its tip 8 outside. A card below
// the target with its anchor at x 230 gets a base from 222 to 238 and a tip at (230, -8). Without
// a placement no side faces the target, so there is no caret.
TEST(CoachMarkPlacement, CaretSitsOnTheSideFacingTheTarget) {
  const QSizeF card(460, 120);
  const auto caretFor = [&](QSizeF window, QRectF target) {
    const QRectF spotlight = coachMarkSpotlight(target, window);
    return coachMarkCaret(placeCoachMarkCard(window, card, spotlight, target.center()), card);
  };
  using Points = std::array<QPointF, 3>;
  // The parentheses around the expected value keep the commas inside the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(caretFor({1000, 700}, {400, 200, 100, 40}), (Points{{{222, 0}, {238, 0}, {230, -8}}}));
  EXPECT_EQ(caretFor({1000, 700}, {400, 640, 100, 40}), (Points{{{222, 120}, {238, 120}, {230, 128}}}));
  EXPECT_EQ(caretFor({1000, 700}, {950, 0, 50, 700}), (Points{{{460, 52}, {460, 68}, {468, 60}}}));
  EXPECT_EQ(caretFor({500, 400}, {150, 100, 200, 200}), std::nullopt);
  // The anchor stays 20 from the corners; a side under 40 gets none.
  const CoachMarkCardPosition corner{{0, 0}, CoachMarkPlacement::below, {-50, -30}};
  // The anchor's x of -50 lies left of the card, so the tip is held at 20.
  EXPECT_EQ(coachMarkCaret(corner, card)->at(2), QPointF(20, -8));
  // A trailing card has its caret on the left side, so the height counts here: 39 cannot hold 20
  // from both corners.
  const CoachMarkCardPosition narrow{{0, 0}, CoachMarkPlacement::trailing, {-30, 10}};
  EXPECT_EQ(coachMarkCaret(narrow, QSizeF(460, 39)), std::nullopt);
}

// The width stops at 460 and otherwise leaves 16 at each side, 400 - 32 = 368. The maximum height
// must not turn negative in a tiny window.
TEST(CoachMarkPlacement, CardWidthAndTinyWindows) {
  EXPECT_EQ(coachMarkCardWidth(1000), 460);
  EXPECT_EQ(coachMarkCardWidth(400), 368);
  EXPECT_EQ(coachMarkCardMaxHeight(20), 0);
  // A window of 8 px or less keeps the spotlight as grown.
  EXPECT_EQ(coachMarkSpotlight({0, 0, 4, 4}, {8, 8}), QRectF(-6, -6, 16, 16));
}

// The strips go around the target and the spotlight taken together. The target reaches x 1000
// while its spotlight ends at 996, so no strip remains on the right either.
TEST(CoachMarkPlacement, BarriersSurroundTheTargetAndSpotlight) {
  const QSizeF window(1000, 700);
  const QRectF target(950, 0, 50, 700);
  const std::vector<QRectF> strips = coachMarkBarrierRects(coachMarkSpotlight(target, window), target, window);
  // Above and below are empty, only the left strip stays.
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_EQ(strips[0], QRectF(0, 0, 944, 700));
  const QRectF middle(400, 200, 100, 40);
  // This target and its spotlight touch no window edge, so a strip remains on each side.
  EXPECT_EQ(coachMarkBarrierRects(coachMarkSpotlight(middle, window), middle, window).size(), 4u);
}

// Only "Tap" and "tap" as whole words change; other capitals and longer words stay. Each **
// switches between weight 400 and 600, and one left open keeps 600 to the end.
TEST(CoachMarkCaption, DesktopWordingAndRuns) {
  EXPECT_EQ(coachMarkCaption(u"Tap this chart"_qs), u"Click this chart"_qs);
  EXPECT_EQ(coachMarkCaption(u"tap"_qs), u"click"_qs);
  EXPECT_EQ(coachMarkCaption(u"Tapping TAP untap"_qs), u"Tapping TAP untap"_qs);
  using Spans = std::vector<CoachMarkCaptionSpan>;
  EXPECT_EQ(parseCoachMarkCaptionSpans(coachMarkStops()[2].caption),
            (Spans{{u"Band Hub"_qs, 600},
                   {u" is where you switch or join bands. "_qs, 400},
                   {u"My Band"_qs, 600},
                   {u" is empty and waiting for you to add songs."_qs, 400}}));
  // The wording is changed on the raw caption and the spans are parsed after it, so the ** markers
  // have to survive coachMarkCaption.
  const Spans stop2 = parseCoachMarkCaptionSpans(coachMarkCaption(coachMarkStops()[1].caption));
  ASSERT_EQ(stop2.size(), 3u);
  EXPECT_EQ(stop2[0].text, u"A chart holds lyrics, chords and notes. Click the "_qs);
  EXPECT_EQ(stop2[1], (CoachMarkCaptionSpan{u"pencil"_qs, 600}));
  EXPECT_EQ(parseCoachMarkCaptionSpans(u"a **b"_qs), (Spans{{u"a "_qs, 400}, {u"b"_qs, 600}}));
  EXPECT_EQ(parseCoachMarkCaptionSpans(u"plain"_qs), (Spans{{u"plain"_qs, 400}}));
}

// An overlay of `spec` in a themed 1000 x 700 window.
class CoachMarkOverlayLook : public ::testing::Test {
 protected:
  // Assigning `window` deletes the previous window with its overlay, so a pointer from an earlier
  // call must not be used after the next one. Skip and Next get empty callbacks here, while onBack
  // stays as the spec has it, because its presence decides whether Back is shown.
  CoachMarkOverlay* overlayOf(CoachMarkOverlaySpec spec, bool dark = true) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
    window->setFont(testFont(14));
    // The size has to be read here, before the spec is moved into the overlay.
    window->resize(spec.screenSize.toSize());
    spec.onSkip = [] {};
    spec.onNext = [] {};
    auto* overlay = new CoachMarkOverlay(std::move(spec), window.get());
    window->show();
    drainEvents();
    return overlay;
  }
  // Over white, without the window's own ground, when asked.
  QImage render(bool overWhite = false) {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    if (overWhite) {
      // DrawChildren alone leaves out the window's background, so the white fill shows wherever
      // the children paint nothing and the dim has the same value in every theme.
      window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    } else {
      window->render(&image);
    }
    return image;
  }
  // Stops are numbered from 1 but the table is indexed from 0. The caption gets its desktop
  // wording here, and stop 1 has no Back callback.
  static CoachMarkOverlaySpec stop(int number, QRectF target) {
    CoachMarkOverlaySpec spec;
    spec.targetRect = target;
    spec.screenSize = QSizeF(1000, 700);
    spec.caption = coachMarkCaption(coachMarkStops()[static_cast<size_t>(number - 1)].caption);
    spec.stopNumber = number;
    spec.isLastStop = number == 4;
    if (number > 1) spec.onBack = [] {};
    return spec;
  }
  // findChildren follows the order of the child lists, so the comparisons check the buttons' order
  // as well as their names.
  QStringList buttonNames(CoachMarkOverlay* overlay) {
    QStringList names;
    for (QAbstractButton* button : overlay->card()->findChildren<QAbstractButton*>()) {
      names << button->text();
    }
    return names;
  }
  std::unique_ptr<QWidget> window;
};

TEST_F(CoachMarkOverlayLook, ButtonsByStop) {
  EXPECT_EQ(buttonNames(overlayOf(stop(1, {400, 200, 100, 40}))), (QStringList{u"Skip"_qs, u"Next"_qs}));
  EXPECT_EQ(buttonNames(overlayOf(stop(2, {400, 200, 100, 40}))), (QStringList{u"Skip"_qs, u"Back"_qs, u"Next"_qs}));
  EXPECT_EQ(buttonNames(overlayOf(stop(4, {400, 200, 100, 40}))),
            (QStringList{u"Back"_qs, u"Done"_qs, u"Open Settings"_qs}));
  // Reviewing stop 1 brings no Back button: there is still no onBack.
  CoachMarkOverlaySpec review = stop(1, {400, 200, 100, 40});
  review.reviewing = true;
  EXPECT_EQ(buttonNames(overlayOf(review)), (QStringList{u"Skip"_qs, u"Next"_qs}));
  CoachMarkOverlay* last = overlayOf(stop(4, {400, 200, 100, 40}));
  // A button without a tooltip yields an empty spec, so the comparison fails instead of the test
  // reading an empty optional.
  const auto tooltip = [last](const char* name) {
    return shortcutTooltipOf(last->findChild<QWidget*>(QString::fromLatin1(name))).value_or(ShortcutTooltipSpec{});
  };
  EXPECT_EQ(tooltip("coach-mark-done").message, u"Done"_qs);
  EXPECT_EQ(tooltip("coach-mark-done").shortcut, u"Esc"_qs);
  EXPECT_EQ(tooltip("coach-mark-back").message, u"Previous step"_qs);
  EXPECT_EQ(tooltip("coach-mark-back").shortcut, QString());
  EXPECT_EQ(tooltip("coach-mark-next").message, u"Open Settings"_qs);
  EXPECT_EQ(tooltip("coach-mark-next").shortcut, u"Enter"_qs);
  // This call deletes the window that `last` belongs to, so `tooltip` must not be used from here
  // on.
  CoachMarkOverlay* first = overlayOf(stop(1, {400, 200, 100, 40}));
  const ShortcutTooltipSpec skip = shortcutTooltipOf(first->findChild<QWidget*>(u"coach-mark-skip"_qs)).value();
  EXPECT_EQ(skip.message, u"Skip tour"_qs);
  EXPECT_EQ(skip.shortcut, u"Esc"_qs);
}

// First tests the fit as a calculation at its exact limit, then the layout that follows from it in
// a real card.
TEST_F(CoachMarkOverlayLook, Footer_OneRowWhenItFitsElseStacked) {
  const QFont counter = buildAppTheme(AppThemeChoice::backstage).text.labelSmall.font(testFont(14));
  const QFont label = buildAppTheme(AppThemeChoice::backstage).text.labelLarge.font(testFont(14));
  const std::vector<CoachMarkFooterButton> buttons = coachMarkFooterButtons(true, true);
  // The gaps come to 12: 4 after the counter and 4 in each of the two spaces between Back, Done
  // and Open Settings.
  qreal needed = measureTextWidth(u"4 of 4"_qs, counter) + 4 + 4 * 2;
  for (const CoachMarkFooterButton& b : buttons) needed += coachMarkButtonWidth(b, label, TextScaler::none());
  EXPECT_TRUE(coachMarkFooterFitsOneLine(needed, u"4 of 4"_qs, counter, buttons, label, TextScaler::none()));
  // One pixel less must fail, which shows that `needed` is the exact limit and not just a width
  // that is large enough.
  EXPECT_FALSE(coachMarkFooterFitsOneLine(needed - 1, u"4 of 4"_qs, counter, buttons, label, TextScaler::none()));
  // The width that fits unscaled is too small once the text grows by half.
  EXPECT_FALSE(coachMarkFooterFitsOneLine(needed, u"4 of 4"_qs, counter, buttons, label, TextScaler{1.5}));

  // In the card: one row at 1000 wide, stacked and wrapped 4 apart in a
  // window so narrow the buttons cannot share a line.
  EXPECT_TRUE(overlayOf(stop(4, {400, 200, 100, 40}))->card()->footerIsOneLine());
  CoachMarkOverlaySpec narrow = stop(4, {100, 100, 40, 40});
  // By the width rule above, the card is 260 - 32 = 228 wide here.
  narrow.screenSize = QSizeF(260, 700);
  CoachMarkOverlay* stacked = overlayOf(narrow);
  EXPECT_FALSE(stacked->card()->footerIsOneLine());
  QWidget* counterLabel = stacked->findChild<QWidget*>(u"coach-mark-counter"_qs);
  QWidget* back = stacked->findChild<QWidget*>(u"coach-mark-back"_qs);
  QWidget* done = stacked->findChild<QWidget*>(u"coach-mark-done"_qs);
  QWidget* next = stacked->findChild<QWidget*>(u"coach-mark-next"_qs);
  // The positions are compared directly, which works only while these widgets share a parent.
  // QRect::bottom() is the last row inside, so + 6 leaves at least 5 free rows.
  EXPECT_GE(back->y(), counterLabel->geometry().bottom() + 6);
  // right() is the last column inside, so + 1 steps past the button and + 4 is the gap. Done
  // shares Back's line and the next button wraps below it.
  EXPECT_EQ(done->x(), back->geometry().right() + 1 + 4);
  EXPECT_EQ(next->y(), back->geometry().bottom() + 1 + 4);
  writeTestImage(render(), u"ui/onboarding", u"overlay-footer-stacked");
}

// Samples single pixels of one render, so each point is chosen away from text and from
// neighbouring edges.
TEST_F(CoachMarkOverlayLook, Look_DimRingCardAndNext) {
  CoachMarkOverlay* overlay = overlayOf(stop(1, {400, 200, 100, 40}));
  const QImage image = render(true);
  writeTestImage(image, u"ui/onboarding", u"overlay-look");
  // The dim over white: black at 0x73.
  const int dimmed = 255 - 0x73;
  EXPECT_TRUE(colorNear(pixelAt(image, {20, 20}), qRgb(dimmed, dimmed, dimmed), 2));
  // The spotlight stays clear, rounded at radius 10: its corner pixel is dim.
  EXPECT_TRUE(colorNear(pixelAt(image, {450, 220}), qRgb(255, 255, 255), 0));
  // The corner's arc is centred at (404, 204). This pixel's middle is about 12 from there, outside
  // the radius of 10 but close to the ring, hence the wide tolerance.
  EXPECT_TRUE(colorNear(pixelAt(image, {395, 195}), qRgb(dimmed, dimmed, dimmed), 40));
  // The ring: amber on the spotlight's edge.
  const QColor ring = pixelAt(image, {450, 194});
  // Bounds instead of one exact colour leave room for blending along the edge.
  EXPECT_GT(ring.red(), 230);
  EXPECT_GT(ring.green(), 180);
  EXPECT_LT(ring.blue(), 150);
  // The card: face in the highest surface container inside its border.
  const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  // The geometry is used as image coordinates, which needs the overlay to start at the window's
  // origin. The position is the one from the first placement case.
  const QRect card = overlay->findChild<QWidget*>(u"coach-mark-card-scroll"_qs)->geometry();
  EXPECT_EQ(card.topLeft(), QPoint(220, 256));
  EXPECT_TRUE(
      colorNear(pixelAt(image, card.topLeft() + QPoint(6, 40)), theme.scheme.surfaceContainerHighest.rgba(), 2));
  EXPECT_TRUE(colorNear(pixelAt(image, card.topLeft() + QPoint(0, 40)), theme.scheme.outlineVariant.rgba(), 40));
  // The corner is cut at radius 8: the dim shows there.
  EXPECT_TRUE(colorNear(pixelAt(image, card.topLeft()), qRgb(dimmed, dimmed, dimmed), 8));
  // Next: amber with its text in black at 0xDD.
  QWidget* next = overlay->findChild<QWidget*>(u"coach-mark-next"_qs);
  // The button's own position is relative to its parent, so it is mapped to the window before the
  // image is read. With the 6 added below, the sample lies 10 in from the left edge.
  const QPoint nextAt = next->mapTo(window.get(), QPoint(4, next->height() / 2));
  EXPECT_TRUE(colorNear(pixelAt(image, nextAt + QPoint(6, 0)), kCoachAmber, 2));
  // The caption starts 14 in and 10 down.
  const QWidget* caption = overlay->findChild<QWidget*>(u"coach-mark-caption"_qs);
  EXPECT_EQ(caption->geometry().topLeft(), QPoint(14, 10));
}

// Writes a picture of each stop in both themes and checks the same points in each. The pictures
// keep the window's own ground, while the checks use a second render over white.
TEST_F(CoachMarkOverlayLook, Images_EachStopInDarkAndLight) {
  struct StopCase {
    QRectF target;
    // The target grown by 6 and kept 4 inside the window.
    QRect spotlight;
  };
  // QRect built from two points includes both, so right() and bottom() return the second point as
  // written. Stop 1 grows from 60..480 by 140..188 to 54..486 by 134..194. None of the four comes
  // within 4 of the window's edge, so these are plain growths by 6.
  const std::array<StopCase, 4> stops{{
      {{60, 140, 420, 48}, QRect(QPoint(54, 134), QPoint(486, 194))},
      {{880, 12, 40, 40}, QRect(QPoint(874, 6), QPoint(926, 58))},
      {{24, 12, 140, 36}, QRect(QPoint(18, 6), QPoint(170, 54))},
      {{944, 12, 40, 40}, QRect(QPoint(938, 6), QPoint(990, 58))},
  }};
  const int dimmed = 255 - 0x73;
  const QRgb dim = qRgb(dimmed, dimmed, dimmed);
  for (bool dark : {true, false}) {
    const AppTheme theme = buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp);
    for (int number = 1; number <= 4; ++number) {
      const StopCase& c = stops[static_cast<size_t>(number - 1)];
      SCOPED_TRACE(QStringLiteral("stop %1 %2").arg(number).arg(dark ? u"dark"_qs : u"light"_qs).toStdString());
      CoachMarkOverlay* overlay = overlayOf(stop(number, c.target), dark);
      // Stands in for the real target. A new child starts on top of its siblings, so it is lowered
      // to show through the cut-out from under the overlay; the window deletes it with the rest.
      auto* plain = new QPushButton(u"Target"_qs, window.get());
      plain->setGeometry(c.target.toRect());
      plain->show();
      plain->lower();
      drainEvents();
      writeTestImage(render(), u"ui/onboarding",
                     QStringLiteral("stop-%1-%2").arg(number).arg(dark ? u"dark"_qs : u"light"_qs));
      const QImage image = render(true);
      const QRect& spot = c.spotlight;
      // Half height avoids the rounded corners. The sample 3 inside the left edge lies between the
      // ring and the button, which starts 6 in.
      const int midY = spot.center().y();
      // The cut-out is clear between the target and its edge, dim beyond.
      EXPECT_TRUE(colorNear(pixelAt(image, {spot.left() + 3, midY}), qRgb(255, 255, 255), 0));
      EXPECT_TRUE(colorNear(pixelAt(image, {spot.left() - 4, midY}), dim, 2));
      EXPECT_TRUE(colorNear(pixelAt(image, {spot.right() + 4, midY}), dim, 2));
      // The amber ring on its top edge.
      const QColor ring = pixelAt(image, {spot.center().x(), spot.top()});
      EXPECT_GT(ring.red(), 230);
      EXPECT_GT(ring.green(), 180);
      EXPECT_LT(ring.blue(), 150);
      // The card below the cut-out, 10 from it, in the theme's highest
      // surface container, with the dim in the gap.
      const QRect card = overlay->findChild<QWidget*>(u"coach-mark-card-scroll"_qs)->geometry();
      // For stop 1 this is 194 + 10 = 204. The gap of 10 leaves room for the caret, which is 8
      // high.
      EXPECT_EQ(card.top(), spot.bottom() + 10);
      EXPECT_TRUE(
          colorNear(pixelAt(image, card.topLeft() + QPoint(6, 40)), theme.scheme.surfaceContainerHighest.rgba(), 2));
      // Halfway down the gap and 6 in from the card's left, clear of the caret: its anchor stays
      // 20 from the corner and its base reaches 8 to each side, so it starts at 12 or later.
      EXPECT_TRUE(colorNear(pixelAt(image, {card.left() + 6, spot.bottom() + 5}), dim, 2));
    }
  }
  // The last two overlays are written as pictures without checks. The second uses the window and
  // target of the placement case where no side fits.
  CoachMarkOverlaySpec review = stop(2, {400, 200, 100, 40});
  review.reviewing = true;
  overlayOf(review);
  writeTestImage(render(), u"ui/onboarding", u"review-card");
  CoachMarkOverlaySpec overlap = stop(1, {150, 100, 200, 200});
  overlap.screenSize = QSizeF(500, 400);
  overlayOf(overlap);
  writeTestImage(render(), u"ui/onboarding", u"overlap");
}

}  // namespace
}  // namespace qv::test
