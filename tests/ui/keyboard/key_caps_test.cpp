// Key caps as views: their layout, wrapping and the hints switch.
#include "ui/keyboard/key_caps.h"
#include "keyboard/keyboard_hints.h"
#include "ui/keyboard/key_cap_style.h"
#include "ui/keyboard/key_caps_layout.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Checks key caps both as painted widgets and, through flowKeyCaps(), as plain layout arithmetic.
// Expected widths are measured with the same style and size functions as the caps, so they follow
// whatever fonts are installed. Painting is judged only by whether some pixel is no longer
// transparent. The hints switch is shared, so the test that turns hints off turns them on again
// for those after it.
class KeyCaps : public ::testing::Test {
 protected:
  // Renders `w` at `size` (default: its size hint, at least 40 x 40).
  static bool paintsAnything(QWidget& w, QSize size = {}) {
    // A label with nothing to show has a size hint of 0 x 0; the 40 x 40 minimum gives it a real
    // image, so that drawing nothing is a result and not a lack of room.
    w.resize(size.isValid() ? size : w.sizeHint().expandedTo(QSize(40, 40)));
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags leave out the window background, which could count as something painted, and any
    // child widgets.
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) != 0) return true;
      }
    }
    return false;
  }

  // A bare QWidget has no theme above it, so the scheme comes from the default palette, as it does
  // for the parentless labels in these tests.
  static qreal capWidth(const QString& label, bool large) {
    return keyCapSize(label, keyCapStyle(keyCapSchemeOf(QWidget()), large)).width();
  }

  static qreal textWidth(const QString& text, bool large) {
    return QFontMetricsF(keyCapsTextStyle(keyCapSchemeOf(QWidget()), large).font()).horizontalAdvance(text);
  }
};

}  // namespace

TEST_F(KeyCaps, HintsOffMakesThemEmptyUntilHintsComeBack) {
  KeyCapsLabel label(u"Ctrl+F or /"_s, true);
  KeyCap cap(u"Esc"_s, false);
  // Shows first that both draw something, or the checks with hints off would prove nothing.
  ASSERT_TRUE(paintsAnything(label));
  ASSERT_TRUE(paintsAnything(cap));

  shortcutHintsOff().setValue(true);
  EXPECT_EQ(label.sizeHint(), QSize(0, 0));
  // The height must go to 0 as well, or a layout that asks for height by width would still reserve
  // a line.
  EXPECT_EQ(label.heightForWidth(200), 0);
  EXPECT_EQ(cap.sizeHint(), QSize(0, 0));
  EXPECT_FALSE(paintsAnything(label));
  EXPECT_FALSE(paintsAnything(cap));

  shortcutHintsOff().setValue(false);
  EXPECT_GT(label.sizeHint().width(), 0);
  EXPECT_TRUE(paintsAnything(label));
  EXPECT_TRUE(paintsAnything(cap));
}

TEST_F(KeyCaps, BlankAndSeparatorOnlyTextsDrawNothing) {
  for (const QString& keys : {u""_s, u"  "_s, u" , , "_s}) {
    KeyCapsLabel label(keys, true);
    EXPECT_EQ(label.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(paintsAnything(label));
  }
}

TEST_F(KeyCaps, GapsBetweenCapsAndItemsLargeAndSmall) {
  for (bool large : {true, false}) {
    SCOPED_TRACE(large);
    const qreal gap = large ? 4 : 3;
    KeyCapsLabel label(u"Ctrl+F or /"_s, large);
    // Four items with three equal gaps: the plus sign is not drawn and leaves only a gap, while
    // "or" is drawn as text.
    const qreal expected = capWidth(u"Ctrl"_s, large) + gap + capWidth(u"F"_s, large) + gap +
                           textWidth(u"or"_s, large) + gap + capWidth(u"/"_s, large);
    // The hint is in whole pixels and is rounded up; rounding down would make the row too wide for
    // its own hint.
    EXPECT_EQ(label.sizeHint().width(), static_cast<int>(std::ceil(expected)));
  }
}

TEST_F(KeyCaps, LabelWrapsWhenNarrowAndAnswersHeightForWidth) {
  KeyCapsLabel label(u"Arrows, Home / End, PgUp / PgDn"_s, false);
  const QSize wide = label.sizeHint();
  EXPECT_TRUE(label.hasHeightForWidth());
  // At the width it asks for, the label has to stay on one line.
  EXPECT_EQ(label.heightForWidth(wide.width()), wide.height());
  // Room for the first cap and 20 pixels more, so the row has to break.
  const int narrow = static_cast<int>(capWidth(u"Arrows"_s, false)) + 20;
  EXPECT_GT(label.heightForWidth(narrow), 2 * wide.height());
}

TEST_F(KeyCaps, RunsAreThreeApart) {
  // Too narrow for two items side by side: [A], ",", [B] take a run each.
  KeyCapsLabel label(u"A, B"_s, true);
  const auto style = keyCapStyle(keyCapSchemeOf(QWidget()), true);
  const qreal cap = keyCapSize(u"A"_s, style).height();
  const qreal text = QFontMetricsF(keyCapsTextStyle(keyCapSchemeOf(QWidget()), true).font()).height();
  // The extra pixel keeps the cap at full size, while the gap of 4 alone rules out a second item
  // beside it.
  const int width = static_cast<int>(std::ceil(capWidth(u"A"_s, true))) + 1;
  EXPECT_EQ(label.heightForWidth(width), static_cast<int>(std::ceil(cap + 3 + text + 3 + cap)));
}

TEST(FlowKeyCaps, CentresItemsOnTheirRunAndWraps) {
  // Gap 4, run spacing 3, width 40. The first two items take 20 + 4 + 10 = 34; the third would
  // need 34 + 4 + 30 = 68 and wraps. The 4-high item sits at (10 - 4) / 2 = 3. The total is the
  // widest run, 34, by 10 + 3 + 10 = 23.
  const auto layout = flowKeyCaps({{20, 10}, {10, 4}, {30, 10}}, 4, 3, 40);
  ASSERT_EQ(layout.items.size(), 3u);
  EXPECT_EQ(layout.items[0].rect, QRectF(0, 0, 20, 10));
  EXPECT_EQ(layout.items[1].rect, QRectF(24, 3, 10, 4));   // centred on the 10-high run
  EXPECT_EQ(layout.items[2].rect, QRectF(0, 13, 30, 10));  // next run, after run spacing 3
  EXPECT_EQ(layout.size, QSizeF(34, 23));
}

TEST(FlowKeyCaps, ScalesDownAnItemWiderThanTheSpace) {
  const auto layout = flowKeyCaps({{100, 20}}, 4, 3, 50);
  // The scale is 50 / 100 = 0.5 and applies to both sides, so the height drops from 20 to 10.
  EXPECT_EQ(layout.items[0].scale, 0.5);
  EXPECT_EQ(layout.items[0].rect, QRectF(0, 0, 50, 10));
  // A negative width means no limit: nothing is scaled or wrapped, and the row is 100 + 4 + 10 =
  // 114 wide.
  const auto unbounded = flowKeyCaps({{100, 20}, {10, 20}}, 4, 3, -1);
  EXPECT_EQ(unbounded.items[0].scale, 1.0);
  EXPECT_EQ(unbounded.size, QSizeF(114, 20));
}

TEST_F(KeyCaps, ACapRowWiderThanTheLabelIsScaledToFit) {
  KeyCapsLabel label(u"Ctrl+Shift+Space"_s, true);
  const QSize natural = label.sizeHint();
  // Caps joined by a plus sign stay together as one item. Too wide for the label, the row is
  // scaled and gets lower, where wrapping would have made it taller.
  EXPECT_LT(label.heightForWidth(natural.width() / 2), natural.height());
  EXPECT_TRUE(paintsAnything(label, QSize(natural.width() / 2, label.heightForWidth(natural.width() / 2))));
}
