/*
 * Draws and lays out a pill whose optional parts are created once, in the constructor, from the
 * options. Size and placement come from one walk in place, which rests on the cached result of
 * measure; sizeHint runs it dry and resizeEvent applies it. Colours are not cached: they are
 * resolved from the theme when painting, and passForeground hands the current one to the icons and
 * asks for repaints. Mouse and keyboard activation meet in tap, while the focus handlers decide
 * whether the ring shows.
 */
#include "ui/metadata_pill.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/tooltip.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kPillIconSize = 13;
constexpr int kRemovePadding = 3;
constexpr int kDotSize = 8;
constexpr qreal kMetadataPillRadius = 7;
constexpr qreal kRingRadius = 8;
constexpr qreal kMutedOpacity = 0.38;

// Used for both measuring and painting, so that the widths reserved match the glyphs drawn.
QFont runFont(const StyledRun& run, const QFont& base, TextScaler scaler) {
  QFont f = scaler.scaled(run.style.font(base));
  f.setStrikeOut(run.struckOut);
  return f;
}

// The pill's text: its runs on one line, painted with drawText.
class PillText : public QWidget {
 public:
  explicit PillText(MetadataPill* pill) : QWidget(pill), pill_(pill) {
    setObjectName(u"metadata-pill-text"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const TextScaler scaler = textScaleOf(pill_);
    const std::vector<StyledRun> runs = pill_->runs();
    // Without a value mark runs() returns exactly one run, so front() has an element. The text
    // drawn is the one measure cut to the maximum width, not the run's own.
    if (!pill_->options().valueMark) {
      painter.setFont(runFont(runs.front(), font(), scaler));
      painter.setPen(runs.front().style.color);
      painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pill_->shownText());
      return;
    }
    qreal x = 0;
    for (const StyledRun& run : runs) {
      const QFont f = runFont(run, font(), scaler);
      painter.setFont(f);
      painter.setPen(run.style.color);
      const qreal w = measureTextWidth(run.text, f);
      // The extra 1 keeps a glyph's edge from being clipped; x still advances by the exact width,
      // so the runs join without gaps.
      painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
      x += w;
    }
  }

 private:
  MetadataPill* pill_;
};

}  // namespace

TagNameDot::TagNameDot(int index, std::optional<qreal> fontSize, QWidget* parent)
    : TagDotBaseline(0, new TagDot(index, kDotSize), parent), fontSize_(fontSize.value_or(12)) {
  setFixedSize(kDotSize, kDotSize);
}

qreal TagNameDot::baseline() const {
  // At factor 1 and size 12 this is 3 + 4 = 7: the dot's centre, 4 below its top, ends up 3 above
  // the text's baseline.
  return textScaleOf(const_cast<TagNameDot*>(this)).factor * fontSize_ / 4 + kDotSize / 2.0;
}

bool TagNameDot::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) updateGeometry();
  return TagDotBaseline::event(event);
}

MetadataPill::MetadataPill(MetadataPillOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(u"metadata-pill"_s);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // passForeground looks this scope up again to recolour the icons, so it must exist before the
  // first call.
  new IconThemeScope(this, {kPillIconSize, std::nullopt});
  if (options_.icon) icon_ = new IconView(*options_.icon, kPillIconSize, std::nullopt, this);
  if (options_.tagColor) dot_ = new TagNameDot(*options_.tagColor, options_.fontSize, this);
  text_ = new PillText(this);
  if (options_.warning) {
    warning_ = new IconView(ViewIcon::errorOutline, kPillIconSize, std::nullopt, this);
    warning_->setObjectName(u"metadata-pill-warning"_s);
    // The hover tooltip needs the mouse events of this icon.
    warning_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    new HoverTooltip(warning_, {{*options_.warning, {}}});
  }
  if (options_.onRemove) {
    auto* remove = new IconButton(ViewIcon::cancel, kPillIconSize, kRemovePadding, std::nullopt, this);
    remove->setObjectName(u"metadata-pill-remove"_s);
    connect(remove, &QAbstractButton::clicked, this,
            [this] { runGuarded(u"metadata pill remove"_s, options_.onRemove); });
    remove_ = remove;
  }
  if (options_.onTap) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(options_.valueMark ? options_.valueMark->setlistValue : options_.text);
    // An empty widget carries the ring, which is laid over the whole pill. It is created after the
    // other children and so stacks above them, and it lets the mouse through so that the remove
    // button stays clickable.
    ring_ = new FocusRing(new QWidget, 0, kRingRadius, false, this);
    ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (options_.tooltip) {
      setShortcutTooltip(this, {*options_.tooltip, options_.tooltipShortcut.value_or(QString()), true});
    }
  } else {
    setFocusPolicy(Qt::NoFocus);
  }
  // Watched from the start, so that a move under another text scale is
  // seen even when none stood above the pill when it measured.
  onScopeChainChange(this, [this] { measure_.reset(); });
  watchTheme(this, [this](const AppTheme&) { passForeground(); });
  // Needs both the icon theme scope and text_, hence its place at the end.
  passForeground();
}

QColor MetadataPill::background() const {
  const ColorScheme& s = themeForPainting(const_cast<MetadataPill*>(this)).scheme;
  return options_.emphasised ? orElse(s.secondaryContainer, s.secondary) : orElse(s.surfaceContainerHigh, s.surface);
}

QColor MetadataPill::foreground() const {
  const ColorScheme& s = themeForPainting(const_cast<MetadataPill*>(this)).scheme;
  // Muted wins over emphasised here, while background still follows emphasised.
  if (options_.muted) return withAlpha(s.onSurface, kMutedOpacity);
  return options_.emphasised ? orElse(s.onSecondaryContainer, s.onSecondary) : onSurfaceVariantOf(s);
}

void MetadataPill::passForeground() {
  // The text reads foreground() when it paints, so a repaint is enough; a colour change leaves the
  // measured width valid.
  attachedTo<IconThemeScope>(this)->setIconTheme({kPillIconSize, foreground()});
  update();
  text_->update();
}

std::vector<StyledRun> MetadataPill::runs() const {
  TextStyle base;
  base.size = options_.fontSize;
  base.color = foreground();
  if (!options_.valueMark) return {{options_.text, base}};
  return options_.valueMark->span(base, themeForPainting(const_cast<MetadataPill*>(this)).accent());
}

const MetadataPill::Measure& MetadataPill::measure() const {
  if (measure_) return *measure_;
  const TextScaler scaler = textScaleOf(const_cast<MetadataPill*>(this));
  Measure m;
  TextStyle base;
  base.size = options_.fontSize;
  const QFontMetricsF metrics(scaler.scaled(base.font(font())));
  m.lineHeight = static_cast<int>(std::ceil(metrics.height()));
  m.ascent = metrics.ascent();
  qreal w = 0;
  const std::vector<StyledRun> shown = runs();
  for (const StyledRun& run : shown) w += measureTextWidth(run.text, runFont(run, font(), scaler));
  const int whole = static_cast<int>(std::ceil(w));
  // Rounded up so the text fits, then capped by the whole part of the maximum: a width of 80.3
  // becomes 81, and a maximum of 60.7 makes it 60. A value mark ignores the maximum.
  m.textWidth =
      options_.maxWidth && !options_.valueMark ? std::min(whole, static_cast<int>(*options_.maxWidth)) : whole;
  if (options_.valueMark) {
    for (const StyledRun& run : shown) m.shownText += run.text;
  } else {
    // The half pixel of slack keeps rounding from cutting a text that just fits.
    m.shownText = metrics.elidedText(options_.text, Qt::ElideRight, m.textWidth + 0.5);
  }
  measure_ = std::move(m);
  return *measure_;
}

QString MetadataPill::shownText() const { return measure().shownText; }

QMargins MetadataPill::padding() const { return {options_.icon ? 6 : 8, 3, options_.onRemove ? 4 : 8, 3}; }

// Walks the parts from left to right and moves them only when apply is set, so the size hint and
// the real layout come from the same sums. With an icon, a text 40 wide and nothing else, the
// width is 6 + 13 + 4 + 40 + 8 = 71.
QSize MetadataPill::place(bool apply) const {
  const QMargins p = padding();
  const Measure& m = measure();
  const int lineH = m.lineHeight;
  const int removeSide = kPillIconSize + 2 * kRemovePadding;
  // A remove button is 13 + 2 * 3 = 19 high and usually sets the height: with a line of 14 the
  // pill is 25 high and the text starts at 3 + 2 = 5.
  const int contentH = std::max(lineH, remove_ ? removeSide : kPillIconSize);
  const int h = contentH + p.top() + p.bottom();
  const auto centred = [&](int side) { return (h - side) / 2; };
  int x = p.left();
  if (icon_) {
    if (apply) icon_->setGeometry(x, centred(kPillIconSize), kPillIconSize, kPillIconSize);
    x += kPillIconSize + 4;
  }
  const int textTop = p.top() + (contentH - lineH) / 2;
  if (dot_) {
    // Its centre a quarter of the font size above the text's baseline.
    const qreal baseline = textTop + m.ascent;
    if (apply) dot_->move(x, static_cast<int>(std::lround(baseline - dot_->baseline())));
    x += kDotSize + 5;
  }
  const int textW = m.textWidth;
  // One pixel wider than measured, matching the slack in the text's drawing; x does not count it,
  // so it falls into the following gap or padding.
  if (apply) text_->setGeometry(x, textTop, textW + 1, lineH);
  x += textW;
  if (warning_) {
    x += 4;
    if (apply) warning_->setGeometry(x, centred(kPillIconSize), kPillIconSize, kPillIconSize);
    x += kPillIconSize;
  }
  if (remove_) {
    x += 2;
    if (apply) remove_->setGeometry(x, centred(removeSide), removeSide, removeSide);
    x += removeSide;
  }
  return {x + p.right(), h};
}

QSize MetadataPill::sizeHint() const { return place(false); }

void MetadataPill::resizeEvent(QResizeEvent*) {
  place(true);
  if (ring_) ring_->setGeometry(rect());
}

void MetadataPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kMetadataPillRadius, kMetadataPillRadius);
  painter.fillPath(shape, background());
  // The hover tint is for pills that act as buttons; event() asks for the repaint when the mouse
  // enters or leaves.
  if (options_.onTap && underMouse()) painter.fillPath(shape, withAlpha(foreground(), 0.08));
}

void MetadataPill::tap() {
  // The mouse handler calls this for plain pills too, so an absent callback must do nothing.
  if (options_.onTap) runGuarded(u"metadata pill"_s, options_.onTap);
}

void MetadataPill::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only inside the pill, so dragging off before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void MetadataPill::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding a key taps once. Keys not handled here are ignored and
  // pass on to the parent.
  if (options_.onTap && !event->isAutoRepeat() &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    tap();
    return;
  }
  event->ignore();
}

void MetadataPill::focusInEvent(QFocusEvent* event) {
  // OtherFocusReason is the default of setFocus(), so focus given by code shows the ring too.
  // Other reasons, such as the window becoming active again, leave it off.
  const bool keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                        event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
  if (keyboard != keyboardFocus_) {
    keyboardFocus_ = keyboard;
    if (ring_) ring_->setFocused(keyboard);
  }
  QWidget::focusInEvent(event);
}

void MetadataPill::focusOutEvent(QFocusEvent* event) {
  if (keyboardFocus_) {
    keyboardFocus_ = false;
    if (ring_) ring_->setFocused(false);
  }
  QWidget::focusOutEvent(event);
}

bool MetadataPill::event(QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
  switch (event->type()) {
    // Qt asks for a new layout itself.
    case QEvent::FontChange:
    case QEvent::StyleChange: measure_.reset(); break;
    default: break;
  }
  if (event->type() == ScopeChangeEvent::type()) {
    // The old measure must go before place runs. The children are placed at once because a new
    // scope can move them without changing the pill's size, in which case no resize event would
    // follow.
    measure_.reset();
    updateGeometry();
    place(true);
  }
  return QWidget::event(event);
}

}  // namespace qv
