/*
 * Builds the chord help panel from a config: a header, a legend and either a scrolling canvas of
 * chord tiles or a message when there are no chords. Each new config replaces these child widgets
 * through rebuild(). A resize of the scroll area's viewport drives ChordTileCanvas::layoutFor,
 * which sets the cell size and the canvas size. tileRect, labelLines and diagramRect derive their
 * results from that layout, and paintEvent uses them for the tiles that meet the exposed area.
 * Theme, text scale and notation are looked up from the widget when needed rather than stored.
 */
#include "ui/chord_help/chord_help_panel.h"

#include "chordpro/notation.h"
#include "ui/chord_help/instrument_diagram.h"
#include "ui/chord_help/instrument_label.h"
#include "ui/chord_help/instrument_switcher.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kVerticalWidth = 230;
// After the 1 unit top margin, the header's 32 and the legend's 20, the strip leaves 110 for the
// tile area, so a tile is 106 high while no scroll bar takes room.
constexpr int kHorizontalHeight = 163;
constexpr int kHeaderHeight = 32;
constexpr int kLegendHeight = 16 + 4;
constexpr qreal kTileWidth = 100;
constexpr qreal kSpacing = 4;
const QString kTitle = QStringLiteral("Chord help");
const QString kNoChords = QStringLiteral("No chords in this chart");

// The cap matters because the panel's width or height and its header and legend heights are fixed
// and do not grow with the text.
qreal panelScale(QWidget* view) { return std::min(textScaleOf(view).factor, kChordHelpMaxTextScale); }

QFont tileLabelFont(qreal scale) {
  QFont font = fontOfPixelSize(QFont(), 13 * scale);
  font.setWeight(QFont::Bold);
  return font;
}

// `text` broken into at most `maxLines` lines of `width`, the last cut
// with an ellipsis when the text goes on.
QStringList elidedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width has to be set before textLength() is read, as it decides where the line breaks.
    line.setLineWidth(width);
    const bool last = i == maxLines - 1;
    const int end = line.textStart() + line.textLength();
    if (last && end < text.size()) {
      // Elides the whole remainder from this line's start, not just the part that fitted, so that
      // elidedText sees an overflow and adds the ellipsis. With maxLines 1 that is the entire
      // text.
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    } else {
      // Trimming drops the space left at the break, which would otherwise shift the centred label.
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
  }
  layout.endLayout();
  return lines;
}

// Reaches descendants at any depth, but just those that exist at the time of the call.
// ChordHelpPanel::event covers later ones.
void makeUnfocusable(QWidget* root) {
  root->setFocusPolicy(Qt::NoFocus);
  for (QWidget* child : root->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
}

// The legend line of the current instrument.
class LegendLine : public QWidget {
 public:
  LegendLine(ChordDiagramInstrument instrument, QWidget* parent) : QWidget(parent), instrument_(instrument) {
    setFixedHeight(kLegendHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    const ChordDiagramColors colors = ChordDiagramColors::from(theme.scheme, theme.chordAccent());
    QPainter painter(this);
    // Insets of 10 on the left and 6 on the right match the header's padding. The clamp keeps the
    // width from going negative in a very narrow panel.
    paintInstrumentLegend(painter, QRectF(10, 0, std::max(0, width() - 16), 16),
                          instrumentLegendItems(instrument_, colors, PianoDiagramColors{}), theme.scheme,
                          panelScale(this));
  }

 private:
  ChordDiagramInstrument instrument_;
};

// The message of a chart without chords.
class EmptyBody : public QWidget {
 public:
  explicit EmptyBody(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter painter(this);
    painter.setPen(theme.scheme.onSurfaceVariant);
    painter.setFont(fontOfPixelSize(QFont(), 12 * panelScale(this)));
    painter.drawText(QRectF(rect()).adjusted(12, 20, -12, -12), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     kNoChords);
  }
};

// Lays the canvas out whenever the viewport's size changes.
class TileScrollArea : public QScrollArea {
 public:
  // Takes ownership of the canvas through setWidget. The canvas sizes itself in layoutFor, so the
  // area must not resize it, and scrolling is allowed along one axis only.
  TileScrollArea(ChordTileCanvas* canvas, bool vertical, QWidget* parent) : QScrollArea(parent), canvas_(canvas) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(canvas);
    // Has to follow setWidget, which turns the widget's background fill on. With it off, the
    // panel's own background shows through.
    canvas->setAutoFillBackground(false);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    // A scroll bar that takes room shrinks the viewport, which brings another resize event and a
    // new layout at the smaller size.
    canvas_->layoutFor(viewport()->size());
  }

 private:
  ChordTileCanvas* canvas_;
};

}  // namespace

std::vector<ChordHelpReading> chordHelpReadings(const std::vector<Chord>& chords) {
  std::vector<ChordHelpReading> out;
  for (const Chord& chord : chords) {
    // C2/E becomes Cadd9/E and Csus2/E, both with C2/E as their source. The result can therefore
    // be longer than the input, and tile indexes do not match chord indexes.
    if (chord.root() && chord.quality() == u"2") {
      const QString bass = chord.bass() ? QStringLiteral("/") + *chord.bass() : QString();
      out.push_back({Chord::parse(*chord.root() + QStringLiteral("add9") + bass), chord});
      out.push_back({Chord::parse(*chord.root() + QStringLiteral("sus2") + bass), chord});
    } else {
      out.push_back({chord, std::nullopt});
    }
  }
  return out;
}

// Both names go through the same notation, so the two halves of a reading's label agree.
QString chordHelpLabel(const ChordHelpReading& reading, ChordNotation notation) {
  if (!reading.source) return displayChord(reading.chord, notation);
  return displayChord(*reading.source, notation) + QStringLiteral(" as ") + displayChord(reading.chord, notation);
}

ChordHelpPanel::ChordHelpPanel(ChordHelpPanelConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  // The layout must exist before rebuild(), which fetches it through layout() and casts it without
  // a check.
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  rebuild();
}

ChordHelpPanel::~ChordHelpPanel() = default;

// Rebuilds even for an equal config. Pointers taken earlier from header(), switcher(),
// scrollArea() or tiles() are stale afterwards and must be fetched again.
void ChordHelpPanel::setConfig(ChordHelpPanelConfig config) {
  config_ = std::move(config);
  rebuild();
}

InstrumentSwitcher* ChordHelpPanel::switcher() const { return header_ ? header_->switcher() : nullptr; }

// rebuild() sets scroll_ just when there are chords, so a null scroll area means that the message
// is showing.
std::optional<QString> ChordHelpPanel::emptyText() const {
  if (scroll_) return std::nullopt;
  return kNoChords;
}

ChordDiagramColors ChordHelpPanel::diagramColors() const {
  const AppTheme& theme = themeForPainting(const_cast<ChordHelpPanel*>(this));
  return ChordDiagramColors::from(theme.scheme, theme.chordAccent());
}

void ChordHelpPanel::rebuild() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  for (QWidget* old : {static_cast<QWidget*>(header_), legend_, body_}) {
    if (!old) continue;
    layout->removeWidget(old);
    // Deletion is deferred because a host may call setConfig from onInstrumentChanged, while the
    // old switcher is still running its callback. The canvas goes with its scroll area, which is
    // body_ in that case.
    old->deleteLater();
  }
  // The other three pointers are always reassigned below, but these two stay unset without chords
  // and would otherwise point at widgets due for deletion.
  scroll_ = nullptr;
  tiles_ = nullptr;
  // form_ is empty on the first call, so the bounds are set at least once.
  if (!form_ || *form_ != config_.vertical) {
    // Only a change of form touches the size bounds a host may have set.
    form_ = config_.vertical;
    // Each branch fixes one dimension and frees the other, undoing what the opposite form fixed.
    // The 1 unit margin leaves room for the divider that paintEvent draws on that side.
    if (config_.vertical) {
      setFixedWidth(kVerticalWidth);
      setMinimumHeight(0);
      setMaximumHeight(QWIDGETSIZE_MAX);
      layout->setContentsMargins(1, 0, 0, 0);
    } else {
      setFixedHeight(kHorizontalHeight);
      setMinimumWidth(0);
      setMaximumWidth(QWIDGETSIZE_MAX);
      layout->setContentsMargins(0, 1, 0, 0);
    }
  }
  header_ = new ChordHelpHeader(config_.instrument, config_.enabledInstruments, config_.onInstrumentChanged, this);
  legend_ = new LegendLine(config_.instrument, this);
  if (config_.chords.empty()) {
    body_ = new EmptyBody(this);
  } else {
    // Created without a parent, since the TileScrollArea on the next line adopts it.
    tiles_ = new ChordTileCanvas(chordHelpReadings(config_.chords), config_.vertical, config_.instrument);
    scroll_ = new TileScrollArea(tiles_, config_.vertical, this);
    body_ = scroll_;
  }
  layout->addWidget(header_);
  layout->addWidget(legend_);
  layout->addWidget(body_, 1);
  // Runs after the new children exist, so that the walk includes them.
  makeUnfocusable(this);
  update();
}

bool ChordHelpPanel::event(QEvent* event) {
  // A child added later (the scroll bars' parts) takes no focus either.
  if (event->type() == QEvent::ChildPolished) {
    // By the time of ChildPolished the child is fully constructed, so the cast to QWidget works.
    // On ChildAdded it might not be.
    if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) makeUnfocusable(child);
  }
  return QWidget::event(event);
}

void ChordHelpPanel::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.fillRect(rect(), theme.scheme.surfaceContainerLow);
  if (config_.vertical) {
    painter.fillRect(QRect(0, 0, 1, height()), theme.scheme.outlineVariant);
  } else {
    painter.fillRect(QRect(0, 0, width(), 1), theme.scheme.outlineVariant);
  }
}

ChordHelpHeader::ChordHelpHeader(ChordDiagramInstrument instrument, ChordDiagramInstrumentSet enabled,
                                 std::function<void(ChordDiagramInstrument)> onPicked, QWidget* parent)
    : QWidget(parent),
      instrument_(instrument),
      enabled_(enabled),
      switcher_(new InstrumentSwitcher(instrument, enabled, std::move(onPicked), this)) {
  setFixedHeight(kHeaderHeight);
  auto* tooltip =
      new ShortcutTooltip(switcher_, ShortcutTooltipData{QStringLiteral("Diagram instrument"), QStringLiteral("I"),
                                                         std::nullopt, QString(), std::nullopt, true});
  Q_UNUSED(tooltip);
}

qreal ChordHelpHeader::neededWidth() const {
  const qreal scale = panelScale(const_cast<ChordHelpHeader*>(this));
  // The 24 is added only when there is more than one instrument to switch between. A natural width
  // of 100 needs 116 with one instrument and 140 with several.
  return instrumentLabelNaturalWidth(instrument_, scale) + 16 + (enabled_.size() > 1 ? 24 : 0);
}

qreal ChordHelpHeader::titleWidth() const {
  return instrumentLabelTextWidth(kTitle, std::nullopt, panelScale(const_cast<ChordHelpHeader*>(this)));
}

// A width of 229 leaves 213 inside the padding. If the switcher needs 140, the title shows up to a
// width of 73. As the header narrows the title goes first and the tuning later, because the
// title's condition is the stricter one.
ChordHelpHeader::Fit ChordHelpHeader::fitFor(qreal width) const {
  const qreal inner = width - 10 - 6;
  const qreal needed = neededWidth();
  return {titleWidth() + needed <= inner, needed <= inner};
}

void ChordHelpHeader::place() {
  const qreal inner = width() - 10 - 6;
  const Fit fit = fitFor(width());
  showTitle_ = fit.title;
  // Set before naturalWidth() is read, so that the switcher is measured for what it is about to
  // show.
  switcher_->setShowTuning(fit.tuning);
  // Rounded up so that a fractional width does not cut the label, and limited to the space inside
  // the padding, or 0 if there is none.
  const int w = static_cast<int>(std::ceil(std::min(switcher_->naturalWidth(), std::max(0.0, inner))));
  switcher_->setGeometry(width() - 6 - w, 2, w, height() - 4);
  update();
}

void ChordHelpHeader::resizeEvent(QResizeEvent*) { place(); }

bool ChordHelpHeader::event(QEvent* event) {
  // A scope change can alter the text scale, and with it the measured widths, without any resize
  // event.
  if (event->type() == ScopeChangeEvent::type()) place();
  return QWidget::event(event);
}

void ChordHelpHeader::paintEvent(QPaintEvent*) {
  if (!showTitle_) return;
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = instrumentLabelFont(panelScale(this));
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(theme.scheme.onSurfaceVariant);
  const qreal right = switcher_->geometry().left();
  // Stops the title at the switcher's left edge, should the two ever meet.
  painter.setClipRect(QRectF(10, 0, std::max(0.0, right - 10), height()));
  painter.drawText(QPointF(10, height() / 2.0 - metrics.height() / 2 + metrics.ascent()), kTitle);
}

ChordTileCanvas::ChordTileCanvas(std::vector<ChordHelpReading> readings, bool vertical,
                                 ChordDiagramInstrument instrument, QWidget* parent)
    : QWidget(parent), readings_(std::move(readings)), vertical_(vertical), instrument_(instrument) {
  setFocusPolicy(Qt::NoFocus);
}

// In a viewport 229 wide the vertical form gets cells of (229 - 16 - 4) / 2 = 104.5. Five readings
// make three rows and a height of 4 + 313.5 + 8 + 12 = 337.5, rounded up to 338. The horizontal
// form would be 16 + 500 = 516 wide.
void ChordTileCanvas::layoutFor(const QSize& viewport) {
  const int count = static_cast<int>(readings_.size());
  if (vertical_) {
    cell_ = std::max(0.0, (viewport.width() - 16 - kSpacing) / 2);
    tileHeight_ = cell_;
    const int rows = (count + 1) / 2;
    const qreal height = 4 + rows * cell_ + std::max(0, rows - 1) * kSpacing + 12;
    resize(viewport.width(), static_cast<int>(std::ceil(height)));
  } else {
    cell_ = kTileWidth;
    tileHeight_ = std::max(0, viewport.height() - 4);
    resize(static_cast<int>(std::ceil(16 + count * kTileWidth)), viewport.height());
  }
  // The resize above may leave the size unchanged, so a repaint is requested explicitly.
  update();
}

QRectF ChordTileCanvas::tileRect(int index) const {
  if (vertical_) {
    // Fills row by row, left to right. With cells of 104.5, index 3 is the right tile of the
    // second row, at x 116.5 and y 112.5.
    return {8 + (index % 2) * (cell_ + kSpacing), 4 + (index / 2) * (cell_ + kSpacing), cell_, cell_};
  }
  return {8 + index * kTileWidth, 0, kTileWidth, tileHeight_};
}

qreal ChordTileCanvas::textScale() const { return panelScale(const_cast<ChordTileCanvas*>(this)); }

ChordNotation ChordTileCanvas::notation() const {
  return ChordNotationScope::of(const_cast<ChordTileCanvas*>(this)).value();
}

// Both diagramRect and paintEvent call this, so the diagram starts below the lines actually drawn.
// A reading with a source may still come back as one line if its label fits.
QStringList ChordTileCanvas::labelLines(int index) const {
  const ChordHelpReading& reading = readings_[static_cast<size_t>(index)];
  return elidedLines(chordHelpLabel(reading, notation()), tileLabelFont(textScale()), tileRect(index).width(),
                     reading.source ? 2 : 1);
}

QRectF ChordTileCanvas::diagramRect(int index) const {
  const QRectF tile = tileRect(index);
  const QSizeF natural = chordDiagramSizeFor(instrument_);
  const qreal lineHeight = QFontMetricsF(tileLabelFont(textScale())).height();
  const qreal top = tile.top() + labelLines(index).size() * lineHeight + 2;
  qreal scale = 1;
  if (readings_[static_cast<size_t>(index)].source) {
    const qreal room = tile.bottom() - top;
    // Shrinks the diagram but does not enlarge it, and gives 0 when no room is left. With a cell
    // of 104.5, two lines of 16 and a natural size of 84 x 78, the room is 70.5, so the scale is
    // about 0.904 and the width about 75.9.
    scale = std::clamp(std::min(room / natural.height(), tile.width() / natural.width()), 0.0, 1.0);
  }
  const QSizeF size = natural * scale;
  return {tile.center().x() - size.width() / 2, top, size.width(), size.height()};
}

void ChordTileCanvas::paintEvent(QPaintEvent* event) {
  const AppTheme& theme = themeForPainting(this);
  const ChordDiagramColors colors = ChordDiagramColors::from(theme.scheme, theme.chordAccent());
  const PianoDiagramColors piano;
  const QFont font = tileLabelFont(textScale());
  const QFontMetricsF metrics(font);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintedTiles_ = 0;
  for (int i = 0; i < static_cast<int>(readings_.size()); ++i) {
    const QRectF tile = tileRect(i);
    // Skipped before the label and the voicing are worked out, which keeps scrolling through a
    // long chart cheap. paintedTiles_ counts the tiles of this paint event alone.
    if (!tile.intersects(QRectF(event->rect()))) continue;
    ++paintedTiles_;
    painter.setFont(font);
    painter.setPen(theme.chordAccent());
    qreal y = tile.top();
    for (const QString& line : labelLines(i)) {
      painter.drawText(QRectF(tile.left(), y, tile.width(), metrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
      y += metrics.height();
    }
    const QRectF diagram = diagramRect(i);
    // Recovers the scale that diagramRect applied. The diagram is then drawn at its natural size
    // under the painter's transform, so its line widths and text shrink with it.
    const qreal scale = diagram.width() / chordDiagramSizeFor(instrument_).width();
    painter.save();
    // Translating before scaling keeps the tile's position itself from being scaled.
    painter.translate(diagram.topLeft());
    painter.scale(scale, scale);
    paintChordDiagram(painter, QPointF(0, 0), readings_[static_cast<size_t>(i)].chord, instrument_, colors, piano);
    painter.restore();
  }
}

}  // namespace qv
