#pragma once

// The QR symbol of a band's join link on the invite card: error correction
// level L, the smallest version that holds the text, 116 logical pixels
// with a 10-pixel quiet zone, set on a white square with a further 6-pixel
// margin (128 in all).
//
// Thread: the UI thread for the view; qrModulesOf is pure (any thread).

#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

namespace qv {

inline constexpr int kBandCodeQrSymbolSide = 116;
inline constexpr int kBandCodeQrQuietZone = 10;
inline constexpr int kBandCodeQrMargin = 6;
inline constexpr int kBandCodeQrSide = kBandCodeQrSymbolSide + 2 * kBandCodeQrMargin;

// The modules of one symbol, row by row; side 0 when the text cannot be
// encoded (too long for any version).
struct QrModules {
  int side = 0;
  std::vector<bool> dark;

  bool isDark(int x, int y) const { return dark[static_cast<size_t>(y) * side + x]; }
};

// The symbol of `text` (as UTF-8) at level L, in the smallest version.
QrModules qrModulesOf(const QString& text);

// Paints the white square and the modules into the square `box` of side
// kBandCodeQrSide: each module a black square whose edges fall on whole
// device pixels, so that neighbours meet without seams.
void paintBandCodeQr(QPainter& painter, const QRectF& box, const QrModules& modules);

// The square in which module (x, y) is painted inside `box`.
QRectF bandCodeQrModuleRect(const QRectF& box, int side, int x, int y);

class BandCodeQr : public QWidget {
  Q_OBJECT
 public:
  explicit BandCodeQr(const QString& text, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  const QrModules& modules() const { return modules_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QrModules modules_;
};

}  // namespace qv
