#pragma once

// The Chords tab's chord-help row: seven instrument tiles side by side
// with the caption of the enabled set under them (the row list and the
// dialog's operations live with the dialog).
//
// Thread: the UI thread.

#include "ui/chord_help/chord_diagram_instrument.h"

#include <QString>
#include <QWidget>
#include <array>
#include <functional>

namespace qv {

class FocusRing;
class SettingChoiceRow;

// Added to the texts of the one instrument still enabled.
inline constexpr char16_t kLastInstrumentNote[] = u"At least one instrument stays enabled";

// "Guitar", "Piano", "4-string bass, EADG", "5-string bass, BEADG",
// "6-string bass, BEADGC", "Ukulele, GCEA", "Baritone uke, DGBE".
QString instrumentToggleLabel(ChordDiagramInstrument instrument);

// "All 7 instruments" for all seven; otherwise, each only when present and
// joined by " · ": "Guitar", "Piano", the bass string counts joined by ", "
// followed by "-string bass", "Ukulele", "Baritone uke".
QString instrumentSelectionLabel(const ChordDiagramInstrumentSet& enabled);

// What the caption shows in `availableWidth` with `font`: the label, or,
// when it is wider and the set is not all seven, "<n> of 7 instruments".
QString instrumentSelectionCaption(const ChordDiagramInstrumentSet& enabled, const QFont& font, qreal availableWidth);

struct InstrumentToggleOptions {
  ChordDiagramInstrument instrument = ChordDiagramInstrument::guitar;
  bool on = false;
  bool highlighted = false;  // the dialog's highlight rests on this tile
  QString spokenLabel{};     // the label with its digit: "Guitar (1)"
  QString description{};     // the label alone: "Guitar"
  QString keyLabel{};        // the digit: "1"
  std::function<void()> onTap{};
};

// The options of tile `index` (0 to 6) for the enabled set: the last one
// enabled carries " - " and kLastInstrumentNote in both texts.
InstrumentToggleOptions instrumentToggleOptions(int index, const ChordDiagramInstrumentSet& enabled, bool highlighted,
                                                std::function<void()> onTap);

// One instrument tile: a box (radius 6) with the instrument's glyph, a
// 1-px primary border and a primary fill at 0.14 when on, an
// outline-variant border when off, in a focus ring shown while
// highlighted. A click takes the keyboard focus, then runs on-tap (inside
// runGuarded); the owner holds `on`. Its tooltip is the description with
// the digit below; assistive technology hears a checkable button, checked
// when on, named by the spoken label while shortcut hints are shown and by
// the description while they are off, following the switch at once.
class InstrumentEnabledToggle : public QWidget {
  Q_OBJECT
 public:
  explicit InstrumentEnabledToggle(InstrumentToggleOptions options, QWidget* parent = nullptr);

  void setOptions(InstrumentToggleOptions options);
  const InstrumentToggleOptions& options() const { return options_; }
  bool isOn() const { return options_.on; }
  FocusRing* ring() const { return ring_; }
  // The glyph's box inside the tile: the available width up to 42, 30/42
  // as high.
  QRectF glyphRect() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class InstrumentTileBox;
  void refreshTexts();

  InstrumentToggleOptions options_;
  FocusRing* ring_;
  QWidget* box_;
};

// The caption under the tiles, on one line in the dialog caption style:
// instrumentSelectionCaption for its width.
class InstrumentSelectionLine : public QWidget {
  Q_OBJECT
 public:
  explicit InstrumentSelectionLine(ChordDiagramInstrumentSet enabled, QWidget* parent = nullptr);

  void setEnabledSet(const ChordDiagramInstrumentSet& enabled);
  // The text shown at the current width.
  QString shownText() const;
  QFont captionFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChordDiagramInstrumentSet enabled_;
};

struct InstrumentsSettingsRowOptions {
  ChordDiagramInstrumentSet enabled{};
  // Called with the tile's index (0 to 6) when it is clicked; the owner
  // toggles and sets the new set. Runs inside runGuarded.
  std::function<void(int)> onToggle{};
  bool focused = false;      // the dialog's highlight is on this row
  int highlightedIndex = 0;  // the tile the highlight rests on while focused
  QString label = QStringLiteral("Chord help");
};

// The chord-help row: the row label and the seven tiles in equal shares,
// 6 px apart, with the selection line below (the custom-children form of
// SettingChoiceRow, breakpoint 520). Digits that act while the keyboard
// focus is inside it are bound by the owner around it.
class InstrumentsSettingsRow : public QWidget {
  Q_OBJECT
 public:
  explicit InstrumentsSettingsRow(InstrumentsSettingsRowOptions options, QWidget* parent = nullptr);

  // Shows new options in place: the tiles stay, so a tile that holds the
  // keyboard focus keeps it.
  void setOptions(InstrumentsSettingsRowOptions options);
  const InstrumentsSettingsRowOptions& options() const { return options_; }

  SettingChoiceRow* choiceRow() const { return row_; }
  const std::array<InstrumentEnabledToggle*, 7>& toggles() const { return toggles_; }
  InstrumentSelectionLine* selectionLine() const { return line_; }

 private:
  void refresh();

  InstrumentsSettingsRowOptions options_;
  std::array<InstrumentEnabledToggle*, 7> toggles_{};
  InstrumentSelectionLine* line_;
  SettingChoiceRow* row_;
};

}  // namespace qv
