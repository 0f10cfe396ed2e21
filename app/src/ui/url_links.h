#pragma once

// Web addresses shown as links that open in the user's browser through
// launchExternalUrl: a link button (UrlLink), a sentence with one link
// (InlineUrlText) and a paragraph of plain and link parts (UrlLinkParagraph)
// whose tooltip follows the pointer or the keyboard focus and keeps clear of
// the buttons near it. Links are drawn in the accent colour (the theme's
// primary without accents), underlined but for UrlLink.
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "ui/theme/text_styles.h"

#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class HoverTooltip;
class TooltipBubble;

// A compact text button showing `label` in `style` recoloured with the
// accent, not underlined, with a plain tooltip; pressing it opens `url`.
class UrlLink : public QPushButton {
  Q_OBJECT
 public:
  UrlLink(QString label, QString url, QString tooltip, TextStyle style = {}, QWidget* parent = nullptr);
  const QString& url() const { return url_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  QString url_;
  TextStyle style_;
};

// A sentence with the first occurrence of `linkText` as a link to `url`.
// Its tooltip is `tooltip`, else "Open " + url + " in your browser", then
// " (Space or Enter)": over the link alone when `tooltip` is given, over the
// whole sentence otherwise. The sentence is one focusable element; Space,
// Enter and Numpad Enter open the link. Without `linkText` in `text` it is
// plain text that takes no focus and no click.
class InlineUrlText : public QLabel {
  Q_OBJECT
 public:
  InlineUrlText(QString text, QString linkText, QString url, std::optional<TextStyle> style = std::nullopt,
                std::optional<QString> tooltip = std::nullopt, QWidget* parent = nullptr);

  bool hasLink() const { return linkAt_ >= 0; }
  // The tooltip's text, and the widget it is attached to.
  QString tooltipText() const;
  HoverTooltip* tooltip() const { return tooltip_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void render();
  void open();

  QString text_;
  QString linkText_;
  QString url_;
  std::optional<TextStyle> style_;
  std::optional<QString> tooltipOverride_;
  qsizetype linkAt_ = -1;
  bool focusHighlighted_ = false;
  HoverTooltip* tooltip_ = nullptr;
};

// One part of a paragraph: plain text, or a link when `linkId` is given
// (the id names its focus proxy). Every link carries a tooltip.
struct UrlTextPart {
  QString text;
  std::optional<QString> linkId{};
  QString url{};
  QString tooltip{};
};

// A free stretch [left, right] of a band.
struct TooltipStretch {
  qreal left;
  qreal right;
  friend bool operator==(const TooltipStretch&, const TooltipStretch&) = default;
};

// The stretches of `bounds`' width left free by the obstacles that overlap
// the band from y0 to y1, in order. Pure.
std::vector<TooltipStretch> linkTooltipGaps(const QRectF& bounds, const std::vector<QRectF>& obstacles, qreal y0,
                                            qreal y1);
// Where a `bubble` goes for the link box `anchor`: centred under it, else
// above it, moved sideways into the free stretch nearest the centre; when
// neither fits, under it clamped into the overlay of height `overlayHeight`.
// Pure.
QPointF linkTooltipPosition(const QRectF& anchor, const QRectF& bounds, const std::vector<QRectF>& obstacles,
                            QSizeF bubble, qreal overlayHeight);
// The widest free stretch below `anchor` (4 under it) down to `maxHeight`:
// the bubble's maximum width; `bounds`' width when none is wider than 0.
qreal linkTooltipMaxWidth(const QRectF& anchor, const QRectF& bounds, const std::vector<QRectF>& obstacles,
                          qreal maxHeight);
// The line box a tooltip anchors at: the first holding `pointer` when a
// pointer is given, else the first. Pure; none without boxes.
std::optional<QRectF> linkAnchorBox(const std::vector<QRectF>& lineBoxes, std::optional<QPointF> pointer);

// A paragraph of plain and link parts. Links never break at their spaces
// (they are drawn as no-break spaces); Tab visits them in order through
// one focus proxy each (object name: the link id, accessible name: the
// link text); the focused link takes the focus colour as background and
// shows its tooltip; Enter or Space opens it. The tooltip bubble sits in
// the window's overlay, placed off the buttons of the surrounding dialog or
// window.
class UrlLinkParagraph : public QLabel {
  Q_OBJECT
 public:
  // `timers` run the tooltip sync (nullptr: systemTimers()).
  explicit UrlLinkParagraph(std::vector<UrlTextPart> parts, std::optional<TextStyle> style = std::nullopt,
                            Qt::Alignment align = Qt::AlignLeft, OneShotTimers* timers = nullptr,
                            QWidget* parent = nullptr);
  ~UrlLinkParagraph() override;

  // Replaces the parts: links that are gone release their focus proxy and
  // their hover.
  void setParts(std::vector<UrlTextPart> parts);
  QWidget* focusProxyOf(const QString& linkId) const;
  // The link under the pointer, or the focused one; none otherwise.
  std::optional<QString> activeLink() const;
  // The bubble while shown, else null.
  TooltipBubble* shownTooltip() const;
  // The line boxes of link `linkId` in the paragraph's coordinates.
  std::vector<QRectF> lineBoxesOf(const QString& linkId) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void syncLinks();
  void render();
  void hover(std::optional<QString> id, std::optional<QPointF> pointer);
  void scheduleTooltipSync();
  void syncTooltip();
  std::vector<QRectF> collectButtons() const;
  const UrlTextPart* partOf(const QString& id) const;
  void open(const QString& id);

  std::vector<UrlTextPart> parts_;
  std::optional<TextStyle> style_;
  OneShotTimers* timers_;
  std::map<QString, QPointer<QWidget>> focusProxies_;
  std::optional<QString> hovered_;
  std::optional<QPointF> pointer_;
  bool tooltipSyncScheduled_ = false;
  std::unique_ptr<OneShotTimer> tooltipSync_;
  QPointer<TooltipBubble> bubble_;
};

}  // namespace qv
