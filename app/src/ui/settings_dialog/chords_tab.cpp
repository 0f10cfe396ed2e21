/*
 * Draws the instrument tiles, the caption that sums up the enabled set, and the row that holds
 * both. The row creates its tiles and caption once; each later update goes through refresh(),
 * which derives every tile's options from the enabled set and hands them down in place. A tap does
 * not switch a tile by itself: it reports the tile's index through onToggle, and the look follows
 * when new options arrive. Labels for speech, tooltips and the caption come from the free
 * functions, which keep no state.
 */
#include "ui/settings_dialog/chords_tab.h"

#include "keyboard/action.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/chord_help/instrument_glyph_painter.h"
#include "ui/control_paint.h"
#include "ui/dialog_text.h"
#include "ui/metrics/text_width.h"
#include "ui/setting_choice_row.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/focus_ring.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr qreal kGlyphWidth = 42;
constexpr qreal kGlyphHeight = 30;
constexpr int kRingPadding = 2;
constexpr int kBoxPadding = 4;
constexpr qreal kBoxRadius = 6;
constexpr qreal kTileRadius = 8;
constexpr qreal kOnFillAlpha = 0.14;
const QString kToggleObjectName = u"instrument-toggle"_s;

// The space the focus ring takes on each side of the box, with the border rounded up to whole
// pixels: a border of 1.5 would give 2 + 2 = 4. The tile's size methods rely on it matching the
// ring's real extent.
int ringMargin() { return kRingPadding + static_cast<int>(std::ceil(kFocusRingBorder)); }

// What assistive technology hears of a tile: a checkable button, checked
// while the instrument is on.
class InstrumentToggleAccessible : public QAccessibleWidget {
 public:
  explicit InstrumentToggleAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    // Read from the tile on each query, so the interface holds no copy that could go stale.
    s.checked = static_cast<InstrumentEnabledToggle*>(widget())->isOn();
    return s;
  }
};

QAccessibleInterface* toggleAccessibleFactory(const QString&, QObject* object) {
  // The dynamic_cast guards against another widget with the same object name, since state() later
  // casts without a check. Null leaves the object to Qt's other factories.
  if (object && object->isWidgetType() && object->objectName() == kToggleObjectName &&
      dynamic_cast<InstrumentEnabledToggle*>(object)) {
    return new InstrumentToggleAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

void installToggleAccessibility() {
  // Each tile's constructor comes through here; the static makes the installation happen once per
  // process.
  static const bool installed = [] {
    QAccessible::installFactory(toggleAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

QString withLastNote(QString text, bool last) {
  return last ? text + u" - "_s + QStringView(kLastInstrumentNote).toString() : text;
}

// "4", "5" or "6" for the basses.
QString bassStrings(ChordDiagramInstrument bass) {
  InstrumentGlyphPainter glyph;
  glyph.instrument = bass;
  // The digit comes from the painter the tiles use, so the names need no table of their own. An
  // instrument without a digit gives an empty string.
  return glyph.variantDigit().value_or(QString());
}

}  // namespace

// The box inside the tile's ring: border, fill and glyph.
class InstrumentTileBox : public QWidget {
 public:
  explicit InstrumentTileBox(InstrumentEnabledToggle* tile) : QWidget(nullptr), tile_(tile) {
    // Mouse events pass through the box to the tile, which handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  bool hasHeightForWidth() const override { return true; }
  // The glyph keeps its 42:30 shape and shrinks with the width but does not grow past 42. A width
  // of 50 leaves 42 for the glyph and gives 30 + 8 = 38; 29 leaves 21 and gives 15 + 8 = 23; 8 or
  // less leaves no glyph and gives 8.
  int heightForWidth(int width) const override {
    const qreal glyphW = std::clamp<qreal>(width - 2 * kBoxPadding, 0, kGlyphWidth);
    return static_cast<int>(std::ceil(glyphW * kGlyphHeight / kGlyphWidth)) + 2 * kBoxPadding;
  }
  QSize sizeHint() const override {
    const int w = static_cast<int>(kGlyphWidth) + 2 * kBoxPadding;
    return {w, heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {2 * kBoxPadding, heightForWidth(2 * kBoxPadding)}; }

  // Uses the same scaling as heightForWidth(), then centres the glyph both ways. In a box of 60 x
  // 38 it is 42 x 30 at (9, 4).
  QRectF glyphRect() const {
    const qreal glyphW = std::clamp<qreal>(width() - 2 * kBoxPadding, 0, kGlyphWidth);
    const qreal glyphH = glyphW * kGlyphHeight / kGlyphWidth;
    return {(width() - glyphW) / 2, (height() - glyphH) / 2, glyphW, glyphH};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    const bool on = tile_->isOn();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the straight edges on
    // whole pixels and keeps the border inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    // The tint goes down before the border, which then covers its edge at full strength.
    if (on) {
      QColor fill = scheme.primary;
      fill.setAlphaF(kOnFillAlpha);
      painter.fillPath(box, fill);
    }
    painter.setPen(QPen(on ? scheme.primary : outlineVariantOf(scheme), 1));
    painter.drawPath(box);
    InstrumentGlyphPainter glyph;
    glyph.instrument = tile_->options().instrument;
    glyph.color = on ? scheme.primary : onSurfaceVariantOf(scheme);
    glyph.fitInkHeight = glyph.instrument == ChordDiagramInstrument::ukulele ||
                         glyph.instrument == ChordDiagramInstrument::ukuleleBaritone;
    glyph.paint(painter, glyphRect());
  }

 private:
  InstrumentEnabledToggle* tile_;
};

QString instrumentToggleLabel(ChordDiagramInstrument instrument) {
  switch (instrument) {
    case ChordDiagramInstrument::guitar: return u"Guitar"_s;
    case ChordDiagramInstrument::piano: return u"Piano"_s;
    case ChordDiagramInstrument::bass4:
    case ChordDiagramInstrument::bass5:
    case ChordDiagramInstrument::bass6: {
      // For the four-string bass this reads "4-string bass, " followed by the name of its tuning;
      // a missing tuning name leaves that part empty.
      return bassStrings(instrument) + u"-string bass, "_s + bassTuningNameFor(instrument).value_or(QString());
    }
    case ChordDiagramInstrument::ukulele: return u"Ukulele, "_s + kUkuleleTuningLabel;
    case ChordDiagramInstrument::ukuleleBaritone: return u"Baritone uke, "_s + kUkuleleBaritoneTuningLabel;
  }
  // Reached only by a value outside the cases above. With no default label, compilers that check
  // enum switches can point out a newly added instrument.
  return {};
}

QString instrumentSelectionLabel(const ChordDiagramInstrumentSet& enabled) {
  // The comparison follows the instrument list, but the 7 in this text and in the caption below is
  // written out, so both need editing when the list changes length.
  if (enabled.size() == static_cast<int>(kChordDiagramInstruments.size())) return u"All 7 instruments"_s;
  QStringList parts;
  if (enabled.contains(ChordDiagramInstrument::guitar)) parts << u"Guitar"_s;
  if (enabled.contains(ChordDiagramInstrument::piano)) parts << u"Piano"_s;
  QStringList strings;
  for (ChordDiagramInstrument bass :
       {ChordDiagramInstrument::bass4, ChordDiagramInstrument::bass5, ChordDiagramInstrument::bass6}) {
    if (enabled.contains(bass)) strings << bassStrings(bass);
  }
  // The basses share one part: guitar with the four- and six-string bass gives "Guitar · 4,
  // 6-string bass". An empty set gives an empty string.
  if (!strings.isEmpty()) parts << strings.join(u", "_s) + u"-string bass"_s;
  if (enabled.contains(ChordDiagramInstrument::ukulele)) parts << u"Ukulele"_s;
  if (enabled.contains(ChordDiagramInstrument::ukuleleBaritone)) parts << u"Baritone uke"_s;
  return parts.join(u" · "_s);
}

QString instrumentSelectionCaption(const ChordDiagramInstrumentSet& enabled, const QFont& font, qreal availableWidth) {
  const QString label = instrumentSelectionLabel(enabled);
  const bool all = enabled.size() == static_cast<int>(kChordDiagramInstruments.size());
  // The text for the full set is returned without measuring. Any other label that is too wide
  // gives way to a count, such as "3 of 7 instruments".
  if (all || measureTextWidth(label, font) <= availableWidth) return label;
  return QString::number(enabled.size()) + u" of 7 instruments"_s;
}

InstrumentToggleOptions instrumentToggleOptions(int index, const ChordDiagramInstrumentSet& enabled, bool highlighted,
                                                std::function<void()> onTap) {
  // The index is not checked, so the caller must pass a position within kChordDiagramInstruments.
  const ChordDiagramInstrument instrument = kChordDiagramInstruments[static_cast<std::size_t>(index)];
  const bool on = enabled.contains(instrument);
  // True for the single instrument still enabled; its texts then carry the extra note.
  const bool last = on && enabled.size() == 1;
  const QString label = instrumentToggleLabel(instrument);
  // Digits count from 1: index 0 shows "1" and index 6 shows "7".
  const QString digit = QString::number(index + 1);
  return {.instrument = instrument,
          .on = on,
          .highlighted = highlighted,
          .spokenLabel = withLastNote(label + u" ("_s + digit + u")"_s, last),
          .description = withLastNote(label, last),
          .keyLabel = digit,
          .onTap = std::move(onTap)};
}

InstrumentEnabledToggle::InstrumentEnabledToggle(InstrumentToggleOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  installToggleAccessibility();
  setObjectName(kToggleObjectName);
  // A click can focus the tile, but Tab passes it by.
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  box_ = new InstrumentTileBox(this);
  ring_ = new FocusRing(box_, kRingPadding, kTileRadius, false, this);
  // Like the box, the ring lets the mouse through, so the tile's own release handler sees clicks
  // anywhere on it.
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(ring_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The callback ignores its argument because refreshTexts() asks for the hint state itself.
  new KeyboardHintsBuilder(this, [this](bool) { refreshTexts(); });
  // Applies the ring and the texts to the new children. The options are compared with themselves
  // here, so no accessibility event goes out during construction.
  setOptions(options_);
}

void InstrumentEnabledToggle::setOptions(InstrumentToggleOptions options) {
  // Has to be compared before options_ is overwritten in the next step.
  const bool stateChanged = options.on != options_.on;
  options_ = std::move(options);
  ring_->setFocused(options_.highlighted);
  refreshTexts();
  box_->update();
  if (stateChanged) {
    QAccessible::State changed;
    // Marks the flag that changed rather than its new value; state() supplies that.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void InstrumentEnabledToggle::refreshTexts() {
  // The spoken name includes the digit only while keyboard hints are shown; otherwise it is the
  // plain description.
  setAccessibleName(showKeyboardHints() ? options_.spokenLabel : options_.description);
  setShortcutTooltip(this, {options_.description, options_.keyLabel, true});
}

QRectF InstrumentEnabledToggle::glyphRect() const {
  const QRectF inBox = static_cast<InstrumentTileBox*>(box_)->glyphRect();
  // The box reports its glyph in its own coordinates; this shifts the rectangle by the box's
  // position within the tile, ring included.
  return inBox.translated(box_->mapTo(this, QPoint(0, 0)));
}

int InstrumentEnabledToggle::heightForWidth(int width) const {
  const int margin = ringMargin();
  // Takes the ring's margins off the width, lets the box scale its glyph to the rest, and adds the
  // margins back to the height.
  return box_->heightForWidth(width - 2 * margin) + 2 * margin;
}

QSize InstrumentEnabledToggle::sizeHint() const {
  const int margin = ringMargin();
  const QSize box = box_->sizeHint();
  return {box.width() + 2 * margin, box.height() + 2 * margin};
}

QSize InstrumentEnabledToggle::minimumSizeHint() const {
  const int margin = ringMargin();
  // The narrowest tile has room for the ring and the box's padding, with the glyph shrunk to
  // nothing.
  return {2 * margin + 2 * kBoxPadding, heightForWidth(2 * margin + 2 * kBoxPadding)};
}

void InstrumentEnabledToggle::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the tile cancels the tap.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  // The focus moves before the handler runs, and also when there is no handler.
  setFocus(Qt::MouseFocusReason);
  if (options_.onTap) runGuarded(u"instrument toggle"_s, options_.onTap);
}

InstrumentSelectionLine::InstrumentSelectionLine(ChordDiagramInstrumentSet enabled, QWidget* parent)
    : QWidget(parent), enabled_(enabled) {
  setObjectName(u"instrument-selection-line"_s);
  // With the horizontal policy ignored, a long selection does not widen the row; the line takes
  // the width it is given and shortens its text instead. The accessible name keeps the full label.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAccessibleName(instrumentSelectionLabel(enabled_));
}

void InstrumentSelectionLine::setEnabledSet(const ChordDiagramInstrumentSet& enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  setAccessibleName(instrumentSelectionLabel(enabled_));
  // A repaint is enough: the line's height depends on the font alone and its preferred width is
  // ignored by the layout.
  update();
}

QFont InstrumentSelectionLine::captionFont() const {
  // The cast is needed because themeForPainting takes a non-const widget.
  return dialogCaptionStyle(themeForPainting(const_cast<InstrumentSelectionLine*>(this)).scheme).font(font());
}

QString InstrumentSelectionLine::shownText() const {
  // Decided anew from the current width, so a resize can switch between the full label and the
  // count without any stored state.
  return instrumentSelectionCaption(enabled_, captionFont(), width());
}

QSize InstrumentSelectionLine::sizeHint() const {
  const QFont font = captionFont();
  // The extra 4 pixels are the gap above the text that paintEvent() leaves; the two have to change
  // together.
  return {static_cast<int>(std::ceil(measureTextWidth(instrumentSelectionLabel(enabled_), font))),
          static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 4};
}

QSize InstrumentSelectionLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void InstrumentSelectionLine::paintEvent(QPaintEvent*) {
  const TextStyle style = dialogCaptionStyle(themeForPainting(this).scheme);
  QPainter painter(this);
  painter.setFont(style.font(font()));
  painter.setPen(style.color);
  painter.drawText(QRectF(rect()).adjusted(0, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText());
}

InstrumentsSettingsRow::InstrumentsSettingsRow(InstrumentsSettingsRowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::vector<QWidget*> pills;
  for (int i = 0; i < static_cast<int>(toggles_.size()); ++i) {
    // The callback reads options_.onToggle when the tile is tapped. No tile is highlighted yet,
    // because refresh() at the end of the constructor supplies the real state.
    auto* toggle = new InstrumentEnabledToggle(instrumentToggleOptions(i, options_.enabled, false, [this, i] {
      if (options_.onToggle) options_.onToggle(i);
    }));
    toggles_[static_cast<std::size_t>(i)] = toggle;
    pills.push_back(toggle);
  }
  line_ = new InstrumentSelectionLine(options_.enabled);
  SettingChoiceRowOptions row;
  row.label = options_.label;
  // The choice row takes ownership of the tiles and the line; toggles_ and line_ keep plain
  // pointers for later updates.
  row.customPills = std::move(pills);
  row.below = line_;
  row.focused = options_.focused;
  row_ = new SettingChoiceRow(std::move(row), this);
  layout->addWidget(row_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  refresh();
}

void InstrumentsSettingsRow::setOptions(InstrumentsSettingsRowOptions options) {
  options_ = std::move(options);
  refresh();
}

void InstrumentsSettingsRow::refresh() {
  for (int i = 0; i < static_cast<int>(toggles_.size()); ++i) {
    // A tile is highlighted only while the row has the dialog's focus. An absent index equals no
    // tile, so none lights up.
    const bool highlighted = options_.focused && options_.highlightedIndex == i;
    toggles_[static_cast<std::size_t>(i)]->setOptions(
        instrumentToggleOptions(i, options_.enabled, highlighted, [this, i] {
          if (options_.onToggle) options_.onToggle(i);
        }));
  }
  // Returns early for an unchanged set, so moving the highlight alone does not repaint the
  // caption.
  line_->setEnabledSet(options_.enabled);
  // The row's ring only: rebuilding it would re-parent the tiles and drop
  // the keyboard focus a clicked tile holds.
  row_->ring()->setFocused(options_.focused);
  // Written straight into the existing label, so a new text does not need the row to be rebuilt
  // either.
  row_->labelView()->setText(options_.label);
}

}  // namespace qv
