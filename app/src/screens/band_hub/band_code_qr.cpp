/*
 * Encodes a text as a QR symbol with libqrencode and paints it as black squares on white.
 * qrModulesOf copies the symbol into a plain grid of flags, which BandCodeQr computes once at
 * construction and paintBandCodeQr reads at every paint. A text that cannot be encoded gives side
 * 0, and then just the white square is painted.
 */
#include "screens/band_hub/band_code_qr.h"

#include <qrencode.h>
#include <QPainter>
#include <cmath>
#include <memory>

namespace qv {

QrModules qrModulesOf(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // Version 0 lets the encoder pick the smallest one; case-sensitive, so
  // the code's letters stay as they are.
  std::unique_ptr<QRcode, void (*)(QRcode*)> symbol(
      QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
  QrModules modules;
  if (!symbol) return modules;
  modules.side = symbol->width;
  modules.dark.resize(static_cast<size_t>(modules.side) * modules.side);
  // The lowest bit of each libqrencode byte says whether the module is dark; the other bits carry
  // details of its role.
  for (size_t i = 0; i < modules.dark.size(); ++i) modules.dark[i] = (symbol->data[i] & 1) != 0;
  return modules;
}

QRectF bandCodeQrModuleRect(const QRectF& box, int side, int x, int y) {
  const qreal inset = kBandCodeQrMargin + kBandCodeQrQuietZone;
  const qreal area = box.width() - 2 * inset;
  // Rounds shared edges instead of a module width, so neighbours meet exactly. In a 128 box at 0
  // with side 29, the edges fall at 16, 19 and 23, making the first two modules 3 and 4 wide.
  const auto edge = [&](qreal origin, int index) { return std::round(origin + inset + area * index / side); };
  const qreal left = edge(box.left(), x);
  const qreal top = edge(box.top(), y);
  return QRectF(left, top, edge(box.left(), x + 1) - left, edge(box.top(), y + 1) - top);
}

void paintBandCodeQr(QPainter& painter, const QRectF& box, const QrModules& modules) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(box, Qt::white);
  for (int y = 0; y < modules.side; ++y) {
    for (int x = 0; x < modules.side; ++x)
      if (modules.isDark(x, y)) painter.fillRect(bandCodeQrModuleRect(box, modules.side, x, y), Qt::black);
  }
  painter.restore();
}

BandCodeQr::BandCodeQr(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), modules_(qrModulesOf(text)) {
  setFixedSize(kBandCodeQrSide, kBandCodeQrSide);
}

void BandCodeQr::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBandCodeQr(painter, QRectF(rect()), modules_);
}

}  // namespace qv
