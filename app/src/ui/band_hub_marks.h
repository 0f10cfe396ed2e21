#pragma once

// The painted provider marks of the sign-in controls, each on the keyline
// frame (ui/widgets/keyline_mark.h) so that the G, the apple and the
// envelope look equally large side by side:
//
//   mark         keyline  aspect          colour
//   GoogleGLogo  5/6      1               the four brand colours
//   AppleLogo    5/6      376.4 / 447.9   given; else white on a dark theme,
//                                         black on a light one
//   EmailMark    0.75     1.25            given; else the icon colour where
//                                         it sits; else on-surface
//
// The painters are pure functions of the drawing box and the colour; the
// views are UI thread only.

#include <QColor>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

class KeylineMark;

inline constexpr qreal kGoogleGKeyline = 5.0 / 6.0;
inline constexpr qreal kGoogleGAspect = 1.0;
inline constexpr qreal kAppleKeyline = 5.0 / 6.0;
inline constexpr qreal kAppleAspect = 376.4 / 447.9;
inline constexpr qreal kEmailKeyline = 0.75;
inline constexpr qreal kEmailAspect = 1.25;

// The G's four colours: blue crossbar and right arc, green lower arc,
// yellow left arc, red upper arc.
inline constexpr QRgb kGoogleBlue = 0xFF4285F4;
inline constexpr QRgb kGoogleGreen = 0xFF34A853;
inline constexpr QRgb kGoogleYellow = 0xFFFBBC05;
inline constexpr QRgb kGoogleRed = 0xFFEA4335;

// Fill `box` (from the painter's origin) with the mark.
void paintGoogleG(QPainter& painter, const QSizeF& box);
void paintApple(QPainter& painter, const QSizeF& box, const QColor& color);
void paintEnvelope(QPainter& painter, const QSizeF& box, const QColor& color);

// The four-colour G in a square of `size`.
class GoogleGLogo final : public QWidget {
 public:
  explicit GoogleGLogo(qreal size, QWidget* parent = nullptr);
  KeylineMark* frame() const { return frame_; }
  QSize sizeHint() const override;

 private:
  KeylineMark* frame_;
};

// The apple with its bite and leaf.
class AppleLogo final : public QWidget {
 public:
  explicit AppleLogo(qreal size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  KeylineMark* frame() const { return frame_; }
  // Repaints only when the colour differs.
  void setColor(std::optional<QColor> color);
  // The colour it paints with now.
  QColor resolvedColor() const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::optional<QColor> color_;
  KeylineMark* frame_;
};

// The outlined envelope.
class EmailMark final : public QWidget {
 public:
  explicit EmailMark(qreal size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  KeylineMark* frame() const { return frame_; }
  // Repaints only when the colour differs.
  void setColor(std::optional<QColor> color);
  QColor resolvedColor() const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::optional<QColor> color_;
  KeylineMark* frame_;
};

}  // namespace qv
