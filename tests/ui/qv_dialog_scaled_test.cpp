// The dialog surface at a fractional device pixel ratio. This binary's
// ScaledDialogs cases run in a process of their own, started with
// QT_SCALE_FACTOR=1.5 (see CMakeLists.txt).
#include "ui/qv_dialog.h"

#include "dialog_test_support.h"
#include "ui/dialog_route.h"
#include "ui/metrics/device_pixel_aligned.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class ScaledDialogs : public DialogWindow {
 protected:
  void SetUp() override {
    DialogWindow::SetUp();
    if (window->devicePixelRatioF() != 1.5) GTEST_SKIP() << "runs only under QT_SCALE_FACTOR=1.5";
  }

  QvDialog* open() {
    task_ = std::make_unique<QCoro::Task<std::optional<bool>>>(
        showDialogRoute<bool>(home, [this](DialogCloser<bool> closer) {
          closer_ = std::make_unique<DialogCloser<bool>>(closer);
          QvDialogSpec spec;
          spec.title = u"Delete this song?"_s;
          spec.content = new QLabel(u"It goes to the trash for 30 days."_s);
          spec.confirmLabel = u"Delete"_s;
          return new QvDialog(std::move(spec));
        }));
    QApplication::processEvents();
    return static_cast<QvDialog*>(static_cast<DialogRoute*>(navigator->currentRoute())->dialog());
  }

  // The window painted in device pixels.
  QImage grabDevicePixels() {
    const qreal ratio = window->devicePixelRatioF();
    QImage image((QSizeF(window->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    window->render(&image);
    return image;
  }

  std::unique_ptr<QCoro::Task<std::optional<bool>>> task_;
  std::unique_ptr<DialogCloser<bool>> closer_;
};

TEST_F(ScaledDialogs, Look_ScaleFactor1_5_SurfaceEdgeFallsOnAWholeDevicePixel) {
  // A light theme draws no border, so the edge is the dialog background
  // straight against the dimmed page.
  const auto light = std::find_if(kAppThemeChoices.begin(), kAppThemeChoices.end(),
                                  [](AppThemeChoice c) { return !buildAppTheme(c).isDark(); });
  ASSERT_NE(light, kAppThemeChoices.end());
  build(*light);
  QvDialog* dialog = nullptr;
  int left = 0;
  // A window width that puts the surface's left edge on an odd logical
  // pixel, i.e. half-way through a device pixel at 1.5.
  for (int w = 801; w <= 804; ++w) {
    resizeWindow(w, 600);
    if (!dialog) dialog = open();
    QApplication::processEvents();
    left = dialog->surface()->mapTo(window.get(), QPoint()).x();
    if (left % 2 == 1) break;
  }
  ASSERT_EQ(left % 2, 1);
  const QImage image = grabDevicePixels();
  const QRect surface(dialog->surface()->mapTo(window.get(), QPoint()), dialog->surface()->size());
  const QColor inside = image.pixelColor(qRound(surface.center().x() * 1.5), qRound(surface.center().y() * 1.5));
  // Walks from the page into the surface along one line of device pixels:
  // every pixel is page or surface, and the change falls on `edge`.
  const auto expectSharpEdge = [&](const char* name, int edge, int step, auto pixelAt) {
    const QColor page = pixelAt(edge - 6 * step);
    ASSERT_NE(page, inside) << name;
    for (int i = -3; i <= 3; ++i) {
      const QColor c = pixelAt(edge + i * step);
      EXPECT_EQ(c, i < 0 ? page : inside) << name << " edge, " << i << " device pixels in: " << c.name().toStdString();
    }
  };
  const int midX = qRound(surface.center().x() * 1.5);
  const int midY = qRound(surface.center().y() * 1.5);
  const auto row = [&](int x) { return image.pixelColor(x, midY); };
  const auto column = [&](int y) { return image.pixelColor(midX, y); };
  expectSharpEdge("left", qRound(surface.left() * 1.5), 1, row);
  expectSharpEdge("right", qRound((surface.right() + 1) * 1.5) - 1, -1, row);
  expectSharpEdge("top", qRound(surface.top() * 1.5), 1, column);
  expectSharpEdge("bottom", qRound((surface.bottom() + 1) * 1.5) - 1, -1, column);
  writeTestImage(image, u"ui", u"dialog_scaled_1_5");
  closer_->dismiss();
}

}  // namespace
