/*
 * Draws a rounded strip with one message and a row of word buttons, and fits both to the width it
 * is given. The constructor makes a button for each action supplied, and layoutFor works out all
 * positions from the button widths. The size queries and resizeEvent both go through layoutFor, so
 * the height reported to the parent layout matches the placement. resizeEvent also stores the
 * message rectangle, which painting and the tooltip test then read.
 */
#include "screens/editor/status_chip.h"

#include "ui/theme/app_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kChipButtonPadding = 16;
constexpr int kChipButtonMinWidth = 48;
constexpr int kChipButtonGap = 4;
// Room the message keeps beside the buttons before the chip wraps.
constexpr int kChipMessageRoom = 103;
constexpr int kChipButtonHeight = 24;
constexpr int kChipMarginX = 10;
constexpr int kChipMarginY = 4;
constexpr int kChipRowGap = 2;

QFont chipButtonFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(12);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont chipMessageFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(12);
  return font;
}

// A word of the chip: its label in the accent colour, a faint container
// under the pointer.
class ChipWordButton final : public QAbstractButton {
 public:
  ChipWordButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse() test
    // in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    // Measured with the font that paintEvent uses, or the label could outgrow its button. A label
    // 60 pixels wide gives 76; one of 20 gives 36 and is raised to 48. The size is fixed here
    // because layoutFor reads it.
    const QFontMetrics metrics(chipButtonFont(font()));
    setFixedSize(std::max(kChipButtonMinWidth, metrics.horizontalAdvance(label) + kChipButtonPadding),
                 kChipButtonHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = themeForPainting(this).accent();
    if (underMouse() || isDown() || hasFocus()) {
      QColor layer = accent;
      layer.setAlphaF(isDown() ? 0.20 : 0.12);
      painter.setPen(Qt::NoPen);
      painter.setBrush(layer);
      painter.drawRoundedRect(rect(), 6, 6);
    }
    painter.setFont(chipButtonFont(font()));
    painter.setPen(accent);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

QList<StatusChipFormat> statusChipFormats() {
  return {{DetectedFormat::chordPro, u"ChordPro"_s},
          {DetectedFormat::onSong, u"OnSong"_s},
          {DetectedFormat::genius, u"Genius lyrics"_s},
          {DetectedFormat::ultimateGuitar, u"Ultimate Guitar"_s},
          {DetectedFormat::plainText, u"Plain text"_s}};
}

StatusChip::StatusChip(StatusAction action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
  setObjectName(u"status-chip"_s);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  if (action_.changeReading) addButton(u"change"_s, u"Read the chords the other way"_s, action_.changeReading);
  if (action_.keepAsPdf)
    addButton(u"Keep as PDF"_s, u"Keep as PDF instead (stays on this device, won't sync)"_s, action_.keepAsPdf);
  if (action_.convertText) addButton(u"Convert text"_s, u"Convert the text anyway"_s, action_.convertText);
  if (action_.changeFormat) {
    // Passed without an action, so addButton connects nothing; the click needs the button itself,
    // to place the menu under it.
    addButton(u"Change format ▾"_s, u"Change format"_s, {});
    QAbstractButton* anchor = buttons_.back();
    connect(anchor, &QAbstractButton::clicked, this, [this, anchor] { openFormatMenu(anchor); });
  }
  // Added without a check; if no undo action is given, the button is there but a click does
  // nothing.
  addButton(u"Undo"_s, u"Put back what was here before the import"_s, action_.undo);
}

void StatusChip::addButton(const QString& label, const QString& tooltip, std::function<void()> run) {
  auto* button = new ChipWordButton(label, this);
  button->setToolTip(tooltip);
  button->setAccessibleName(label);
  if (run) connect(button, &QAbstractButton::clicked, this, [run] { run(); });
  buttons_ << button;
}

void StatusChip::openFormatMenu(QAbstractButton* anchor) {
  auto* menu = new QMenu(this);
  menu->setObjectName(u"status-chip-formats"_s);
  // popup() returns at once, so the menu can't be a local. A new one is built for each click and
  // deleted when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const StatusChipFormat& entry : statusChipFormats()) {
    const DetectedFormat format = entry.format;
    menu->addAction(entry.label, this, [this, format] {
      // Copied: the action may replace this chip.
      const auto change = action_.changeFormat;
      if (change) change(format);
    });
  }
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

StatusChip::Layout StatusChip::layoutFor(int width) const {
  int buttonsWidth = 0;
  for (const QAbstractButton* button : buttons_) buttonsWidth += button->width();
  buttonsWidth += kChipButtonGap * static_cast<int>(std::max<qsizetype>(0, buttons_.size() - 1));
  const int inner = std::max(0, width - 2 * kChipMarginX);
  const int messageHeight = QFontMetrics(chipMessageFont(font())).height();
  Layout layout;
  // With buttons of 80 and 48 pixels, buttonsWidth is 132 with the gap, so one line needs an inner
  // width of 235, a chip of 255. At a chip width of 300 the message gets 280 - 132 - 4 = 144 and
  // the buttons start at x = 158, ending at the right margin, 290.
  layout.oneLine = inner >= buttonsWidth + kChipMessageRoom;
  if (layout.oneLine) {
    const int row = std::max(kChipButtonHeight, messageHeight);
    layout.message = QRect(kChipMarginX, kChipMarginY, inner - buttonsWidth - kChipButtonGap, row);
    int x = kChipMarginX + inner - buttonsWidth;
    for (const QAbstractButton* button : buttons_) {
      layout.buttons << QPoint(x, kChipMarginY + (row - kChipButtonHeight) / 2);
      x += button->width() + kChipButtonGap;
    }
    layout.height = 2 * kChipMarginY + row;
    return layout;
  }
  layout.message = QRect(kChipMarginX, kChipMarginY, inner, messageHeight);
  int x = kChipMarginX;
  int y = kChipMarginY + messageHeight + kChipRowGap;
  for (const QAbstractButton* button : buttons_) {
    // The first test keeps a button wider than the row at the row's start instead of leaving an
    // empty row above it. At width 200 the row ends at 190: buttons of 80, 80 and 48 go to x = 10
    // and 94, and the third, which would end at 226, wraps.
    if (x > kChipMarginX && x + button->width() > kChipMarginX + inner) {
      x = kChipMarginX;
      y += kChipButtonHeight + kChipButtonGap;
    }
    layout.buttons << QPoint(x, y);
    x += button->width() + kChipButtonGap;
  }
  layout.height = y + kChipButtonHeight + kChipMarginY;
  return layout;
}

int StatusChip::heightForWidth(int width) const { return layoutFor(width).height; }

QSize StatusChip::sizeHint() const {
  // Only a nominal width for the hint; a layout that knows the real width asks heightForWidth
  // instead.
  const int width = 480;
  return {width, layoutFor(width).height};
}

// Width 0 leaves the row no room, so each button after the first wraps and the height is that of
// one button per row.
QSize StatusChip::minimumSizeHint() const { return {kChipButtonMinWidth + 2 * kChipMarginX, layoutFor(0).height}; }

void StatusChip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const Layout layout = layoutFor(width());
  // Relies on layoutFor giving one point per button, in the order of buttons_, in both of its
  // branches.
  for (qsizetype i = 0; i < buttons_.size(); ++i) buttons_[i]->move(layout.buttons[i]);
  oneLine_ = layout.oneLine;
  messageRect_ = layout.message;
}

bool StatusChip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && action_.detail) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Outside the message the event goes on to QWidget. Passing the rectangle to showText also
    // hides the tip once the pointer leaves the message.
    if (messageRect_.contains(help->pos())) {
      QToolTip::showText(help->globalPos(), *action_.detail, this, messageRect_);
      return true;
    }
  }
  return QWidget::event(event);
}

void StatusChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.card);
  painter.drawRoundedRect(rect(), 8, 8);
  const QFont font = chipMessageFont(this->font());
  painter.setFont(font);
  painter.setPen(theme.scheme.onSurface);
  const QString shown = QFontMetrics(font).elidedText(action_.message, Qt::ElideRight, messageRect_.width());
  painter.drawText(messageRect_, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

}  // namespace qv
