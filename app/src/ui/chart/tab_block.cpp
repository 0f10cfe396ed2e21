/*
 * Shapes tablature once, scales it to the width it is given and pans what still overflows. A block
 * is short-lived, while its state holds the pan and the shaped text, and is handed to the next
 * block at the same row. `layout` picks the scale and writes the overflow into the pan; the pan's
 * signal then switches the block between its plain and its pannable form. `paint` follows that
 * form, and pointer moves feed the pan.
 */
#include "ui/chart/tab_block.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kOuterY = 4;
constexpr qreal kPadX = 10;
constexpr qreal kPadY = 8;
constexpr qreal kTabBlockRadius = 6;
constexpr qreal kFade = 16;
constexpr qreal kDragSlop = 4;
constexpr qreal kStaffAlpha = 0.45;
constexpr qreal kShadeAlpha = 0.05;

bool isStaff(QChar c) { return c == u'-' || c == u'|' || c == u'='; }

}  // namespace

std::vector<TabInkRun> tabInkSpan(const QString& text, const QColor& color) {
  std::vector<TabInkRun> runs;
  QColor dim = color;
  dim.setAlphaF(kStaffAlpha);
  qsizetype start = 0;
  // Runs one past the end so that the last run is closed too. "e|--3" gives "e", "|--" and "3"; an
  // empty text gives no runs. Joined again the runs are the whole text, which `buildText` relies
  // on when it counts positions.
  for (qsizetype i = 1; i <= text.size(); ++i) {
    if (i < text.size() && isStaff(text[i]) == isStaff(text[start])) continue;
    const bool staff = isStaff(text[start]);
    runs.push_back({text.mid(start, i - start), staff ? std::optional<QColor>(dim) : std::nullopt});
    start = i;
  }
  return runs;
}

QString tabHeadingText(const std::optional<QString>& label) {
  const QString trimmed = label ? label->trimmed() : QString();
  return trimmed.isEmpty() ? QStringLiteral("TAB") : trimmed.toUpper();
}

// ---------------------------------------------------------------- TabPan

void TabPan::setMax(qreal max) {
  if (max == max_) return;
  const bool wasOver = max_ > 0;
  max_ = max;
  if (offset_ > max_) offset_ = std::max(max_, qreal(0));
  // Only a change between fitting and overflowing matters to listeners: 40 to 60 stays silent, 40
  // to 0 does not.
  if (wasOver != (max_ > 0)) {
    // Never from inside layout: the form switches after the frame.
    QTimer::singleShot(0, this, [this] {
      if (!disposed_) Q_EMIT changed();
    });
  }
}

void TabPan::panBy(qreal dx) {
  // The content follows the finger, so the offset goes the other way: at offset 10 a drag of -5
  // gives 15. The upper bound is kept at 0 or more because `std::clamp` needs ordered bounds.
  const qreal next = std::clamp(offset_ - dx, qreal(0), std::max(max_, qreal(0)));
  if (next == offset_) return;
  offset_ = next;
  Q_EMIT changed();
}

QLinearGradient TabPan::fadeShader(const QRectF& rect) const {
  // The fade as a share of the width: 16 of 64 is 0.25, while 16 of 20 would be 0.8 and is held to
  // 0.5 so that the two fades do not cross.
  const qreal f = rect.width() > 0 ? std::clamp(kFade / rect.width(), qreal(0), qreal(0.5)) : 0.5;
  QLinearGradient gradient(rect.topLeft(), rect.topRight());
  // Only the alpha counts, since the gradient is used as a mask.
  const QColor opaque(255, 255, 255, 255);
  const QColor clear(255, 255, 255, 0);
  gradient.setColorAt(0, offset_ > 0 ? clear : opaque);
  gradient.setColorAt(f, opaque);
  gradient.setColorAt(1 - f, opaque);
  gradient.setColorAt(1, offset_ >= max_ ? opaque : clear);
  return gradient;
}

// ---------------------------------------------------------- TabBlockState

TabBlockState::TabBlockState() : pan_(std::make_unique<TabPan>()) {}

// Disposed before it is destroyed, so that a signal still queued by `setMax` is not sent.
TabBlockState::~TabBlockState() { pan().dispose(); }

// The returned reference shows the new runs after the next call with another text or colour.
const std::vector<TabInkRun>& TabBlockState::inkFor(const QString& text, const QColor& color) {
  if (inkColor_ && *inkColor_ == color && inkText_ == text) return ink_;
  inkText_ = text;
  inkColor_ = color;
  ink_ = tabInkSpan(text, color);
  ++inkBuilds_;
  return ink_;
}

const TabBlockState::Shaped* TabBlockState::shapedFor(const QString& text, const QColor& color, qreal fontSize) const {
  // Text, colour and size must all match: the colour is part of the shaping through the dimmed
  // formats, and the size sets the line positions.
  if (!shaped_ || shapedText_ != text || shapedColor_ != color || shapedSize_ != fontSize) return nullptr;
  return &*shaped_;
}

void TabBlockState::keepShaped(const QString& text, const QColor& color, qreal fontSize, Shaped shaped) {
  shapedText_ = text;
  shapedColor_ = color;
  shapedSize_ = fontSize;
  shaped_ = std::move(shaped);
}

std::shared_ptr<TabBlockState> TabBlockStates::at(size_t row, const QStringList& lines, const QColor& color,
                                                  qreal fontSize) {
  std::shared_ptr<TabBlockState>& state = states_[row];
  if (!state) state = std::make_shared<TabBlockState>();
  const QString text = TabBlock::joinedText(lines);
  // Nothing is shaped for an empty text, so there is nothing to look for in the other rows.
  if (text.isEmpty() || state->shapedFor(text, color, fontSize)) return state;
  for (const auto& [other, kept] : states_) {
    const TabBlockState::Shaped* shaped = other != row && kept ? kept->shapedFor(text, color, fontSize) : nullptr;
    if (!shaped) continue;
    // The copy shares the layout itself, which is const; the pan stays each row's own.
    state->keepShaped(text, color, fontSize, *shaped);
    break;
  }
  return state;
}

void TabBlockStates::keepOnly(const std::vector<size_t>& rows) {
  // Only the map's share is dropped: a block that still holds its state keeps it alive.
  std::erase_if(states_,
                [&](const auto& entry) { return std::find(rows.begin(), rows.end(), entry.first) == rows.end(); });
}

// ---------------------------------------------------------------- TabBlock

TabBlock::TabBlock(QStringList lines, qreal fontSize, QColor color, std::shared_ptr<TabBlockState> state)
    : lines_(std::move(lines)), fontSize_(fontSize), color_(std::move(color)), state_(std::move(state)) {
  buildText();
  // A kept pan that overflows shows its pannable form at once.
  pannable_ = pan().max() > 0;
  // The pan can outlive this block, as the state is shared, and the lambda holds a bare `this`;
  // the destructor must therefore cut the connection.
  panChanged_ = QObject::connect(&pan(), &TabPan::changed, &pan(), [this] {
    pannable_ = pan().max() > 0;
    markNeedsPaint();
  });
}

TabBlock::~TabBlock() { QObject::disconnect(panChanged_); }

ChartTextStyle TabBlock::textStyle(qreal fontSize, const QColor& color) {
  ChartTextStyle style;
  style.families = {QStringLiteral("JetBrains Mono"), QStringLiteral("Consolas"), QStringLiteral("Menlo"),
                    QStringLiteral("Courier New"), QStringLiteral("monospace")};
  style.size = fontSize;
  style.letterSpacing = 0;
  style.lineHeightFactor = 1.0;
  style.color = color;
  return style;
}

void TabBlock::buildText() {
  joined_ = joinedText(lines_);
  ++textBuilds_;
  const std::vector<TabInkRun>& ink = state_->inkFor(joined_, color_);
  if (joined_.isEmpty()) {
    text_.reset();
    textSize_ = QSizeF();
    return;
  }
  // A shaping kept from an earlier block, or copied from another row, saves the work below.
  if (const TabBlockState::Shaped* kept = state_->shapedFor(joined_, color_, fontSize_)) {
    text_ = kept->layout;
    textSize_ = kept->size;
    return;
  }
  const ChartTextStyle style = textStyle(fontSize_, color_);
  QString shown = joined_;
  // `QTextLayout` breaks lines at the line separator, not at a newline. One character replaces
  // one, so the positions of the ink runs still hold.
  shown.replace(u'\n', QChar::LineSeparator);
  auto text = std::make_shared<QTextLayout>(shown, style.font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  text->setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  for (const TabInkRun& run : ink) {
    // Runs without a colour get no format and take the pen set in `paintText`.
    if (run.color) {
      QTextCharFormat format;
      format.setForeground(*run.color);
      formats.append({at, static_cast<int>(run.text.size()), format});
    }
    at += static_cast<int>(run.text.size());
  }
  text->setFormats(formats);
  text->setCacheEnabled(true);
  const qreal baseline = baselineInLineBox(style);
  qreal widest = 0;
  int index = 0;
  text->beginLayout();
  for (QTextLine line = text->createLine(); line.isValid(); line = text->createLine(), ++index) {
    // With wrapping off a line ends only at a separator; the width just has to be larger than any
    // tab.
    line.setLineWidth(1e7);
    // Puts each baseline at a fixed step of one font size, whatever ascent the font reports, so
    // the height below is simply lines times size: 6 lines at 14 are 84.
    line.setPosition(QPointF(0, index * fontSize_ + baseline - line.ascent()));
    widest = std::max(widest, line.naturalTextWidth());
  }
  text->endLayout();
  text_ = std::move(text);
  textSize_ = QSizeF(widest, lines_.size() * fontSize_);
  state_->keepShaped(joined_, color_, fontSize_, {text_, textSize_});
}

TabBlock::Fit TabBlock::fitFor(qreal maxWidth) const {
  if (!text_) return {1, QSizeF(), QSizeF()};
  const qreal boxWidth =
      std::isfinite(maxWidth) ? std::min(textSize_.width() + 2 * kPadX, maxWidth) : textSize_.width() + 2 * kPadX;
  const qreal inner = std::max(boxWidth - 2 * kPadX, qreal(0));
  const qreal u = textSize_.width();
  qreal scale = 1;
  // A tab 400 wide in a width of 320 has 300 inside the padding and is scaled by 0.75. In a width
  // of 200 it has 180 and would need 0.45; it stops at 0.55, is 220 wide and leaves 40 to pan.
  if (u > 0 && std::isfinite(maxWidth) && u > inner) scale = std::max(inner / u, kMinScale);
  const QSizeF text(std::min(u * scale, inner), textSize_.height() * scale);
  return {scale, QSizeF(boxWidth, text.height() + 2 * kPadY), text};
}

QSizeF TabBlock::drySize(const ChartHeaderConstraints& c) const {
  if (!text_) return c.constrain(QSizeF());
  // The same fit as in `layout`, but the scale and the pan stay untouched.
  const Fit fit = fitFor(c.maxWidth);
  return c.constrain({fit.box.width(), fit.box.height() + 2 * kOuterY});
}

qreal TabBlock::maxIntrinsicWidth() const { return text_ ? textSize_.width() + 2 * kPadX : 0; }

QSizeF TabBlock::layout(const ChartHeaderConstraints& c) {
  if (!text_) {
    setSize(c.constrain(QSizeF()));
    return size();
  }
  const Fit fit = fitFor(c.maxWidth);
  scale_ = fit.scale;
  fitText_ = fit.text;
  // A tab scaled to fit exactly must not overflow by a rounding error.
  const qreal overflow = textSize_.width() * scale_ - fitText_.width();
  pan().setMax(overflow > 1e-6 ? overflow : 0);
  setSize(c.constrain({fit.box.width(), fit.box.height() + 2 * kOuterY}));
  return size();
}

void TabBlock::paintText(QPainter& painter) const {
  // Moved before scaling, because the offset is counted in scaled pixels.
  painter.translate(-pan().offset(), 0);
  painter.scale(scale_, scale_);
  painter.setPen(color_);
  text_->draw(&painter, QPointF());
}

void TabBlock::paint(QPainter& painter) const {
  if (!text_ || fitText_.width() <= 0 || fitText_.height() <= 0) return;
  painter.save();
  QColor shade = color_;
  shade.setAlphaF(kShadeAlpha);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  painter.drawRoundedRect(QRectF(0, kOuterY, size().width(), size().height() - 2 * kOuterY), kTabBlockRadius,
                          kTabBlockRadius);
  painter.translate(kPadX, kOuterY + kPadY);
  // Only the sideways overflow is cut; the padding above and below stays.
  const QRectF clip(0, -kPadY, fitText_.width(), fitText_.height() + 2 * kPadY);
  if (!pannable_) {
    // Layout has already found an overflow, but the pan's signal has not come yet: for that time
    // the text is cut hard, without a fade.
    if (pan().max() > 0) painter.setClipRect(clip, Qt::IntersectClip);
    paintText(painter);
    painter.restore();
    return;
  }
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // The mask below multiplies the alpha of everything already on its surface, so the text needs a
  // transparent layer of its own; done directly it would also wipe the shade and whatever lies
  // under it.
  QImage layer((clip.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter content(&layer);
    content.setRenderHints(painter.renderHints());
    content.translate(0, kPadY);
    paintText(content);
    content.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // The mask covers the whole layer, so it must not follow the pan and scale that `paintText`
    // left on this painter.
    content.resetTransform();
    const QRectF bounds(QPointF(), clip.size());
    content.fillRect(bounds, pan().fadeShader(bounds));
  }
  painter.drawImage(clip.topLeft(), layer);
  painter.restore();
}

bool TabBlock::hitTest(const QPointF&) const { return pannable_; }

void TabBlock::pointerPress(const QPointF& point) {
  drag_ = Drag::deciding;
  dragStart_ = point;
  dragLast_ = point;
}

void TabBlock::pointerMove(const QPointF& point) {
  if (drag_ == Drag::deciding) {
    const QPointF moved = point - dragStart_;
    // The first clear movement decides for the rest of the drag: (5, 3) pans, while (5, 6) and the
    // tie (5, 5) count as vertical and never pan.
    if (std::abs(moved.x()) > kDragSlop && std::abs(moved.x()) > std::abs(moved.y())) {
      drag_ = Drag::horizontal;
    } else if (std::abs(moved.y()) > kDragSlop) {
      drag_ = Drag::vertical;
    }
  }
  // Only the step since the last move is applied, so the way covered while deciding does not make
  // the text jump.
  if (drag_ == Drag::horizontal) pan().panBy(point.x() - dragLast_.x());
  dragLast_ = point;
}

void TabBlock::pointerRelease(const QPointF&) { drag_ = Drag::none; }

bool TabBlock::takesHorizontalDragAt(const QPointF&) const { return pannable_; }

QList<ChartAccessibleElement> TabBlock::accessibleElements() const {
  if (!text_) return {};
  return {{QStringLiteral("tab"), joined_, QRectF(QPointF(), size())}};
}

}  // namespace qv
