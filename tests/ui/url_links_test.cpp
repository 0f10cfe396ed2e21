// Link views: the link button, the sentence with one link, the paragraph
// of links with its tooltip, and the tooltip's placement.
#include "ui/url_links.h"

#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "keyboard/keyboard_test_support.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/launch_external_url.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/tooltip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The band is the strip from y 40 to 64 that the tooltip would fill. The first obstacle, x 186 to
// 294 and y 40 to 84, crosses it and leaves the stretches 0 to 186 and 294 to 300. The second
// starts at y 90 and takes nothing away.
TEST(LinkTooltipPlacement, GapsAndPositionsOverATable) {
  EXPECT_EQ(linkTooltipGaps({0, 0, 300, 100}, {QRectF(QPointF(186, 40), QPointF(294, 84))}, 40, 64),
            (std::vector<TooltipStretch>{{0, 186}, {294, 300}}));
  EXPECT_EQ(linkTooltipGaps({0, 0, 300, 100}, {QRectF(QPointF(186, 90), QPointF(294, 120))}, 40, 64),
            (std::vector<TooltipStretch>{{0, 300}}))
      << "an obstacle outside the band stays out";

  struct Case {
    const char* name;
    QRectF anchor;
    std::vector<QRectF> obstacles;
    qreal overlayHeight;
    QPointF expected;
  };
  // The button grown by 4 on each side: x 186 to 294, y 40 to 84, the same obstacle as in the
  // first gap check.
  const QRectF button = QRectF(QPointF(190, 44), QPointF(290, 80)).adjusted(-4, -4, 4, 4);
  // The tooltip is 80 by 24. Its wanted x centres it on the anchor, 230 - 40 = 190, and its y is 4
  // below, 36 + 4 = 40. Beside the button the stretch 294 to 300 is too narrow, so it ends at 186
  // and starts at 106. Under the anchor at y 370 it would end at 414, past 400, so it goes above:
  // 370 - 4 - 24 = 342.
  const Case cases[] = {
      {"sideways off the button", QRectF(QPointF(200, 20), QPointF(260, 36)), {button}, 400, {106, 40}},
      {"free below", QRectF(QPointF(200, 20), QPointF(260, 36)), {}, 400, {190, 40}},
      {"no room below: above", QRectF(QPointF(200, 370), QPointF(260, 386)), {}, 400, {190, 342}},
      {"no stretch fits: x0, y clamped",
       QRectF(QPointF(200, 20), QPointF(260, 36)),
       {QRectF(0, 0, 300, 400)},
       400,
       {190, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linkTooltipPosition(c.anchor, {0, 0, 300, 400}, c.obstacles, {80, 24}, c.overlayHeight), c.expected);
  }
  // Two boxes, as for a link wrapped onto a second line. The point (20, 25) lies in the second, x
  // 0 to 50 and y 18 to 34.
  const std::vector<QRectF> boxes{{100, 0, 200, 16}, {0, 18, 50, 16}};
  EXPECT_EQ(linkAnchorBox(boxes, QPointF(20, 25)), boxes[1]) << "the box under the pointer";
  EXPECT_EQ(linkAnchorBox(boxes, std::nullopt), boxes[0]) << "focus only: the first box";
}

class LinkViews : public ::testing::Test {
 protected:
  void SetUp() override {
    setUrlLauncher(&launcher);
    window.setFont(testFont(14));
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    layout = new QVBoxLayout(&window);
    window.resize(420, 240);
  }
  // A widget gets focus only in an active window, so the window is activated by hand. The layout
  // is run at once so that tests can read final geometry.
  void showWindow() {
    window.show();
    QApplication::setActiveWindow(&window);
    layout->activate();
  }
  QImage grab() {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(themeOf(&window).pageBackground);
    window.render(&image);
    // Visible bubbles are painted after the window so that they end up on top. Their pos() serves
    // as the place in the picture, which holds for direct children of the window.
    for (QWidget* child : window.findChildren<TooltipBubble*>()) {
      if (child->isVisible()) child->render(&image, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
  }
  void drain() { drainEvents(); }

  // Members are destroyed in reverse order, so the window and its widgets go before the timers and
  // the launcher they use.
  FakeUrlLauncher launcher;
  FakeTimers timers;
  QWidget window;
  QVBoxLayout* layout = nullptr;
};

TEST_F(LinkViews, UrlLink_AccentTextWithAPlainTooltip_PressingOpens) {
  auto* link =
      new UrlLink(u"How to share a recording ↗"_s, u"https://docs.quorvella.example/x"_s, u"Opens the guide"_s);
  layout->addWidget(link);
  showWindow();
  ASSERT_TRUE(HoverTooltip::of(link));
  EXPECT_EQ(HoverTooltip::of(link)->lines()[0].text, u"Opens the guide"_s);
  EXPECT_TRUE(HoverTooltip::of(link)->lines()[0].keys.isEmpty());
  EXPECT_FALSE(link->font().underline());
  QTest::mouseClick(link, Qt::LeftButton);
  drain();
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(u"https://docs.quorvella.example/x"_s)});
}

TEST_F(LinkViews, InlineUrlText_TooltipPlacementKeysAndAbsentLink) {
  const QString sentence = u"Email me Quorvella news and offers. Unsubscribe anytime. Privacy"_s;
  auto* withTip = new InlineUrlText(sentence, u"Privacy"_s, u"https://quorvella.example/privacy"_s, std::nullopt,
                                    u"Privacy Policy"_s);
  auto* without = new InlineUrlText(sentence, u"Privacy"_s, u"https://quorvella.example/privacy"_s);
  // "Terms" does not occur in the sentence, so this one ends up as an ordinary label with no link,
  // focus or tooltip.
  auto* plain = new InlineUrlText(sentence, u"Terms"_s, u"https://quorvella.example/terms"_s);
  layout->addWidget(withTip);
  layout->addWidget(without);
  layout->addWidget(plain);
  showWindow();
  // The key hint is added both to a given tooltip and to the default one, which is built from the
  // URL.
  EXPECT_EQ(withTip->tooltipText(), u"Privacy Policy (Space or Enter)"_s);
  EXPECT_EQ(without->tooltipText(), u"Open https://quorvella.example/privacy in your browser (Space or Enter)"_s);
  // Over the link alone: the tooltip waits for the link's hover; over the
  // whole sentence: for the pointer anywhere on it.
  ASSERT_TRUE(HoverTooltip::of(withTip));
  ASSERT_TRUE(HoverTooltip::of(without));
  EXPECT_FALSE(plain->hasLink());
  EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(plain->textFormat(), Qt::PlainText);
  EXPECT_FALSE(HoverTooltip::of(plain));

  withTip->setFocus();
  // Four presses, four opens: the keypad modifier does not block Enter, and a repeated Space
  // counts like a first one.
  for (const Key& key : {Key{Qt::Key_Space, {}, u" "_s}, Key{Qt::Key_Return}, Key{Qt::Key_Enter, Qt::KeypadModifier},
                         Key{Qt::Key_Space, {}, u" "_s, true}}) {
    press(withTip, key);
  }
  drain();
  EXPECT_EQ(launcher.opened.size(), 4) << "Space, Enter, Numpad Enter and a repeat";
}

TEST_F(LinkViews, Paragraph_TabFocusTooltipBesideAButtonAndReplacedParts) {
  // The second field is the link's id: it names the focus proxy, and activeLink() returns it.
  // Parts with text alone are plain.
  std::vector<UrlTextPart> parts{
      {u"By continuing you agree to the "_s},
      {u"Terms of Service"_s, u"terms"_s, u"https://quorvella.example/terms"_s, u"Terms of Service"_s},
      {u" and the "_s},
      {u"Privacy Policy"_s, u"privacy"_s, u"https://quorvella.example/privacy"_s, u"Privacy Policy"_s},
      {u"."_s},
  };
  auto* start = new QLineEdit;
  layout->addWidget(start);
  auto* paragraph = new UrlLinkParagraph(parts, std::nullopt, Qt::AlignLeft, &timers);
  layout->addWidget(paragraph);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* button = new QPushButton(u"Continue"_s);
  row->addWidget(button);
  layout->addLayout(row);
  layout->addStretch(1);
  showWindow();

  EXPECT_TRUE(paragraph->text().contains(u"Privacy\u00A0Policy"_s)) << "no break inside a link";
  ASSERT_TRUE(paragraph->focusProxyOf(u"terms"_s));
  EXPECT_EQ(paragraph->focusProxyOf(u"privacy"_s)->accessibleName(), u"Privacy Policy"_s);

  start->setFocus();
  QTest::keyClick(start, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), u"terms"_s);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), u"privacy"_s);
  // Lets timers without a delay run before the active link and its tooltip are read.
  timers.advance(0ms);
  EXPECT_EQ(paragraph->activeLink(), std::optional<QString>(u"privacy"_s));
  EXPECT_TRUE(paragraph->text().contains(u"background-color"_s)) << "the focused link's background";
  ASSERT_TRUE(paragraph->shownTooltip());
  EXPECT_EQ(paragraph->shownTooltip()->text(), u"Privacy Policy"_s);
  const QRect bubble = paragraph->shownTooltip()->geometry();
  const QRect buttonBox(button->mapTo(&window, QPoint()), button->size());
  EXPECT_FALSE(bubble.intersects(buttonBox.adjusted(-4, -4, 4, 4))) << "clear of the button";
  writeTestImage(grab(), u"ui", u"url_link_paragraph_tooltip");

  press(QApplication::focusWidget(), Key{Qt::Key_Return});
  drain();
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(u"https://quorvella.example/privacy"_s)});

  // Drops items 2 and 3, " and the " and the Privacy part. The removed link is the one with the
  // focus and the tooltip, so its proxy, its tooltip and the active link must all go with it.
  parts.erase(parts.begin() + 2, parts.begin() + 4);
  paragraph->setParts(parts);
  EXPECT_FALSE(paragraph->focusProxyOf(u"privacy"_s));
  timers.advance(0ms);
  EXPECT_FALSE(paragraph->shownTooltip());
  EXPECT_EQ(paragraph->activeLink(), std::nullopt);
}

}  // namespace
