/*
 * Wraps a row's content between painted layers and fades their colours as the row's state changes.
 * Highlight, list focus and the check state each end in follow(), which makes the layers now
 * needed, works out the target border and ink colours and moves the drawn colours towards them.
 * The stacking order, from the bottom, is surface, ink, content, frame; layers stand outside the
 * layout, so their geometry and order are kept up by hand. The content is either the child itself
 * or, in multi-selection, an overlay built around it.
 */
#include "ui/library/library_row_highlight.h"

#include "ui/foundation/cached_pixmap.h"
#include "ui/library/multi_select_check.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {
namespace {

constexpr qreal kRowFrameWidth = 2;
constexpr qreal kRowInkOpacity = 0.12;

// One painted layer of the row, below or above its content.
class RowLayer final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  // Layers cover the whole row and the frame lies above the content, so mouse events must pass
  // through them to reach the child.
  RowLayer(const QString& key, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(key);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, QRectF(rect()));
  }

 private:
  Paint paint_;
};

// Whether a colour draws anything: an invalid one (a row's colours before
// their first target) reads as opaque but draws nothing.
bool draws(const QColor& color) { return color.isValid() && color.alpha() > 0; }

// A card's rounded surface, filled once per size, colour and pixel ratio:
// every tile of a grid has the same card, and the antialiased rounded fill
// was a tenth of each frame of tiles.
QPixmap cardSurface(QSize size, const QColor& color, qreal ratio) {
  // Colour goes into the key while size and pixel ratio are passed beside it, so a theme change or
  // a move to a screen of another density gets a pixmap of its own.
  return cachedPaintedPixmap(
      QStringLiteral("qv-card-surface:%1").arg(color.rgba(), 0, 16), size, ratio, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kLibraryRowCardRadius, kLibraryRowCardRadius);
      });
}

// Keeps the red, green and blue and drops only the alpha, so a fade to or from this colour changes
// opacity alone. A fade to plain transparent black would darken on its way.
QColor transparentOf(QColor color) {
  color.setAlpha(0);
  return color;
}

}  // namespace

LibraryRowHighlight::LibraryRowHighlight(bool highlighted, QWidget* child, QWidget* parent)
    : LibraryRowHighlight(highlighted, child, LibraryRowHighlightOptions{}, parent) {}

LibraryRowHighlight::LibraryRowHighlight(bool highlighted, QWidget* child, LibraryRowHighlightOptions options,
                                         QWidget* parent)
    : QWidget(parent), highlighted_(highlighted), options_(std::move(options)), child_(child) {
  setObjectName(QStringLiteral("library-row-highlight"));
  const bool card = options_.card;
  if (options_.decoration || card) {
    surface_ = new RowLayer(
        card && !options_.decoration ? QStringLiteral("library-row-surface") : QStringLiteral("library-row-decoration"),
        [this](QPainter& painter, const QRectF& box) {
          painter.setPen(Qt::NoPen);
          // A decoration wins over the card: with both set, the fill and top line are painted and
          // the card surface is skipped. The theme is read at each paint, so no colour is stored
          // here that could go stale.
          if (const auto& decoration = options_.decoration) {
            const AppTheme& theme = themeForPainting(this);
            painter.fillRect(box, decoration->fromTheme ? theme.scheme.surfaceContainerHigh : decoration->color);
            painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1),
                             decoration->fromTheme ? theme.scheme.outlineVariant : decoration->topBorder);
            return;
          }
          painter.drawPixmap(box.topLeft(),
                             cardSurface(box.size().toSize(), themeForPainting(this).scheme.surfaceContainer,
                                         painter.device()->devicePixelRatioF()));
        },
        this);
  }
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  if (child_) fill->addWidget(child_);
  // A report that repeats the known focus state is dropped, which leaves a running fade
  // undisturbed. Until the first report, `listFocused_` stays true.
  new ListFocusBuilder(this, [this](bool focused) {
    const bool changed = focused != listFocused_;
    listFocused_ = focused;
    if (changed) follow(true);
  });
  new ListItemCheckBuilder(this, [this](std::optional<bool> checked) { setChecked(checked); });
  // The first colours are taken without a fade, so a new row appears in its final state.
  follow(false);
}

void LibraryRowHighlight::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  follow(true);
}

// Three states count here: no value means no check at all, false an empty check, true a set one.
// Going from none to false therefore builds the overlay, false to true only updates it, and a
// return to none puts the bare child back into the layout. Without a child no overlay is made, but
// the ink still follows the state.
void LibraryRowHighlight::setChecked(std::optional<bool> checked) {
  const bool changed = checked != checked_;
  checked_ = checked;
  auto* fill = static_cast<QVBoxLayout*>(layout());
  if (checked && !overlay_ && child_) {
    fill->removeWidget(child_);
    overlay_ = MultiSelectCheck::overlay(child_, *checked, options_.hasLeadingStrip, options_.centerCheck,
                                         options_.checkRight);
    overlay_->setParent(this);
    fill->addWidget(overlay_);
    overlay_->show();
    child_->show();
  } else if (checked && overlay_) {
    static_cast<multi_select_detail::MultiSelectOverlay*>(overlay_)->setChecked(*checked);
  } else if (!checked && overlay_) {
    // The child is taken back before the overlay is retired, so that it does not go away with its
    // former parent. Changing a widget's parent hides it, hence the explicit show().
    fill->removeWidget(overlay_);
    child_->setParent(this);
    fill->addWidget(child_);
    child_->show();
    retireWidget(overlay_);
    overlay_ = nullptr;
  }
  // The content just put in may have landed on top of its siblings; the frame has to stay above
  // it.
  if (frame_) frame_->raise();
  if (changed) follow(true);
}

// Most rows of a list are neither highlighted nor checked: their ink and
// frame layers are made only once they have something to draw, which keeps
// building a screenful of rows cheap.
void LibraryRowHighlight::ensureLayers() {
  // Both the drawn and the target ink are tested: the target covers ink about to fade in, the
  // drawn one ink still fading out. Once made, a layer is kept even when its colour turns
  // transparent.
  if (!inkLayer_ && (draws(ink_) || draws(targetInkColor()))) {
    inkLayer_ = new RowLayer(
        QStringLiteral("library-row-ink"),
        [this](QPainter& painter, const QRectF& box) {
          if (ink_.alpha() == 0) return;
          if (!options_.card) {
            painter.fillRect(box, ink_);
            return;
          }
          QPainterPath clip;
          clip.addRoundedRect(box, kLibraryRowCardRadius, kLibraryRowCardRadius);
          painter.fillPath(clip, ink_);
        },
        this);
    inkLayer_->setGeometry(rect());
    // The ink goes right under whichever content is in place, the overlay or the bare child. The
    // surface is then lowered again, or the ink could end up beneath it and be hidden.
    if (QWidget* content = overlay_ ? overlay_ : child_)
      inkLayer_->stackUnder(content);
    else
      inkLayer_->lower();
    if (surface_) surface_->lower();
    inkLayer_->show();
  }
  // The highlight alone is enough to make the frame, even while the list lacks focus and the
  // border is transparent, so the layer is there when focus arrives.
  if (!frame_ && (highlighted_ || draws(border_))) {
    frame_ = new RowLayer(
        QStringLiteral("library-row-frame"),
        [this](QPainter& painter, const QRectF& box) {
          if (border_.alpha() == 0) return;
          painter.setPen(QPen(border_, kRowFrameWidth));
          painter.setBrush(Qt::NoBrush);
          // A pen is centred on its path, so the path moves in by half the pen width to keep the
          // whole stroke inside the widget. For a box 100 wide the line runs from 1 to 99 and the
          // 2-pixel stroke covers 0 to 2 and 98 to 100.
          const qreal inset = kRowFrameWidth / 2;
          const QRectF line = box.adjusted(inset, inset, -inset, -inset);
          if (options_.card)
            painter.drawRoundedRect(line, kLibraryRowCardRadius, kLibraryRowCardRadius);
          else
            painter.drawRect(line);
        },
        this);
    frame_->setGeometry(rect());
    frame_->raise();
    frame_->show();
  }
}

QColor LibraryRowHighlight::targetBorderColor() const {
  const AppTheme* theme = findThemeOf(this);
  const QColor primary = theme ? theme->scheme.primary : QColor(Qt::black);
  return highlighted_ && listFocused_ ? primary : transparentOf(primary);
}

QColor LibraryRowHighlight::targetInkColor() const {
  const AppTheme* theme = findThemeOf(this);
  const QColor primary = theme ? theme->scheme.primary : QColor(Qt::black);
  // Highlighted and checked rows share one tint, so a row that is both looks no stronger.
  // Otherwise a plain row is filled with the theme's surface colour, while a decorated row or a
  // card gets that colour at zero alpha, which lets its own background show.
  if (highlighted_ || checked_.value_or(false)) {
    QColor ink = primary;
    ink.setAlphaF(kRowInkOpacity);
    return ink;
  }
  const QColor surface = theme ? theme->scheme.surface : QColor(Qt::white);
  if (options_.decoration || options_.card) return transparentOf(surface);
  return surface;
}

void LibraryRowHighlight::follow(bool animate) {
  // The layers come first, because animateTo() only repaints layers that exist and makes none
  // itself.
  ensureLayers();
  animateTo(borderAnimation_, kLibraryRowFrameDuration, border_, &LibraryRowHighlight::frame_, targetBorderColor(),
            animate);
  animateTo(inkAnimation_, kLibraryRowInkDuration, ink_, &LibraryRowHighlight::inkLayer_, targetInkColor(), animate);
}

void LibraryRowHighlight::animateTo(QVariantAnimation*& animation, std::chrono::milliseconds duration, QColor& value,
                                    QWidget* LibraryRowHighlight::*layer, const QColor& target, bool animate) {
  // Stopping leaves `value` at the colour last shown, and the new run starts from there. A
  // highlight removed halfway through its fade thus goes back from the half-faded colour without a
  // jump.
  if (animation) animation->stop();
  // Sets the colour at once when no fade is wanted, when no colour has been set yet and so there
  // is nothing to fade from, or when the target is already shown.
  if (!animate || !value.isValid() || value == target) {
    value = target;
    if (inkLayer_) inkLayer_->update();
    if (frame_) frame_->update();
    return;
  }
  // Made at the first change: most rows of a list never animate.
  if (!animation) {
    animation = new QVariantAnimation(this);
    animation->setDuration(static_cast<int>(duration.count()));
    // The connection is made once and serves every later run. `value` refers to a member of this
    // row, which also owns the animation, so the reference holds for as long as the animation can
    // run. The layer is looked up through the member pointer at each step, so one made after this
    // connection is still repainted.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, &value, layer](const QVariant& shown) {
      value = shown.value<QColor>();
      if (QWidget* drawn = this->*layer) drawn->update();
    });
  }
  animation->setStartValue(value);
  animation->setEndValue(target);
  animation->start();
}

bool LibraryRowHighlight::event(QEvent* event) {
  // A new place may mean a new theme: take its colours at once.
  if (event->type() == QEvent::ParentChange || event->type() == ScopeChangeEvent::type()) follow(false);
  return QWidget::event(event);
}

void LibraryRowHighlight::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the layers, so they take the row's new size here; those not made yet are
  // skipped and get their geometry when they are created.
  for (QWidget* layer : {surface_, inkLayer_, frame_}) {
    if (layer) layer->setGeometry(rect());
  }
  if (surface_) surface_->lower();
  if (frame_) frame_->raise();
}

}  // namespace qv
