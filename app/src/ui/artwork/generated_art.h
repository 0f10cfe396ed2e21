#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <utility>

class QPainter;

namespace qv {

struct ColorScheme;

// The eight line motifs of the generated covers, in hash order.
enum class GeneratedArtMotif { rings, arc, chevron, dotCluster, band, triangle, squares, wave };

// "GeneratedArtMotif." and the value's name.
QString toString(GeneratedArtMotif motif);

// A square cover drawn from a short seed (a song's title + "|" + artist, a
// setlist's or a band's name): a three-colour gradient in the hues of the
// theme above, with a white line motif on top. The same seed gives the same
// motif and direction everywhere; the theme only recolours it. No text, no
// rounded corners (callers clip), nothing cached.
//
// Thread: the UI thread; the statics are pure.
class GeneratedArt : public QWidget {
  Q_OBJECT
 public:
  GeneratedArt(QString seed, qreal size, QWidget* parent = nullptr);

  const QString& seed() const { return seed_; }
  qreal artSize() const { return size_; }
  QSize sizeHint() const override;

  // The seed's motif and gradient ends (as fractions of the square, y
  // downwards).
  static GeneratedArtMotif motifFor(const QString& seed);
  static std::pair<QPointF, QPointF> gradientDirectionFor(const QString& seed);
  // The seed's hue offset from the base hue (−13 … 13) and lightness lift
  // (0 … 0.06).
  static int hueOffsetFor(const QString& seed);
  static qreal lightnessLiftFor(const QString& seed);
  // The three gradient stops: at the base hue (`baseHue` + the seed's
  // offset) twice, then 35 % of the way towards `towardsHue`. Degrees.
  static std::array<QColor, 3> gradientColorsFor(const QString& seed, qreal towardsHue, qreal baseHue);
  // An opaque colour; the hue is taken modulo 360 first.
  static QColor hsl(qreal hue, qreal saturation, qreal lightness);
  // to − from folded into (−180, 180].
  static qreal hueStep(qreal from, qreal to);

  // Paints the cover of `seed` over `box` in the hues of `scheme`.
  static void paint(QPainter& painter, const QRectF& box, const QString& seed, const ColorScheme& scheme);
  // Paints `motif` alone over `box`, clipped to it.
  static void paintMotif(QPainter& painter, const QRectF& box, GeneratedArtMotif motif);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString seed_;
  qreal size_;
};

}  // namespace qv
