// Bar placement: always the top bar, its widths from the window, no room
// for the pill in a rail, and the scaffold's bar above the body.
#include "ui/foundation/bar_placement.h"

#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>

using namespace qv;
using namespace qv::test;

TEST(BarPlacement, TheBarIsOnTopAndItsWidthsAreTheWindowsWidth) {
  QWidget window;
  window.resize(1000, 700);
  // Two levels below the window and never sized itself, so a width of 1000 can only have come from
  // the window.
  auto* deep = new QWidget(new QWidget(&window));
  EXPECT_EQ(barPlacementOf(deep), BarPlacement::top);
  EXPECT_FALSE(duoClockBandOf(deep));
  EXPECT_EQ(barBodyWidthOf(deep), 1000);
  EXPECT_EQ(barHeaderWidthOf(deep), 1000);
  // Asked again after a resize, the answer must follow the window and not keep the first width.
  window.resize(640, 700);
  EXPECT_EQ(barHeaderWidthOf(deep), 640);
}

TEST(BarPlacement, TheTopBarNeverFitsTheTransportInARail) {
  // Even a huge window with no items at all gives no room: the top placement alone decides.
  for (const QSizeF size : {QSizeF(0, 0), QSizeF(400, 300), QSizeF(1000, 700), QSizeF(4000, 3000)}) {
    for (const std::optional<double> extent : {std::optional<double>(), std::optional<double>(0.0)}) {
      EXPECT_FALSE(barRailFitsTransport(QMargins(), BarPlacement::top, size, extent)) << size.width();
    }
  }
  // A side rail, which no screen here chooses, fits the pill below items
  // that leave it room.
  EXPECT_TRUE(barRailFitsTransport(QMargins(), BarPlacement::left, QSizeF(1000, 700), 300.0));
  // Of the 700 in height, the margins take 20 + 20 and the items 520, which leaves 140, too little
  // for the pill. The rail above has 700 - 300 = 400 left.
  EXPECT_FALSE(barRailFitsTransport(QMargins(0, 20, 0, 20), BarPlacement::right, QSizeF(1000, 700), 520.0));
  // Without a known extent of the items the room cannot be worked out, so the answer is no.
  EXPECT_FALSE(barRailFitsTransport(QMargins(), BarPlacement::left, QSizeF(1000, 700), std::nullopt));
}

TEST(BarPlacement, TheScaffoldShowsTheBarAboveTheBodyAndNeverTheRail) {
  auto* bar = new QLabel(QStringLiteral("Top bar"));
  bar->setFont(testFont(14));
  bar->setFixedHeight(48);
  bar->setAutoFillBackground(true);
  bar->setPalette(QPalette(QColor(0x3F, 0x51, 0xB5)));
  auto* body = new QLabel(QStringLiteral("Body"));
  body->setFont(testFont(14));
  body->setAutoFillBackground(true);
  body->setPalette(QPalette(QColor(0xEE, 0xEE, 0xEE)));
  auto* pill = new QWidget;
  auto* rail = new BarRail({new QWidget, new QWidget}, new QWidget, pill, 96.0);
  BarScaffold scaffold(BarPlacement::top, bar, rail, body);
  scaffold.resize(400, 300);
  scaffold.show();

  EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, 48));
  // The body gets what the bar leaves: 300 - 48 = 252.
  EXPECT_EQ(body->geometry(), QRect(0, 48, 400, 252));
  // The rail is still handed over and keeps its parts, as the checks below show; it is only not
  // displayed.
  EXPECT_FALSE(rail->isVisible());
  EXPECT_EQ(rail->items().size(), 2);
  EXPECT_EQ(rail->transport(), pill);
  EXPECT_EQ(rail->itemsExtent(), 96.0);

  QImage image(scaffold.size(), QImage::Format_ARGB32);
  scaffold.render(&image);
  writeTestImage(image, u"ui_foundation", u"bar_scaffold");
  // Row 10 lies within the bar's rows 0 to 47, and row 290 within the body's 48 to 299.
  EXPECT_EQ(image.pixelColor(200, 10), QColor(0x3F, 0x51, 0xB5));
  EXPECT_EQ(image.pixelColor(200, 290), QColor(0xEE, 0xEE, 0xEE));
}
