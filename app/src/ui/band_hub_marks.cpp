/*
 * Turns SVG path text and hand-built polygons into shapes that are cached on first use and filled
 * at whatever box size is asked for. The three widgets paint nothing themselves: each owns a child
 * KeylineMark and gives it a callback that draws the shape into the box it receives. The apple and
 * the envelope resolve their colour inside that callback, so a new colour or a theme change above
 * needs only a repaint of the frame, not a rebuild.
 */
#include "ui/band_hub_marks.h"

#include "ui/foundation/scope.h"
#include "ui/lucide_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The G on an 18 x 18 design square, one path per colour.
struct GoogleMarkPiece {
  QRgb color;
  const char16_t* data;
};

constexpr std::array<GoogleMarkPiece, 4> kMarkGooglePieces{{
    {kGoogleBlue,
     u"M17.64 9.2 C17.64 8.563 17.583 7.949 17.476 7.36 H9 V10.841 H13.844 C13.635 11.966 13.001 12.919 12.048 "
     u"13.558 V15.816 H14.956 C16.658 14.249 17.64 11.942 17.64 9.2 Z"},
    {kGoogleGreen,
     u"M9 18 C11.43 18 13.467 17.194 14.956 15.82 L12.048 13.561 C11.242 14.101 10.211 14.421 9 14.421 C6.656 "
     u"14.421 4.672 12.837 3.964 10.71 H0.957 V13.042 A8.997 8.997 0 0 0 9 18 Z"},
    {kGoogleYellow,
     u"M3.964 10.71 A5.41 5.41 0 0 1 3.682 9 C3.682 8.407 3.784 7.83 3.964 7.29 V4.958 H0.957 A8.996 8.996 0 0 0 0 "
     u"9 C0 10.452 0.348 11.827 0.957 13.042 L3.964 10.71 Z"},
    {kGoogleRed,
     u"M9 3.58 C10.321 3.58 11.508 4.034 12.44 4.925 L15.022 2.345 C13.463 0.891 11.426 0 9 0 A8.997 8.997 0 0 0 "
     u"0.957 4.958 L3.964 7.29 C4.672 5.163 6.656 3.58 9 3.58 Z"},
}};

constexpr qreal kMarkGoogleDesign = 18;

// The apple on its 376.4 x 447.9 design box: the body with the bite on the
// right, and the leaf above it.
constexpr char16_t kMarkApplePath[] =
    u"M188 128 C215 128 250 105 290 105 C325 105 352 122 370 148 C330 172 318 205 318 235 C318 270 340 300 376.4 "
    u"318 C362 360 340 400 315 428 C298 445 282 447.9 265 447.9 C240 447.9 225 436 188 436 C151 436 136 447.9 111 "
    u"447.9 C94 447.9 78 445 61 428 C25 390 0 320 0 255 C0 160 55 105 120 105 C150 105 165 128 188 128 Z "
    u"M188 103 C186 60 212 16 284 0 C288 46 258 96 188 103 Z";
// Width over height here equals kAppleAspect, as 20 / 16 equals kEmailAspect for the envelope
// below. A box of that aspect scales both axes alike; changing one of the pair without the other
// would stretch the mark.
constexpr qreal kMarkAppleDesignWidth = 376.4;
constexpr qreal kMarkAppleDesignHeight = 447.9;

constexpr qreal kMarkEnvelopeDesignWidth = 20;
constexpr qreal kMarkEnvelopeDesignHeight = 16;

// Parsed and brushed once, on first use, and shared by every G.
struct GoogleMarkPaints {
  // Both arrays are indexed like kMarkGooglePieces, so entry i of each belongs to the same piece.
  std::array<QPainterPath, 4> paths;
  std::array<QBrush, 4> brushes;
};

// The function-local static is built by the first call, and the reference returned stays valid for
// later paints.
const GoogleMarkPaints& markGooglePaints() {
  static const GoogleMarkPaints paints = [] {
    GoogleMarkPaints made;
    for (std::size_t i = 0; i < kMarkGooglePieces.size(); ++i) {
      made.paths[i] = parseSvgPathData({QString::fromUtf16(kMarkGooglePieces[i].data)});
      made.brushes[i] = QBrush(QColor::fromRgb(kMarkGooglePieces[i].color));
    }
    return made;
  }();
  return paints;
}

const QPainterPath& markApplePath() {
  static const QPainterPath path = [] {
    QPainterPath parsed = parseSvgPathData({QString::fromUtf16(kMarkApplePath)});
    // QPainterPath starts with the odd-even rule, under which an area covered twice becomes a
    // hole. The body and the leaf are separate subpaths of one path, so the winding rule is set to
    // keep them solid.
    parsed.setFillRule(Qt::WindingFill);
    return parsed;
  }();
  return path;
}

// The outline and the flap lines remain inked under the even-odd rule: the
// rounded outer box less the flap triangle and the body below the V.
const QPainterPath& markEnvelopePath() {
  static const QPainterPath path = [] {
    QPainterPath made;
    made.setFillRule(Qt::OddEvenFill);
    made.addRoundedRect(QRectF(0, 0, kMarkEnvelopeDesignWidth, kMarkEnvelopeDesignHeight), 2, 2);
    // Down the middle at x = 10, y = 1 lies in the outer box alone and is inked; y = 4 is also in
    // this triangle, so it is clear; y = 8 falls between the triangle's tip at 7 and the body's
    // notch at 9 and is inked as the flap line; y = 12 is in the body and clear.
    made.addPolygon(QPolygonF({{18, 2}, {10, 7}, {2, 2}, {18, 2}}));
    made.addPolygon(QPolygonF({{18, 14}, {2, 14}, {2, 4}, {10, 9}, {18, 4}, {18, 14}}));
    return made;
  }();
  return path;
}

// The path stays in design units and the painter is scaled instead: a 10 x 8 box for a 20 x 16
// design gives 0.5 on both axes. The save and restore pair keeps that scale from reaching the
// caller's later drawing.
void markFillScaled(QPainter& painter, const QSizeF& box, QSizeF design, const QPainterPath& path,
                    const QBrush& brush) {
  painter.save();
  painter.scale(box.width() / design.width(), box.height() / design.height());
  painter.fillPath(path, brush);
  painter.restore();
}

// The colour of a mark given none, looked up where it sits.
QColor markAppleDefault(QWidget* view) {
  return themeForPainting(view).isDark() ? QColor(Qt::white) : QColor(Qt::black);
}

// The surrounding icon theme wins when it names a colour; the scheme's on-surface colour is the
// fallback.
QColor markIconDefault(QWidget* view) {
  const std::optional<QColor> ambient = iconThemeOf(view).color;
  return ambient.value_or(themeForPainting(view).scheme.onSurface);
}

// The host becomes the frame's parent and so deletes it. The host's size is fixed to the frame's,
// which must therefore be known once the frame is constructed. Mouse events pass through the frame
// to the host.
KeylineMark* markFrameIn(QWidget* host, qreal size, qreal keyline, qreal aspect, KeylinePainter painter) {
  auto* frame = new KeylineMark(size, keyline, aspect, std::move(painter), host);
  frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  host->setFixedSize(frame->size());
  host->setAttribute(Qt::WA_TranslucentBackground);
  return frame;
}

}  // namespace

void paintGoogleG(QPainter& painter, const QSizeF& box) {
  const GoogleMarkPaints& paints = markGooglePaints();
  painter.save();
  painter.scale(box.width() / kMarkGoogleDesign, box.height() / kMarkGoogleDesign);
  for (std::size_t i = 0; i < paints.paths.size(); ++i) painter.fillPath(paints.paths[i], paints.brushes[i]);
  painter.restore();
}

void paintApple(QPainter& painter, const QSizeF& box, const QColor& color) {
  markFillScaled(painter, box, {kMarkAppleDesignWidth, kMarkAppleDesignHeight}, markApplePath(), color);
}

void paintEnvelope(QPainter& painter, const QSizeF& box, const QColor& color) {
  markFillScaled(painter, box, {kMarkEnvelopeDesignWidth, kMarkEnvelopeDesignHeight}, markEnvelopePath(), color);
}

GoogleGLogo::GoogleGLogo(qreal size, QWidget* parent)
    : QWidget(parent), frame_(markFrameIn(this, size, kGoogleGKeyline, kGoogleGAspect, paintGoogleG)) {}

QSize GoogleGLogo::sizeHint() const { return frame_->size(); }

// The callback captures this and reads color_ at each paint rather than copying the colour, which
// is why setColor can simply store a value and update the frame.
AppleLogo::AppleLogo(qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      frame_(markFrameIn(this, size, kAppleKeyline, kAppleAspect,
                         [this](QPainter& painter, const QSizeF& box) { paintApple(painter, box, resolvedColor()); })) {
}

// No value returns the mark to its default colour. The optionals are compared, not the resolved
// colours, so going from none to an explicit black repaints even on a light theme.
void AppleLogo::setColor(std::optional<QColor> color) {
  if (color == color_) return;
  color_ = std::move(color);
  frame_->update();
}

QColor AppleLogo::resolvedColor() const { return color_.value_or(markAppleDefault(const_cast<AppleLogo*>(this))); }

QSize AppleLogo::sizeHint() const { return frame_->size(); }

bool AppleLogo::event(QEvent* event) {
  // A theme change above: the default colour may flip.
  if (event->type() == ScopeChangeEvent::type()) frame_->update();
  return QWidget::event(event);
}

EmailMark::EmailMark(qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      frame_(markFrameIn(this, size, kEmailKeyline, kEmailAspect, [this](QPainter& painter, const QSizeF& box) {
        paintEnvelope(painter, box, resolvedColor());
      })) {}

void EmailMark::setColor(std::optional<QColor> color) {
  if (color == color_) return;
  color_ = std::move(color);
  frame_->update();
}

QColor EmailMark::resolvedColor() const { return color_.value_or(markIconDefault(const_cast<EmailMark*>(this))); }

QSize EmailMark::sizeHint() const { return frame_->size(); }

// The frame is updated even when a colour was given, in which case it paints the same again. The
// event still goes on to QWidget.
bool EmailMark::event(QEvent* event) {
  // A new icon colour or theme above: the frame paints with it.
  if (event->type() == ScopeChangeEvent::type()) frame_->update();
  return QWidget::event(event);
}

}  // namespace qv
