/*
 * Shows links in three forms: a button that is all link, a label with one link inside its text,
 * and a paragraph with any number of them. Clicks and activation keys end in openFrom, which
 * launches the browser in a detached task. The two labels bake theme colours and the focus mark
 * into HTML, so they render again when either changes. The paragraph also places its own tooltip:
 * hover, focus, resizing and new parts only request a sync, and that sync measures the link's
 * lines and looks for room between the buttons nearby.
 */
#include "ui/url_links.h"

#include "core/background_task.h"
#include "ui/launch_external_url.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/tooltip.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr qreal kTooltipGap = 4;
// Added on each side of a button, so one of 100 by 30 blocks an area of 108 by 38.
constexpr qreal kObstacleGrowth = 4;
const QString kKeysSuffix = u" (Space or Enter)"_s;

bool isActivationKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

// `url` is taken by value so that it lives in the coroutine's frame while the launch is pending.
QCoro::Task<> launchFrom(QWidget* view, QString url) {
  auto launching = launchExternalUrl(view, std::move(url));
  co_await launching;
}

// Opens `url` for `view`; the launch reports its own failures.
void openFrom(QWidget* view, const QString& url) { runDetached(view, u"link"_s, launchFrom(view, url)); }

// A link run: its text escaped, in the accent, underlined, with the focus
// colour behind it while it has the keyboard focus.
QString linkHtml(const QString& href, const QString& text, const QColor& accent, const std::optional<QColor>& focus) {
  // QColor::name() gives #rrggbb without the alpha, so a translucent accent would show at full
  // strength.
  const QString style = u"color:"_s + accent.name() + u";text-decoration:underline;"_s;
  const QString link =
      u"<a href=\""_s + href.toHtmlEscaped() + u"\" style=\""_s + style + u"\">"_s + text.toHtmlEscaped() + u"</a>"_s;
  // The anchor itself takes no background: a span around it does.
  if (!focus) return link;
  return u"<span style=\"background-color:"_s + focus->name() + u";\">"_s + link + u"</span>"_s;
}

QString plainHtml(const QString& text) { return text.toHtmlEscaped(); }

// Keeps a link's words from being parted at a line end. One character replaces one, so the lengths
// lineBoxesOf adds up stay the same.
QString noBreak(QString text) { return text.replace(u' ', QChar(0x00A0)); }

// Opaque, since the label's rich text drops a colour's alpha.
QColor focusColor(const AppTheme& theme) { return layOver(theme.scheme.primary, 0.24, theme.pageBackground); }

}  // namespace

UrlLink::UrlLink(QString label, QString url, QString tooltip, TextStyle style, QWidget* parent)
    : QPushButton(std::move(label), parent), url_(std::move(url)), style_(style) {
  setObjectName(u"url-link"_s);
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  // Inside a QDialog a push button is auto-default, and Enter could then open the link in place of
  // the dialog's own action.
  setAutoDefault(false);
  new HoverTooltip(this, {{std::move(tooltip), {}}});
  connect(this, &QPushButton::clicked, this, [this] { openFrom(this, url_); });
}

// Measures with the same font paintEvent draws with; the two must stay in step or the label is
// cut. A text 80 wide and 16 high asks for 82 by 18.
QSize UrlLink::sizeHint() const {
  const QFontMetrics metrics(style_.font(font()));
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void UrlLink::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setFont(style_.font(font()));
  painter.setPen(theme.accent());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  if (hasFocus()) {
    painter.setPen(QPen(theme.scheme.primary, 1.2));
    // The inset is half the pen's width of 1.2, so the whole stroke falls inside the widget and is
    // not clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6));
  }
}

InlineUrlText::InlineUrlText(QString text, QString linkText, QString url, std::optional<TextStyle> style,
                             std::optional<QString> tooltip, QWidget* parent)
    : QLabel(parent),
      text_(std::move(text)),
      linkText_(std::move(linkText)),
      url_(std::move(url)),
      style_(style),
      tooltipOverride_(std::move(tooltip)) {
  setObjectName(u"inline-url-text"_s);
  setWordWrap(true);
  if (style_) setFont(style_->font(font()));
  // Only the first occurrence becomes the link. The empty case needs its own answer, since indexOf
  // finds an empty string at 0 and not at -1.
  linkAt_ = linkText_.isEmpty() ? -1 : text_.indexOf(linkText_);
  // Without a link the text is shown literally, markup included, and no tooltip or link handler is
  // set up.
  if (!hasLink()) {
    setTextFormat(Qt::PlainText);
    setText(text_);
    setFocusPolicy(Qt::NoFocus);
    return;
  }
  // The flag covers the mouse only. Space and Enter are handled in keyPressEvent, so the label has
  // to accept the focus itself.
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  setFocusPolicy(Qt::StrongFocus);
  const bool overLink = tooltipOverride_.has_value();
  tooltip_ = new HoverTooltip(this, {{tooltipText(), {}}}, kTooltipWait, true, overLink);
  // With a tooltip of its own, the wait follows the link and not the whole label. QLabel sends an
  // empty href when the pointer leaves a link.
  if (overLink) {
    connect(this, &QLabel::linkHovered, this, [this](const QString& href) {
      if (href.isEmpty()) {
        tooltip_->hideNow();
      } else {
        tooltip_->startWait();
      }
    });
  }
  connect(this, &QLabel::linkActivated, this, [this] { open(); });
}

// The key hint is added to a caller's tooltip as well: "Docs" becomes "Docs (Space or Enter)".
QString InlineUrlText::tooltipText() const {
  return tooltipOverride_.value_or(u"Open "_s + url_ + u" in your browser"_s) + kKeysSuffix;
}

void InlineUrlText::render() {
  const AppTheme& theme = themeForPainting(this);
  const std::optional<QColor> focus = focusHighlighted_ ? std::optional(focusColor(theme)) : std::nullopt;
  // Cuts the text around the link: in "See docs now" with the link "docs" at 4, the pieces are
  // "See ", "docs" and, from 8 on, " now". The href is a fixed word, as there is one link and
  // open() takes the address from `url_`.
  setText(plainHtml(text_.left(linkAt_)) + linkHtml(u"link"_s, linkText_, theme.accent(), focus) +
          plainHtml(text_.mid(linkAt_ + linkText_.size())));
}

void InlineUrlText::open() { openFrom(this, url_); }

void InlineUrlText::keyPressEvent(QKeyEvent* event) {
  if (hasLink() && isActivationKey(event->key())) {
    open();
    event->accept();
    return;
  }
  QLabel::keyPressEvent(event);
}

void InlineUrlText::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  focusHighlighted_ = true;
  render();
}

void InlineUrlText::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  focusHighlighted_ = false;
  render();
}

bool InlineUrlText::event(QEvent* event) {
  // The colours are part of the HTML, so they do not follow the palette by themselves. A
  // ThemeScope gives its host a new palette with each theme, and a new parent may stand under
  // another theme.
  if (hasLink() && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) render();
  return QLabel::event(event);
}

// Finds what is free of `bounds` in the band from `y0` to `y1`. It starts with the full width and
// lets each obstacle in the band cut the stretches left so far: 0 to 300 with a button from 100 to
// 180 leaves 0 to 100 and 180 to 300. An obstacle that merely touches an edge cuts nothing, and
// one that spans the width leaves an empty list.
std::vector<TooltipStretch> linkTooltipGaps(const QRectF& bounds, const std::vector<QRectF>& obstacles, qreal y0,
                                            qreal y1) {
  std::vector<TooltipStretch> stretches{{bounds.left(), bounds.right()}};
  for (const QRectF& o : obstacles) {
    std::vector<TooltipStretch> next;
    for (const TooltipStretch& s : stretches) {
      const bool overlaps = o.left() < s.right && o.right() > s.left && o.top() < y1 && o.bottom() > y0;
      if (!overlaps) {
        next.push_back(s);
        continue;
      }
      if (o.left() > s.left) next.push_back({s.left, o.left()});
      if (o.right() < s.right) next.push_back({o.right(), s.right});
    }
    stretches = std::move(next);
  }
  return stretches;
}

// Looks at the whole band from below the link down to `maxHeight`, so a button far beneath narrows
// the bubble too. When no stretch is left, the full width of `bounds` is allowed.
qreal linkTooltipMaxWidth(const QRectF& anchor, const QRectF& bounds, const std::vector<QRectF>& obstacles,
                          qreal maxHeight) {
  qreal widest = 0;
  for (const TooltipStretch& s : linkTooltipGaps(bounds, obstacles, anchor.bottom() + kTooltipGap, maxHeight)) {
    widest = std::max(widest, s.right - s.left);
  }
  return widest > 0 ? widest : bounds.width();
}

// Tries the row below the link, then the one above, and takes the free stretch that moves the
// bubble least from its centred place. With bounds 0 to 300, a link centred at 150 and a bubble
// 100 wide, the wish is x = 100; stretches 0 to 100 and 180 to 300 offer 0 and 180, and 180 wins,
// being 80 away against 100.
QPointF linkTooltipPosition(const QRectF& anchor, const QRectF& bounds, const std::vector<QRectF>& obstacles,
                            QSizeF bubble, qreal overlayHeight) {
  const qreal w = bubble.width();
  const qreal h = bubble.height();
  // A bubble wider than `bounds` would put the upper limit below the lower one, which std::clamp
  // does not allow; the max pins it to the left edge.
  const qreal x0 = std::clamp(anchor.center().x() - w / 2, bounds.left(), std::max(bounds.left(), bounds.right() - w));
  for (const qreal y : {anchor.bottom() + kTooltipGap, anchor.top() - h - kTooltipGap}) {
    if (y < 0 || y + h > overlayHeight) continue;
    std::optional<qreal> best;
    for (const TooltipStretch& s : linkTooltipGaps(bounds, obstacles, y, y + h)) {
      if (s.right - s.left < w) continue;
      const qreal x = std::clamp(x0, s.left, s.right - w);
      if (!best || std::abs(x - x0) < std::abs(*best - x0)) best = x;
    }
    if (best) return {*best, y};
  }
  // No row has room, so the bubble goes below the link, pushed back into the overlay if needed,
  // and may cover a button.
  return {x0, std::clamp(anchor.bottom() + kTooltipGap, 0.0, std::max(0.0, overlayHeight - h))};
}

// A wrapped link has one box per line. The line under the pointer is chosen; with no pointer, as
// under keyboard focus, or with one outside the boxes, it is the first.
std::optional<QRectF> linkAnchorBox(const std::vector<QRectF>& lineBoxes, std::optional<QPointF> pointer) {
  if (lineBoxes.empty()) return std::nullopt;
  if (pointer) {
    for (const QRectF& box : lineBoxes) {
      if (box.contains(*pointer)) return box;
    }
  }
  return lineBoxes.front();
}

UrlLinkParagraph::UrlLinkParagraph(std::vector<UrlTextPart> parts, std::optional<TextStyle> style, Qt::Alignment align,
                                   OneShotTimers* timers, QWidget* parent)
    : QLabel(parent), parts_(std::move(parts)), style_(style), timers_(timers) {
  setObjectName(u"url-link-paragraph-text"_s);
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  setAlignment(align | Qt::AlignTop);
  // Without tracking, moves arrive only while a mouse button is held, and the tooltip could not
  // follow the pointer to another line of a link.
  setMouseTracking(true);
  if (style_) setFont(style_->font(font()));
  connect(this, &QLabel::linkHovered, this, [this](const QString& href) {
    hover(href.isEmpty() ? std::nullopt : std::optional(href), mapFromGlobal(QCursor::pos()));
  });
  connect(this, &QLabel::linkActivated, this, [this](const QString& href) { open(href); });
  syncLinks();
}

UrlLinkParagraph::~UrlLinkParagraph() { delete bubble_; }

void UrlLinkParagraph::setParts(std::vector<UrlTextPart> parts) {
  parts_ = std::move(parts);
  // The focus proxies must match the new parts before render() asks them which link has the focus.
  syncLinks();
  render();
  scheduleTooltipSync();
}

const UrlTextPart* UrlLinkParagraph::partOf(const QString& id) const {
  for (const UrlTextPart& p : parts_) {
    if (p.linkId == id) return &p;
  }
  return nullptr;
}

// Brings the focus proxies in line with the parts. Those whose link is gone are deleted, along
// with a hover on it; a link that keeps its id keeps its widget, and so its keyboard focus, when
// the parts are replaced.
void UrlLinkParagraph::syncLinks() {
  for (auto it = focusProxies_.begin(); it != focusProxies_.end();) {
    if (partOf(it->first)) {
      ++it;
      continue;
    }
    if (hovered_ == it->first) hovered_.reset();
    delete it->second;
    it = focusProxies_.erase(it);
  }
  QWidget* previous = nullptr;
  for (const UrlTextPart& p : parts_) {
    if (!p.linkId) continue;
    QPointer<QWidget>& proxy = focusProxies_[*p.linkId];
    if (!proxy) {
      // The label is one widget, so each link gets an empty child that serves only as its tab
      // stop. Its object name carries the link id, which eventFilter reads back to open the link.
      proxy = new QWidget(this);
      proxy->setObjectName(*p.linkId);
      proxy->setFocusPolicy(Qt::TabFocus);
      proxy->setGeometry(0, 0, 0, 0);
      proxy->installEventFilter(this);
      // A child added to a parent already on screen stays hidden until shown, and a hidden widget
      // cannot take the focus.
      proxy->show();
    }
    proxy->setAccessibleName(p.text);
    // Tab visits the links in their order.
    if (previous) QWidget::setTabOrder(previous, proxy);
    previous = proxy;
  }
}

QWidget* UrlLinkParagraph::focusProxyOf(const QString& linkId) const {
  auto it = focusProxies_.find(linkId);
  return it == focusProxies_.end() ? nullptr : it->second.data();
}

void UrlLinkParagraph::render() {
  const AppTheme& theme = themeForPainting(this);
  QString html;
  for (const UrlTextPart& p : parts_) {
    if (!p.linkId) {
      html += plainHtml(p.text);
      continue;
    }
    QWidget* proxy = focusProxyOf(*p.linkId);
    const bool focused = proxy && proxy->hasFocus();
    html +=
        linkHtml(*p.linkId, noBreak(p.text), theme.accent(), focused ? std::optional(focusColor(theme)) : std::nullopt);
  }
  setText(html);
}

std::optional<QString> UrlLinkParagraph::activeLink() const {
  // The pointer goes before the keyboard: a hovered link is the active one even while another has
  // the focus.
  if (hovered_ && partOf(*hovered_)) return hovered_;
  for (const UrlTextPart& p : parts_) {
    if (!p.linkId) continue;
    QWidget* proxy = focusProxyOf(*p.linkId);
    if (proxy && proxy->hasFocus()) return p.linkId;
  }
  return std::nullopt;
}

TooltipBubble* UrlLinkParagraph::shownTooltip() const { return bubble_ && bubble_->isVisible() ? bubble_ : nullptr; }

std::vector<QRectF> UrlLinkParagraph::lineBoxesOf(const QString& linkId) const {
  // The label's own layout is out of reach: lay the same text out again in
  // the width it has.
  qsizetype start = 0;
  const UrlTextPart* link = nullptr;
  for (const UrlTextPart& p : parts_) {
    if (p.linkId == linkId) {
      link = &p;
      break;
    }
    start += p.text.size();
  }
  if (!link) return {};
  // Positions count characters of the visible text: after "See " the link "docs" covers 4 up to,
  // not including, 8.
  const qsizetype end = start + link->text.size();
  QTextDocument doc;
  // A QTextDocument has a margin by default, which would shift every box.
  doc.setDocumentMargin(0);
  doc.setDefaultFont(font());
  QTextOption option = doc.defaultTextOption();
  option.setAlignment(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WordWrap);
  doc.setDefaultTextOption(option);
  doc.setHtml(text());
  doc.setTextWidth(contentsRect().width());
  std::vector<QRectF> boxes;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const QPointF origin = doc.documentLayout()->blockBoundingRect(block).topLeft() + contentsRect().topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const qsizetype lineStart = block.position() + line.textStart();
      const qsizetype lineEnd = lineStart + line.textLength();
      const qsizetype from = std::max(start, lineStart);
      const qsizetype to = std::min(end, lineEnd);
      if (from >= to) continue;
      const qreal x1 = line.cursorToX(static_cast<int>(from - block.position()));
      const qreal x2 = line.cursorToX(static_cast<int>(to - block.position()));
      // In right-to-left text the end lies left of the start, hence the minimum and the absolute
      // width.
      boxes.emplace_back(origin + QPointF(std::min(x1, x2), line.y()), QSizeF(std::abs(x2 - x1), line.height()));
    }
  }
  return boxes;
}

void UrlLinkParagraph::open(const QString& id) {
  if (const UrlTextPart* p = partOf(id)) openFrom(this, p->url);
}

bool UrlLinkParagraph::eventFilter(QObject* watched, QEvent* event) {
  auto* proxy = qobject_cast<QWidget*>(watched);
  if (!proxy || proxy->parent() != this) return QLabel::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      render();
      scheduleTooltipSync();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // The link opens on the press alone. The release is consumed as well, so neither half of the
      // keystroke travels on to the parents.
      if (isActivationKey(static_cast<QKeyEvent*>(event)->key())) {
        if (event->type() == QEvent::KeyPress) open(proxy->objectName());
        event->accept();
        return true;
      }
      break;
    default: break;
  }
  return QLabel::eventFilter(watched, event);
}

void UrlLinkParagraph::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  // A move inside the same link still counts, as it can change the line the tooltip hangs from.
  if (hovered_) hover(hovered_, event->position());
}

void UrlLinkParagraph::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  hover(std::nullopt, std::nullopt);
}

void UrlLinkParagraph::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  scheduleTooltipSync();
}

// Polish comes before the first showing and fills the label if nothing has rendered it yet; later
// ones find text and do nothing.
bool UrlLinkParagraph::event(QEvent* event) {
  // The colours come from the theme of the place the paragraph stands.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
      (event->type() == QEvent::Polish && text().isEmpty())) {
    render();
  }
  return QLabel::event(event);
}

void UrlLinkParagraph::hover(std::optional<QString> id, std::optional<QPointF> pointer) {
  if (id == hovered_ && pointer == pointer_) return;
  hovered_ = std::move(id);
  pointer_ = pointer;
  scheduleTooltipSync();
}

// Gathers changes made in one go into a single sync on the next timer turn, when the new text and
// size are in place.
void UrlLinkParagraph::scheduleTooltipSync() {
  if (tooltipSyncScheduled_) return;
  tooltipSyncScheduled_ = true;
  OneShotTimers& timers = timers_ ? *timers_ : systemTimers();
  tooltipSync_ = timers.start(std::chrono::milliseconds(0), [this] {
    // Cleared before the sync runs, so that a change during it can request another.
    tooltipSyncScheduled_ = false;
    syncTooltip();
  });
}

std::vector<QRectF> UrlLinkParagraph::collectButtons() const {
  // The surface the paragraph stands on: the nearest dialog surface, else
  // the window; icon buttons are left out.
  QWidget* surface = window();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (w->objectName() == u"dialog-surface"_s) {
      surface = w;
      break;
    }
  }
  std::vector<QRectF> boxes;
  for (QPushButton* button : surface->findChildren<QPushButton*>()) {
    if (!button->isVisible() || button->width() <= 0) continue;
    // Window coordinates, the same as the anchor and the bounds in syncTooltip; the rectangles
    // could not be compared otherwise.
    const QRectF box(button->mapTo(window(), QPoint(0, 0)), button->size());
    boxes.push_back(box.adjusted(-kObstacleGrowth, -kObstacleGrowth, kObstacleGrowth, kObstacleGrowth));
  }
  return boxes;
}

// Shows, moves or hides the tooltip for the link that is active now. It reads the current state
// afresh and takes nothing from the event that asked for it, so an extra call does no harm.
void UrlLinkParagraph::syncTooltip() {
  const std::optional<QString> active = activeLink();
  const UrlTextPart* part = active ? partOf(*active) : nullptr;
  const std::optional<QRectF> box =
      part ? linkAnchorBox(lineBoxesOf(*active), hovered_ ? pointer_ : std::nullopt) : std::nullopt;
  QWidget* overlay = window();
  // Only the part of the paragraph inside the window counts, and the tooltip is hidden when
  // nothing of it is left.
  const QRectF bounds = QRectF(mapTo(overlay, QPoint(0, 0)), size()).intersected(QRectF(overlay->rect()));
  if (!box || bounds.isEmpty() || !isVisible()) {
    if (bubble_) bubble_->hide();
    return;
  }
  if (!bubble_) {
    bubble_ = new TooltipBubble(this);
    bubble_->setObjectName(u"url-link-tooltip"_s);
  }
  bubble_->setLines({{part->tooltip, {}}});
  // Back to the natural size first, since the bubble may still have the reduced width of an
  // earlier link.
  bubble_->adjustSize();
  const QRectF anchor = box->translated(mapTo(overlay, QPoint(0, 0)));
  const std::vector<QRectF> obstacles = collectButtons();
  const qreal maxWidth = linkTooltipMaxWidth(anchor, bounds, obstacles, overlay->height());
  // The cast rounds down, so 120.7 becomes 120 and the bubble still fits the stretch that was
  // measured.
  if (bubble_->width() > maxWidth) bubble_->resize(static_cast<int>(maxWidth), bubble_->height());
  const QPointF at = linkTooltipPosition(anchor, bounds, obstacles, QSizeF(bubble_->size()), overlay->height());
  bubble_->move(at.toPoint());
  bubble_->show();
  bubble_->raise();
}

}  // namespace qv
