#include "ui/metrics/device_pixel_aligned.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

using namespace qv;

namespace {

// Paints a filled surface shifted as the aligned boxes above it say, and
// records where presses land on that surface.
class Surface : public QWidget {
 public:
  using QWidget::QWidget;
  QPointF pressedAt{-1, -1};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(alignedPaintShift(*this));
    p.fillRect(QRectF(0, 0, width(), height()), Qt::black);
  }
  void mousePressEvent(QMouseEvent* e) override { pressedAt = e->position() - alignedShift(*this); }
};

// A window with one aligned box at `x`, 50 holding a surface.
struct Fixture {
  QWidget window;
  DevicePixelAligned* box = new DevicePixelAligned(&window);
  Surface* surface = new Surface;

  explicit Fixture(int x, qreal ratio = 1.5) {
    window.resize(300, 200);
    box->setChild(surface);
    box->setGeometry(x, 50, 60, 40);
    box->setPixelRatio(ratio);
  }

  // Paints the window into an image of `ratio`, as a screen of that ratio
  // would.
  QImage paint(qreal ratio = 1.5) {
    QImage image((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    window.render(&image);
    return image;
  }
};

constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
constexpr qreal kInf = std::numeric_limits<qreal>::infinity();

}  // namespace

TEST(DevicePixelSnap, MovesACornerBackToItsDevicePixel) {
  const struct {
    QPointF corner;
    qreal ratio;
    QPointF shift;
  } cases[] = {
      {{100.4, 20}, 1.5, {151 / 1.5 - 100.4, 0}},  // device x 150.6 → 151
      {{100.2, 30}, 1.5, {-0.2, 0}},               // 150.3 → 150
      {{100, 30}, 1.5, {0, 0}},                    // already on a pixel
      {{10.25, 3.75}, 2, {0.25, 0.25}},            // halves go up: 20.5, 7.5
      {{100.4, 20.2}, 0, {0, 0}},
      {{100.4, 20.2}, -1, {0, 0}},
      {{100.4, 20.2}, kNaN, {0, 0}},
      {{100.4, 20.2}, kInf, {0, 0}},
  };
  for (const auto& c : cases) {
    const QPointF s = devicePixelSnap(c.corner, c.ratio);
    EXPECT_NEAR(s.x(), c.shift.x(), 1e-9) << c.corner.x() << " at " << c.ratio;
    EXPECT_NEAR(s.y(), c.shift.y(), 1e-9) << c.corner.y() << " at " << c.ratio;
  }
}

TEST(DevicePixelAligned, ShiftsTheTargetOntoADevicePixel) {
  const struct {
    int x;
    qreal ratio;
    bool withChild;
    qreal shiftX;
  } cases[] = {
      {101, 1.5, true, 1.0 / 3},  // device 151.5 → 152
      {100, 1.5, true, 0},        // device 150
      {101, 0, true, 0},         {101, kNaN, true, 0}, {101, kInf, true, 0}, {101, 1.5, false, 0},
  };
  for (const auto& c : cases) {
    Fixture f(c.x, c.ratio);
    if (!c.withChild) f.box->setChild(nullptr);
    f.paint();
    EXPECT_NEAR(f.box->snapOffset().x(), c.shiftX, 1e-9) << c.x << " at " << c.ratio;
    EXPECT_NEAR(f.box->snapOffset().y(), 0, 1e-9);
  }
}

TEST(DevicePixelAligned, TheSurfaceEdgeIsPaintedOnAWholeDevicePixel) {
  Fixture f(101);
  const QImage image = f.paint();
  // Qt clips the surface to device columns 152 … 241; unshifted, its right
  // edge would straddle 241.5 and leave a half-covered column.
  const QColor background = image.pixelColor(10, 100);
  EXPECT_EQ(image.pixelColor(151, 100), background);
  EXPECT_EQ(image.pixelColor(152, 100), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(241, 100), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(242, 100), background);
  // The child widget itself stays on whole logical pixels.
  EXPECT_EQ(f.surface->mapTo(&f.window, QPoint(0, 0)), QPoint(101, 50));
}

TEST(DevicePixelAligned, AlignsAChosenTargetInsideTheChild) {
  Fixture f(101);
  auto* cover = new QWidget(f.surface);
  cover->setGeometry(2, 1, 10, 10);  // device x 154.5, y 76.5
  f.box->setTarget(cover);
  f.paint();
  EXPECT_NEAR(f.box->snapOffset().x(), 1.0 / 3, 1e-9);
  EXPECT_NEAR(f.box->snapOffset().y(), 1.0 / 3, 1e-9);
  delete cover;  // a gone target hands the alignment back to the child
  f.paint();
  EXPECT_NEAR(f.box->snapOffset().y(), 0, 1e-9);
}

TEST(DevicePixelAligned, AnInnerBoxIsMeasuredAfterTheOuterOneSnapped) {
  Fixture f(101);  // the outer shift is +1/3
  auto* inner = new DevicePixelAligned(f.surface);
  auto* content = new Surface;
  inner->setChild(content);
  inner->setGeometry(2, 0, 20, 20);  // 103 on the window, 103⅓ once the outer shift applies
  inner->setPixelRatio(1.5);

  // The inner content asks first; the outer box is refreshed before it.
  const QPointF shift = alignedPaintShift(*content);
  EXPECT_NEAR(f.box->snapOffset().x(), 1.0 / 3, 1e-9);
  EXPECT_NEAR(inner->snapOffset().x(), 0, 1e-9);
  const qreal drawnDeviceX = (103 + shift.x()) * 1.5;
  EXPECT_NEAR(drawnDeviceX, std::round(drawnDeviceX), 1e-9);
}

TEST(DevicePixelAligned, APressAtADrawnPointReachesThatPointOfTheChild) {
  Fixture f(101);
  f.paint();
  // Surface point (10, 10) is drawn at window x 101 + 1/3 + 10.
  const QPointF drawn(101 + 1.0 / 3 + 10, 60);
  const QPointF local = drawn - QPointF(f.surface->mapTo(&f.window, QPoint(0, 0)));
  QMouseEvent press(QEvent::MouseButtonPress, local, f.surface->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(f.surface, &press);
  EXPECT_NEAR(f.surface->pressedAt.x(), 10, 1e-9);
  EXPECT_NEAR(f.surface->pressedAt.y(), 10, 1e-9);
}

namespace {

// Counts the paints of `painted` and the layout requests of every watched
// object.
class EventCounter : public QObject {
 public:
  explicit EventCounter(QObject* painted) : painted_(painted) {}
  int paints = 0;
  int layouts = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == painted_ && e->type() == QEvent::Paint) ++paints;
    if (e->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }

 private:
  QObject* painted_;
};

}  // namespace

TEST(DevicePixelAligned, SettersRepaintOnlyOnAChangeAndNeverRelayout) {
  Fixture f(101);
  f.box->setAncestorSize(QSizeF(300, 200));
  f.window.show();
  QApplication::processEvents();
  EventCounter counter(f.box);
  f.box->installEventFilter(&counter);
  f.window.installEventFilter(&counter);
  auto* other = new QWidget(f.surface);

  const auto paintsAfter = [&](auto change) {
    counter.paints = 0;
    change();
    QApplication::processEvents();
    return counter.paints;
  };
  EXPECT_EQ(paintsAfter([&] { f.box->setPixelRatio(1.5); }), 0);
  EXPECT_EQ(paintsAfter([&] { f.box->setPixelRatio(2); }), 1);
  EXPECT_EQ(paintsAfter([&] { f.box->setPixelRatio(kNaN); }), 1);
  EXPECT_EQ(paintsAfter([&] { f.box->setPixelRatio(kNaN); }), 0);
  EXPECT_EQ(paintsAfter([&] { f.box->setAncestorSize(QSizeF(300, 200)); }), 0);
  EXPECT_EQ(paintsAfter([&] { f.box->setAncestorSize(QSizeF(300, 201)); }), 1);
  EXPECT_EQ(paintsAfter([&] { f.box->setTarget(other); }), 1);
  EXPECT_EQ(paintsAfter([&] { f.box->setTarget(other); }), 0);
  EXPECT_EQ(counter.layouts, 0);
}

TEST(DevicePixelAligned, TakesTheSizeOfItsChild) {
  DevicePixelAligned box;
  auto* child = new QWidget;
  child->setFixedSize(70, 30);
  box.setChild(child);
  EXPECT_EQ(box.sizeHint(), QSize(70, 30));
  box.resize(box.sizeHint());
  box.show();
  QApplication::processEvents();
  EXPECT_EQ(child->geometry(), QRect(0, 0, 70, 30));
}
