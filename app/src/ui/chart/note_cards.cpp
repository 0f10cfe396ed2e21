/*
 * Lays out and paints note cards with their tails, and stacks the cards of a list of notes.
 * NoteCardBody computes its geometry in relayout(), which fixes the size and places the scrolled
 * body text and its decoration; paintEvent() draws shadow, card, tail and band header from the
 * stored values. Changes of colour or elevation run on timer frames that move shown_ towards
 * target_. NoteCardStack derives each card's params, reuses cards by note id and adds up their
 * heights. Both classes lay out again on a scope change.
 */
#include "ui/chart/note_cards.h"

#include "ui/chart/chart_gesture_layer.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr qreal kHeaderAlpha = 0.7;
constexpr int kHeaderWeight = 600;
constexpr qreal kFloatingElevation = 3;
constexpr qreal kShadowAlpha = 0.18;

qreal unboundedWidth(const QString& text, const TextStyle& style, TextScaler scaler) {
  QTextLayout layout;
  layoutNoteText(layout, text, style, scaler, std::numeric_limits<qreal>::infinity());
  qreal width = 0;
  // The widest line decides, rounded up so that a whole-pixel width is never less than the text.
  for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
  return std::ceil(width);
}

}  // namespace

TextStyle noteBodyStyle(QWidget* view, qreal fontSize) {
  TextStyle style = themeForPainting(view).text.bodyMedium.withSize(fontSize);
  style.lineHeight = kNoteBodyLineHeight * fontSize;
  return style;
}

TextStyle noteHeaderStyle(QWidget* view, qreal fontSize) {
  TextStyle style = themeForPainting(view).text.bodyMedium.withSize(noteHeaderLabelSize(fontSize));
  style.weight = kHeaderWeight;
  return style;
}

void paintNoteTail(QPainter& painter, const QRectF& box, const QColor& color, NoteTailEdge edge) {
  QPolygonF triangle;
  switch (edge) {
    // The tip is the middle of the named edge and the base is the whole opposite edge: a box 12
    // wide and 6 high at the origin gives (6, 0), (12, 6) and (0, 6).
    case NoteTailEdge::top:
      triangle << QPointF(box.center().x(), box.top()) << box.bottomRight() << box.bottomLeft();
      break;
    case NoteTailEdge::bottom:
      triangle << QPointF(box.center().x(), box.bottom()) << box.topLeft() << box.topRight();
      break;
    case NoteTailEdge::left:
      triangle << QPointF(box.left(), box.center().y()) << box.topRight() << box.bottomRight();
      break;
    case NoteTailEdge::right:
      triangle << QPointF(box.right(), box.center().y()) << box.topLeft() << box.bottomLeft();
      break;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(triangle);
  painter.restore();
}

namespace detail {

// The body text, laid out once per relayout and painted from that layout.
class NoteBodyText final : public QWidget {
 public:
  explicit NoteBodyText(QWidget* parent) : QWidget(parent) {}
  // Returns the laid-out height.
  qreal setText(const QString& text, const TextStyle& style, TextScaler scaler, qreal width) {
    layout_ = std::make_unique<QTextLayout>();
    const qreal height = layoutNoteText(*layout_, text, style, scaler, width);
    color_ = style.color;
    // The widget is rounded up so that no partial pixel is cut off, while the returned height
    // stays exact for the card's own sums.
    resize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    update();
    return height;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!layout_) return;
    QPainter painter(this);
    // The text is drawn with the painter's pen, so the style's colour has to be set here.
    painter.setPen(color_);
    layout_->draw(&painter, QPointF(0, 0));
  }

 private:
  std::unique_ptr<QTextLayout> layout_;
  QColor color_;
};

// The always-visible bar and the bottom fade of an overflowing body; it
// takes no pointer events.
class NoteBodyDecor final : public QWidget {
 public:
  NoteBodyDecor(QScrollArea* area, QWidget* parent) : QWidget(parent), area_(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // This widget lies over the scroll area and is not repainted by its scrolling. A new value
    // moves the thumb and a new range changes its length.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { update(); });
  }
  void setColors(const QColor& card, const QColor& thumb) {
    card_ = card;
    thumb_ = thumb;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fade(0, height() - kNoteFadeHeight, 0, height());
    // The fade runs from the card colour at zero alpha to the full colour, so the text at the
    // lower edge melts into the card.
    QColor clear = card_;
    clear.setAlphaF(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, card_);
    painter.fillRect(QRectF(0, height() - kNoteFadeHeight, width(), kNoteFadeHeight), fade);
    const QScrollBar* bar = area_->verticalScrollBar();
    // The scroll maximum is the content height less the viewport, so adding the viewport gives the
    // content height back.
    const qreal content = bar->maximum() + area_->viewport()->height();
    if (content <= 0) return;
    // With height and viewport 100 and content 400 the thumb is 25 long; at value 150 of 300 its
    // top is 75 * 150 / 300 = 37.5. Content of 1000 would give 10, which is raised to 12 so the
    // thumb stays visible.
    const qreal thumb = std::max(qreal(height()) * area_->viewport()->height() / content, qreal(12));
    const qreal top = bar->maximum() > 0 ? (height() - thumb) * bar->value() / bar->maximum() : 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb_);
    painter.drawRoundedRect(QRectF(width() - kNoteScrollbarWidth, top, kNoteScrollbarWidth, thumb),
                            kNoteScrollbarWidth / 2, kNoteScrollbarWidth / 2);
  }

 private:
  QScrollArea* area_;
  QColor card_;
  QColor thumb_;
};

}  // namespace detail

// ---------------------------------------------------------------- NoteCardBody

NoteCardBody::NoteCardBody(NoteCardParams params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      bodyArea_(new QScrollArea(this)),
      bodyText_(new detail::NoteBodyText(nullptr)),
      decor_(new detail::NoteBodyDecor(bodyArea_, this)) {
  bodyArea_->setFrameShape(QFrame::NoFrame);
  bodyArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The built-in bar is hidden but still keeps value and range, from which NoteBodyDecor draws its
  // own thumb.
  bodyArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body text sets its own size in setText(), so the area must not resize it.
  bodyArea_->setWidgetResizable(false);
  bodyArea_->viewport()->setAutoFillBackground(false);
  bodyArea_->setAutoFillBackground(false);
  // The text is created without a parent; setWidget() makes the scroll area its owner.
  bodyArea_->setWidget(bodyText_);
  // setWidget() turns background filling on for its widget, so switching it off has to come after
  // that call, or the fill would hide the painted card.
  bodyText_->setAutoFillBackground(false);
  restoreDirectTouchDragBehavior(bodyArea_);
  relayout();
}

NoteCardBody::~NoteCardBody() = default;

void NoteCardBody::setParams(NoteCardParams params) {
  // The chart hands every kept card its params again after each build; only
  // a change of what the card shows lays it out again.
  const NoteCardParams& o = params_;
  // The edit callback and the timers are left out because they do not change the layout. The
  // comparison reads params_ through a reference, so it has to come before the new params are
  // moved in.
  const bool sameLook = o.body == params.body && o.floating == params.floating && o.showTail == params.showTail &&
                        o.tailEdge == params.tailEdge && o.tailOffset == params.tailOffset &&
                        o.isBandNote == params.isBandNote && o.authorLabel == params.authorLabel &&
                        o.fontSize == params.fontSize && o.cardMaxWidth == params.cardMaxWidth;
  // A scope put in above the card since its last layout counts too.
  const ColorScheme& scheme = themeForPainting(this).scheme;
  // Compared with the scale and colours stored by the last relayout().
  const bool sameScopes = textScaleOf(this).factor == scaleFactor_ && scheme.onTertiaryContainer == text_ && target_ &&
                          scheme.tertiaryContainer == target_->color;
  params_ = std::move(params);
  if (sameLook && sameScopes) {
    // The edit callback may have come or gone even when the look is the same, and the cursor shows
    // which.
    setCursor(params_.onEdit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return;
  }
  relayout();
}

// Room for the tail, on its own side only. relayout() adds these margins to the widget's size and
// cardRect() takes them off again, so both have to use the same values.
QMarginsF NoteCardBody::tailMargins() const {
  if (!params_.showTail) return {};
  switch (params_.tailEdge) {
    case NoteTailEdge::left: return {kNoteTailDepth, 0, 0, 0};
    case NoteTailEdge::right: return {0, 0, kNoteTailDepth, 0};
    case NoteTailEdge::top: return {0, kNoteTailDepth, 0, 0};
    case NoteTailEdge::bottom: return {0, 0, 0, kNoteTailDepth};
  }
  return {};
}

QRectF NoteCardBody::cardRect() const {
  const QMarginsF m = tailMargins();
  return QRectF(QPointF(m.left(), m.top()), QSizeF(width() - m.left() - m.right(), height() - m.top() - m.bottom()));
}

std::optional<QRectF> NoteCardBody::tailRect() const {
  if (!params_.showTail) return std::nullopt;
  const QRectF card = cardRect();
  switch (params_.tailEdge) {
    case NoteTailEdge::top:
    case NoteTailEdge::bottom: {
      // The tip follows the offset along the card's width, and the tail's base is centred on it.
      const qreal tip = card.left() + computeNoteTailCenterX(card.width(), params_.tailOffset);
      const qreal top = params_.tailEdge == NoteTailEdge::top ? 0 : card.bottom();
      return QRectF(tip - kNoteTailBase / 2, top, kNoteTailBase, kNoteTailDepth);
    }
    // Side tails sit at a fixed distance below the card's top; tailOffset plays no part here.
    case NoteTailEdge::left: return QRectF(0, card.top() + kNoteTailSideTop, kNoteTailDepth, kNoteTailBase);
    case NoteTailEdge::right: return QRectF(card.right(), card.top() + kNoteTailSideTop, kNoteTailDepth, kNoteTailBase);
  }
  return std::nullopt;
}

// Reads theme and text scale afresh, then measures, sizes and places everything. It also stores
// the text colour, the scale and the target shape that setParams() compares with later, so a
// change that affects the look has to end up here.
void NoteCardBody::relayout() {
  const AppTheme& theme = themeForPainting(this);
  text_ = theme.scheme.onTertiaryContainer;
  const TextScaler scaler = textScaleOf(this);
  scaleFactor_ = scaler.factor;
  const qreal f = params_.fontSize;
  const TextStyle body = noteBodyStyle(this, f).withColor(text_);
  const TextStyle header = noteHeaderStyle(this, f);

  // A given maximum width can only make the card narrower than the built-in one.
  const qreal limit = std::min(params_.cardMaxWidth.value_or(kNoteCardMaxWidth), kNoteCardMaxWidth);
  const bool alongEdge =
      params_.showTail && (params_.tailEdge == NoteTailEdge::top || params_.tailEdge == NoteTailEdge::bottom);
  headerHeight_ = params_.isBandNote ? estimateNoteHeaderHeight(header, scaler, f) : 0;
  // With a tail on the top or bottom edge the card takes the full limit instead of shrinking to
  // its text.
  if (alongEdge) {
    cardWidth_ = limit;
  } else {
    qreal natural = unboundedWidth(params_.body, body, scaler);
    if (params_.isBandNote) {
      // The header needs room for icon, gap and label; its height is taken as the icon's width.
      natural = std::max(natural, headerHeight_ + kNoteHeaderIconGap +
                                      (params_.authorLabel ? unboundedWidth(*params_.authorLabel, header, scaler) : 0));
    }
    // The limit is applied last, so a limit below the minimum width wins over that minimum.
    cardWidth_ = std::min(std::clamp(natural + 2 * kNoteCardPadX, kNoteCardMinWidth, kNoteCardMaxWidth), limit);
  }
  // A negative maximum width passed in ends as an empty card, not as a negative size.
  cardWidth_ = std::max(cardWidth_, qreal(0));

  // The body wraps at the limit the estimate assumes; a narrower card is
  // narrower only because its text is, so it wraps the same.
  const qreal textWidth = std::max(limit - 2 * kNoteCardPadX, qreal(0));
  const qreal wrapped = bodyText_->setText(params_.body, body, scaler, textWidth);
  const OverflowKey key{params_.body, body.size, body.weight, body.lineHeight, f, scaler.factor, limit};
  // A relayout for a new tail side or a floating change leaves this key as it was and skips the
  // second measuring. The counter goes up only when the text is really measured.
  if (overflowKey_ != key) {
    overflowKey_ = key;
    overflows_ = noteBodyOverflows(params_.body, body, scaler, f, limit);
    ++overflowMeasures_;
  }
  // Text above the maximum stays reachable by scrolling: 300 of text under a maximum of 200 shows
  // 200 and scrolls the rest.
  const qreal bodyHeight = std::min(wrapped, noteBodyMaxHeight(f));
  const qreal headerBlock = params_.isBandNote ? headerHeight_ + kNoteHeaderGap : 0;
  const qreal cardHeight = 2 * kNoteCardPadY + headerBlock + bodyHeight;

  const QMarginsF m = tailMargins();
  // Kept unrounded for the stack, which adds up many cards; only the widget's own size is rounded.
  layoutHeight_ = cardHeight + m.top() + m.bottom();
  setFixedSize(static_cast<int>(std::ceil(cardWidth_ + m.left() + m.right())),
               static_cast<int>(std::lround(layoutHeight_)));
  const QRectF bodyRect(m.left() + kNoteCardPadX, m.top() + kNoteCardPadY + headerBlock,
                        std::max(cardWidth_ - 2 * kNoteCardPadX, qreal(0)), bodyHeight);
  // toAlignedRect() rounds outwards, so a fractional edge does not cut into the text. The
  // decoration gets the same rectangle and so lies exactly over the area.
  bodyArea_->setGeometry(bodyRect.toAlignedRect());
  decor_->setGeometry(bodyRect.toAlignedRect());
  decor_->setVisible(overflows_);
  QColor thumb = text_;
  thumb.setAlphaF(0.45);
  const NoteCardShape target{theme.scheme.tertiaryContainer, kNoteCardRadius,
                             params_.floating ? kFloatingElevation : 0};
  decor_->setColors(target.color, thumb);
  reshape(target);
  // The fade and the thumb have to lie above the scroll area to be seen over the text.
  decor_->raise();
  setCursor(params_.onEdit ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void NoteCardBody::reshape(const NoteCardShape& target) {
  // The same target again leaves a running change alone instead of restarting it.
  if (target_ == target) return;
  const bool first = !target_;
  target_ = target;
  // The first shape has nothing to change from, so it is shown at once without a frame.
  if (first) {
    shown_ = target;
    return;
  }
  // From wherever a running change has got to.
  from_ = shown_;
  shapeElapsed_ = {};
  nextShapeFrame();
}

void NoteCardBody::nextShapeFrame() {
  // The last frame is short, so the change ends 200 ms after it began.
  const std::chrono::milliseconds step = std::min(kNoteShapeFrame, kNoteShapeDuration - shapeElapsed_);
  // Assigning here drops the handle of a frame still pending from an interrupted change, so a
  // single chain of frames goes on.
  shapeFrame_ = (params_.timers ? *params_.timers : systemTimers()).start(step, [this, step] {
    // Progress counts the planned steps, not the clock, so late timers stretch the change rather
    // than skip parts of it.
    shapeElapsed_ += step;
    stepShape();
  });
}

void NoteCardBody::stepShape() {
  // A timer is not destroyed from inside its own callback.
  spentFrame_ = std::move(shapeFrame_);
  const qreal t = std::min(qreal(shapeElapsed_.count()) / qreal(kNoteShapeDuration.count()), qreal(1));
  // At 50 of 200 ms the progress is 0.25 and the eased value 0.0625, so an elevation going from 0
  // to 3 stands at 0.1875.
  const qreal eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
  const auto mix = [eased](qreal a, qreal b) { return a + (b - a) * eased; };
  const QColor a = from_.color.toRgb();
  const QColor b = target_->color.toRgb();
  shown_ = {
      QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())), static_cast<float>(mix(a.greenF(), b.greenF())),
                       static_cast<float>(mix(a.blueF(), b.blueF())), static_cast<float>(mix(a.alphaF(), b.alphaF()))),
      mix(from_.radius, target_->radius), mix(from_.elevation, target_->elevation)};
  // The last frame takes the target itself, so no rounding from the blending stays in the shown
  // colour.
  if (t >= 1) shown_ = *target_;
  update();
  if (t < 1) nextShapeFrame();
}

void NoteCardBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  const qreal radius = shown_.radius;
  if (shown_.elevation > 0) {
    // The shadow fades in and out with the elevation.
    QColor shadow(0, 0, 0);
    for (int i = 1; i <= 2; ++i) {
      // The second outline is half as strong as the first: 0.18 and 0.09 at full elevation, 0.09
      // and 0.045 halfway.
      shadow.setAlphaF(kShadowAlpha / i * shown_.elevation / kFloatingElevation);
      painter.setPen(QPen(shadow, 1));
      painter.setBrush(Qt::NoBrush);
      // The first ring reaches half a pixel below the card; the second adds half a pixel at the
      // top and sides and a full one below, which makes the shadow heavier at the bottom. The card
      // is filled over both afterwards.
      painter.drawRoundedRect(card.adjusted(-0.5 * i + 0.5, -0.5 * i + 0.5, 0.5 * i - 0.5, 0.5 * i), radius, radius);
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(shown_.color);
  painter.drawRoundedRect(card, radius, radius);
  // The tail takes the shown colour, not the target, and so keeps pace with the card during a
  // change.
  if (const std::optional<QRectF> tail = tailRect()) paintNoteTail(painter, *tail, shown_.color, params_.tailEdge);
  if (!params_.isBandNote) return;
  QColor muted = text_;
  muted.setAlphaF(kHeaderAlpha);
  const qreal f = params_.fontSize;
  const TextScaler scaler = textScaleOf(this);
  const qreal iconSize = scaler.factor * (noteHeaderLabelSize(f) + 1);
  const qreal top = card.top() + kNoteCardPadY;
  const qreal left = card.left() + kNoteCardPadX;
  // The icon is centred on the header's height, and the pixel ratio is passed along so that it is
  // drawn sharp on dense screens.
  painter.drawPixmap(QPointF(left, top + (headerHeight_ - iconSize) / 2),
                     viewIconPixmap(ViewIcon::groups, iconSize, muted, devicePixelRatioF()));
  if (!params_.authorLabel) return;
  const QFont font = scaler.scaled(noteHeaderStyle(this, f).font());
  painter.setFont(font);
  painter.setPen(muted);
  const QRectF label(left + iconSize + kNoteHeaderIconGap, top, card.right() - kNoteCardPadX - left - iconSize,
                     headerHeight_);
  // Plain text: QPainter never reads markup.
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(*params_.authorLabel, Qt::ElideRight, label.width()));
}

void NoteCardBody::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the parent widget. An accepted one makes this card receive the
  // matching release as well.
  if (!params_.onEdit) {
    event->ignore();
    return;
  }
  event->accept();
}

void NoteCardBody::mouseReleaseEvent(QMouseEvent* event) {
  if (!params_.onEdit || !(event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    event->ignore();
    return;
  }
  event->accept();
  // A release outside the widget drops the edit; the room beside the tail still counts as inside.
  if (rect().contains(event->position().toPoint())) params_.onEdit();
}

bool NoteCardBody::event(QEvent* event) {
  // A new theme or text scale changes measures as well as colours, so a repaint alone would not be
  // enough.
  if (event->type() == ScopeChangeEvent::type()) {
    relayout();
    return true;
  }
  return QWidget::event(event);
}

// ---------------------------------------------------------------- NoteCardStack

NoteCardParams noteCardParamsFor(const ResolvedNote& note, const std::function<void(const ResolvedNote&)>& onEditNote,
                                 const std::function<std::optional<QString>(const ResolvedNote&)>& authorLabelOf,
                                 qreal fontSize) {
  NoteCardParams p;
  p.body = note.note.body;
  // The callback holds its own copies of the note and the handler, so it stays valid when the list
  // it came from is replaced.
  if (note.isOwn && onEditNote) p.onEdit = [onEditNote, note] { onEditNote(note); };
  p.isBandNote = note.note.visibility == NoteVisibility::Band;
  // Only notes of others get a label, so an own band note shows the header icon alone.
  if (!note.isOwn && authorLabelOf) p.authorLabel = authorLabelOf(note);
  p.fontSize = fontSize;
  return p;
}

NoteCardStack::NoteCardStack(NoteCardStackParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  rebuildCards();
}

NoteCardStack::~NoteCardStack() = default;

void NoteCardStack::setParams(NoteCardStackParams params) {
  params_ = std::move(params);
  rebuildCards();
}

// Builds the stack from params_, reusing the cards already there. Each card is given its params
// before its height is read, because that call may lay it out again.
void NoteCardStack::rebuildCards() {
  std::vector<NoteCardBody*> kept;
  const size_t count = params_.lineNotes.size();
  // Only one card carries the tail: the last for a tail at the bottom, otherwise the first. Of
  // three notes with a bottom tail that is index 2. Testing the count first keeps an empty list
  // from wrapping round below zero.
  const size_t tailIndex = params_.tailEdge == NoteTailEdge::bottom && count > 0 ? count - 1 : 0;
  qreal y = 0;
  int widest = 0;
  for (size_t i = 0; i < count; ++i) {
    const ResolvedNote& note = params_.lineNotes[i];
    NoteCardParams p = noteCardParamsFor(note, params_.onEditNote, params_.authorLabelOf, params_.fontSize);
    p.floating = params_.floating;
    p.showTail = i == tailIndex;
    p.tailEdge = params_.tailEdge;
    p.tailOffset = params_.tailOffset;
    p.cardMaxWidth = params_.cardMaxWidth;
    p.timers = params_.timers;
    // Cards are kept by note id, so a body's scroll position survives.
    auto same = std::find_if(cards_.begin(), cards_.end(),
                             [&](NoteCardBody* c) { return c && c->objectName() == note.note.id; });
    NoteCardBody* card = nullptr;
    if (same != cards_.end()) {
      // The card's old slot is set to null once it is taken. A second note with the same id then
      // gets a card of its own, and the deletion below passes over the reused one.
      card = *same;
      *same = nullptr;
      card->setParams(std::move(p));
    } else {
      card = new NoteCardBody(std::move(p), this);
      card->setObjectName(note.note.id);
    }
    card->move(0, static_cast<int>(std::lround(y)));
    card->show();
    // Adding exact heights keeps rounding errors from piling up: three cards of 40.4 without gaps
    // put the next one at 121, not at 120.
    y += card->layoutHeight();
    if (i + 1 < count || params_.gapAfterLast) y += kNoteCardGap;
    widest = std::max(widest, card->width());
    kept.push_back(card);
  }
  // Whatever is still in the old list belongs to a note that is gone; deleting a null slot does
  // nothing.
  for (NoteCardBody* old : cards_) delete old;
  cards_ = std::move(kept);
  layoutHeight_ = y;
  // Without notes the stack shrinks to 0 by 0, as the trailing gap is added only after a card.
  setFixedSize(widest, static_cast<int>(std::lround(y)));
}

bool NoteCardStack::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) {
    // Cards can change height with the text scale, so their positions and the stack's size are
    // worked out again too.
    rebuildCards();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace qv
