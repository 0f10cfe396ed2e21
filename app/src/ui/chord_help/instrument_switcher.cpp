/*
 * Draws a button that names the current instrument and, when more than one is enabled, opens a
 * window-wide layer with a card of choices. A press and release on the button leads to openMenu(),
 * which puts the menu into the window's overlay layer; the menu then turns clicks and keys into
 * pick() or close(). A choice travels back through the callback only: the switcher does not change
 * its own instrument_. The two widgets can be destroyed in either order, so each side reaches the
 * other through a QPointer.
 */
#include "ui/chord_help/instrument_switcher.h"

#include "ui/chord_help/instrument_label.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kPad = 8;
constexpr qreal kChevronGap = 6;
constexpr qreal kChevron = 16;
constexpr QSizeF kSwitcherGlyph{36, 26};
constexpr QSizeF kMenuGlyph{42, 30};
constexpr int kMenuCheck = 28;
constexpr int kMenuPad = 12;

// Measuring in naturalWidth() and drawing in paintEvent() both go through this capped factor, so
// the reserved width and the drawn text agree.
qreal scaleOf(QWidget* view) { return std::min(textScaleOf(view).factor, kChordHelpMaxTextScale); }

void paintChevron(QPainter& painter, const QPointF& centre, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF path[3] = {centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)};
  painter.drawPolyline(path, 3);
  painter.restore();
}

}  // namespace

InstrumentSwitcher::InstrumentSwitcher(ChordDiagramInstrument instrument, ChordDiagramInstrumentSet enabled,
                                       InstrumentPicked onPicked, QWidget* parent)
    : QWidget(parent), instrument_(instrument), enabled_(enabled), onPicked_(std::move(onPicked)) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(chordDiagramInstrumentName(instrument) + QStringLiteral(" diagrams"));
  if (isMulti()) setCursor(Qt::PointingHandCursor);
}

InstrumentSwitcher::~InstrumentSwitcher() {
  // The menu is created as a child of the window, not of the switcher, so it is closed explicitly
  // here. menu_ is null once the menu has been deleted.
  if (menu_) menu_->close();
}

void InstrumentSwitcher::setShowTuning(bool show) {
  if (show == showTuning_) return;
  showTuning_ = show;
  update();
}

qreal InstrumentSwitcher::naturalWidth() const {
  const qreal scale = scaleOf(const_cast<InstrumentSwitcher*>(this));
  const std::optional<QString> tuning =
      showTuning_ ? chordDiagramInstrumentTuningLabel(instrument_) : std::optional<QString>();
  // The fixed parts come to 8 + 8 + 36 + 6 = 58 pixels beside the text, and the chevron adds 6 +
  // 16 + 2 = 24, so a text of 100 gives 158 for one instrument and 182 for several.
  qreal width = 2 * kPad + kSwitcherGlyph.width() + 6 +
                instrumentLabelTextWidth(chordDiagramInstrumentName(instrument_), tuning, scale);
  if (isMulti()) width += kChevronGap + kChevron + 2;
  return width;
}

void InstrumentSwitcher::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  const ColorScheme& scheme = theme.scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side puts the 1-pixel border on pixel centres, where antialiasing does
  // not smear it over two rows.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The right end of the room left for the label. At a width of 200 it is 192, and the chevron
  // moves it to 170, so the label gets 8 to 170.
  qreal right = width() - kPad;
  if (isMulti()) {
    if (hovered_ || pressed_) {
      QPainterPath fill;
      fill.addRoundedRect(box, 4, 4);
      painter.fillPath(fill, pressed_ ? scheme.surfaceContainerHighest : scheme.surfaceContainerHigh);
    }
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    paintChevron(painter, QPointF(right - kChevron / 2, height() / 2.0), scheme.onSurfaceVariant);
    right -= kChevron + kChevronGap;
  }
  // The clip cuts a label that is too wide before it runs into the chevron; the max keeps the
  // width from going negative in a very narrow widget.
  painter.setClipRect(QRectF(kPad, 0, std::max(0.0, right - kPad), height()));
  paintInstrumentLabel(painter, QRectF(kPad, 0, std::max(0.0, right - kPad), height()), instrument_, scheme,
                       theme.chordAccent(), kSwitcherGlyph, showTuning_, scaleOf(this));
}

void InstrumentSwitcher::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void InstrumentSwitcher::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void InstrumentSwitcher::mousePressEvent(QMouseEvent* event) {
  // With a single instrument the switcher is a plain label, so the press is ignored and passes on
  // to the parent widget.
  if (!isMulti() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  update();
}

void InstrumentSwitcher::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) {
    event->ignore();
    return;
  }
  pressed_ = false;
  update();
  // Dragging off the button before letting go cancels the click.
  if (rect().contains(event->position().toPoint())) openMenu();
}

void InstrumentSwitcher::openMenu() {
  // menu_ stays set after close() until the deferred deletion runs, so a call in between opens
  // nothing.
  if (!isMulti() || menu_ || !window()) return;
  // In window coordinates, because the menu covers the window's whole rectangle and places its
  // card in the same coordinates.
  const QRect anchor(mapTo(window(), QPoint(0, 0)), size());
  QPointer<InstrumentSwitcher> self(this);
  // The menu reports after it has closed, and the switcher may be gone by then, hence the guarded
  // pointer in place of a plain `this`.
  menu_ = new InstrumentMenu(window(), anchor, instrument_, enabled_, [self](ChordDiagramInstrument picked) {
    if (self && self->onPicked_) self->onPicked_(picked);
  });
  OverlayLayer::of(this).add(menu_, OverlayLevel::popup, this);
  menu_->show();
  menu_->raise();
  menu_->setFocus(Qt::PopupFocusReason);
}

// The menu fills the window so that presses outside the card reach it too; card_ is the visible
// part. The previously focused widget is recorded here, before openMenu() moves the focus to the
// menu; any later it would record the menu itself.
InstrumentMenu::InstrumentMenu(QWidget* window, const QRect& anchor, ChordDiagramInstrument current,
                               ChordDiagramInstrumentSet enabled, InstrumentPicked onPicked)
    : QWidget(window),
      rows_(enabled.toList()),
      current_(current),
      onPicked_(std::move(onPicked)),
      focusBefore_(QApplication::focusWidget()) {
  setGeometry(window->rect());
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events arrive only while a button is held, and the highlight would not
  // follow the pointer.
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Diagram instrument"));
  qreal widest = 0;
  for (ChordDiagramInstrument instrument : rows_) {
    // Takes off 36, the width of kSwitcherGlyph, and adds the menu glyph's 42. The text scale is
    // 1.0 here as in paintEvent(), so the widths match.
    widest = std::max(widest, instrumentLabelNaturalWidth(instrument, 1.0) - 36 + kMenuGlyph.width());
  }
  // A widest label of 150.2 gives 151 + 28 + 24 = 203. The 8 added to the height below is the
  // 4-pixel strip above the first row and the one under the last, which rowRect() skips.
  const int width = std::min(static_cast<int>(std::ceil(widest)) + kMenuCheck + 2 * kMenuPad, window->width());
  const int height = kRowHeight * static_cast<int>(rows_.size()) + 8;
  // Lines the card up with the anchor's right end, then pushes it back into the window: an anchor
  // ending at 399 puts a 203-wide card at 196, one ending at 150 puts it at 0.
  int left = std::clamp(anchor.right() - width, 0, std::max(0, window->width() - width));
  int top = anchor.bottom() + 4;
  // Flips above the anchor when there is no room below. With a window height of 600, an anchor
  // from 457 to 500 and a card of 152, 504 + 152 is too much, so the top becomes 457 - 4 - 152 =
  // 301.
  if (top + height > window->height()) top = std::max(0, anchor.top() - 4 - height);
  card_ = QRect(left, top, width, height);
  const auto at = std::ranges::find(rows_, current);
  // When the current instrument is not among the enabled ones, the highlight starts on the first
  // row.
  highlighted_ = at == rows_.end() ? 0 : static_cast<int>(at - rows_.begin());
}

QRect InstrumentMenu::rowRect(int index) const {
  return {card_.left(), card_.top() + 4 + index * kRowHeight, card_.width(), kRowHeight};
}

// Hides QWidget::close(), which is not virtual, so call it through an InstrumentMenu pointer.
// Repeated calls do nothing. The menu is hidden before the focus is restored because Qt moves the
// focus on from a widget being hidden, and deletion is deferred because this runs inside the
// menu's own event handlers.
void InstrumentMenu::close() {
  if (closed_) return;
  closed_ = true;
  hide();
  if (focusBefore_) focusBefore_->setFocus(Qt::PopupFocusReason);
  deleteLater();
}

void InstrumentMenu::pick(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size()) || closed_) return;
  const ChordDiagramInstrument picked = rows_[static_cast<size_t>(index)];
  // The callback is copied and runs last, so it finds the focus already given back and may do
  // anything to the menu without pulling the running function from under itself.
  InstrumentPicked report = onPicked_;
  close();
  if (report) report(picked);
}

void InstrumentMenu::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  const ColorScheme& scheme = theme.scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(card_), 4, 4);
  QColor shadow = scheme.shadow.isValid() ? scheme.shadow : QColor(Qt::black);
  shadow.setAlphaF(0.25F);
  // Drawn first and 2 pixels lower, so the card covers all but the shadow's lower rim.
  painter.fillPath(card.translated(0, 2), shadow);
  painter.fillPath(card, theme.colors.popupMenu.isValid() ? theme.colors.popupMenu : scheme.surfaceContainer);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const QRect row = rowRect(i);
    const ChordDiagramInstrument instrument = rows_[static_cast<size_t>(i)];
    const bool isCurrent = instrument == current_;
    // The highlight follows the mouse and the arrow keys, while the check mark stays on the
    // instrument that was current at opening.
    if (i == highlighted_) {
      QColor hover = scheme.onSurface;
      hover.setAlphaF(0.08F);
      painter.fillRect(row, hover);
    }
    if (isCurrent) {
      painter.save();
      painter.setPen(QPen(scheme.onSurface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF c(row.left() + kMenuPad + 8, row.center().y() + 0.5);
      const QPointF check[3] = {c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -4)};
      painter.drawPolyline(check, 3);
      painter.restore();
    }
    const QColor glyph = isCurrent ? theme.chordAccent() : scheme.onSurfaceVariant;
    // The check column stays reserved on unchecked rows, so every label starts 12 + 28 = 40 pixels
    // from the card's left.
    paintInstrumentLabel(
        painter,
        QRectF(row.left() + kMenuPad + kMenuCheck, row.top(), row.width() - 2 * kMenuPad - kMenuCheck, row.height()),
        instrument, scheme, glyph, kMenuGlyph, true, 1.0);
  }
}

void InstrumentMenu::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!card_.contains(at)) {
    close();
    return;
  }
  // A press in the strips above the first row or under the last matches no row and leaves the menu
  // open.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (rowRect(i).contains(at)) return pick(i);
  }
}

void InstrumentMenu::mouseMoveEvent(QMouseEvent* event) {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (rowRect(i).contains(event->position().toPoint()) && highlighted_ != i) {
      highlighted_ = i;
      update();
    }
  }
}

void InstrumentMenu::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(rows_.size());
  switch (event->key()) {
    case Qt::Key_Escape: close(); return;
    // Adding count first keeps the operand from going negative: with 3 rows, row 0 goes to (0 + 3
    // - 1) % 3 = 2. The modulo needs at least one row; openMenu() builds a menu only when several
    // instruments are enabled.
    case Qt::Key_Up: highlighted_ = (highlighted_ + count - 1) % count; break;
    case Qt::Key_Down: highlighted_ = (highlighted_ + 1) % count; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: pick(highlighted_); return;
    default: event->ignore(); return;
  }
  update();
}

}  // namespace qv
