#pragma once

// The chord help panel: for the chords of the open chart, how to play each
// on the instrument the user picked. A header (title and instrument
// switcher), a one-line legend and one painted canvas of tiles in a scroll
// area: a 230-wide side panel with two columns, or a 163-high bottom strip
// with one row. Only the tiles in view are painted, and only they resolve
// voicings. The panel holds no data of its own: the host passes the chords,
// the instrument and the enabled set again when they change, and hears a
// pick through `onInstrumentChanged`. Nothing in it takes focus.
//
// Thread: the UI thread.

#include "chordpro/chord.h"
#include "chordpro/notation.h"
#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/chord_help/chord_diagrams.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace qv {

// One tile: the chord to draw and, when it is a reading of another, the
// chord as written.
struct ChordHelpReading {
  Chord chord;
  std::optional<Chord> source;
};

// A chord of quality "2" is read twice, as add9 and as sus2 (its bass kept);
// every other chord once, as itself. Nothing is merged or dropped.
std::vector<ChordHelpReading> chordHelpReadings(const std::vector<Chord>& chords);

// A reading's label: the chord in the notation, or "<source> as <chord>".
QString chordHelpLabel(const ChordHelpReading& reading, ChordNotation notation);

struct ChordHelpPanelConfig {
  std::vector<Chord> chords;  // in display order
  bool vertical = true;
  ChordDiagramInstrument instrument = ChordDiagramInstrument::guitar;
  ChordDiagramInstrumentSet enabledInstruments = defaultChordDiagramInstruments();
  std::function<void(ChordDiagramInstrument)> onInstrumentChanged;
};

class ChordHelpHeader;
class ChordTileCanvas;
class InstrumentSwitcher;

class ChordHelpPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ChordHelpPanel(ChordHelpPanelConfig config, QWidget* parent = nullptr);
  ~ChordHelpPanel() override;

  // Rebuilds the panel for new chords, instrument or enabled set.
  void setConfig(ChordHelpPanelConfig config);
  const ChordHelpPanelConfig& config() const { return config_; }

  ChordHelpHeader* header() const { return header_; }
  InstrumentSwitcher* switcher() const;
  // The tile area's scroll area and canvas; null without chords.
  QScrollArea* scrollArea() const { return scroll_; }
  ChordTileCanvas* tiles() const { return tiles_; }
  // The message shown without chords, or none.
  std::optional<QString> emptyText() const;

  // The tile's diagram colours under the panel's theme.
  ChordDiagramColors diagramColors() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();

  ChordHelpPanelConfig config_;
  std::optional<bool> form_;  // vertical, as last laid out
  ChordHelpHeader* header_ = nullptr;
  QWidget* legend_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ChordTileCanvas* tiles_ = nullptr;
};

// The header: the title when it fits, the switcher always (with its tuning
// while that fits).
class ChordHelpHeader : public QWidget {
  Q_OBJECT
 public:
  ChordHelpHeader(ChordDiagramInstrument instrument, ChordDiagramInstrumentSet enabled,
                  std::function<void(ChordDiagramInstrument)> onPicked, QWidget* parent = nullptr);

  InstrumentSwitcher* switcher() const { return switcher_; }
  bool showsTitle() const { return showTitle_; }
  // naturalWidth + 16 + 24 with several instruments.
  qreal neededWidth() const;
  qreal titleWidth() const;
  // What shows at a header `width` wide: the title while its width plus
  // neededWidth fits inside the padding, the tuning while neededWidth does.
  struct Fit {
    bool title;
    bool tuning;
    bool operator==(const Fit&) const = default;
  };
  Fit fitFor(qreal width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  ChordDiagramInstrument instrument_;
  ChordDiagramInstrumentSet enabled_;
  InstrumentSwitcher* switcher_;
  bool showTitle_ = true;
};

// The painted tiles. Each tile: its label (size 13, weight 700, chord
// accent, one line or two for a reading), a gap of 2 and the diagram,
// scaled down under a two-line label.
class ChordTileCanvas : public QWidget {
  Q_OBJECT
 public:
  ChordTileCanvas(std::vector<ChordHelpReading> readings, bool vertical, ChordDiagramInstrument instrument,
                  QWidget* parent = nullptr);

  const std::vector<ChordHelpReading>& readings() const { return readings_; }
  // Lays the tiles out for the scroll area's viewport.
  void layoutFor(const QSize& viewport);
  QRectF tileRect(int index) const;
  // The label lines of a tile as painted.
  QStringList labelLines(int index) const;
  // The diagram's rectangle inside the canvas.
  QRectF diagramRect(int index) const;
  // How many tiles the last paint drew, and how many voicings it resolved.
  int paintedTiles() const { return paintedTiles_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal textScale() const;
  ChordNotation notation() const;

  std::vector<ChordHelpReading> readings_;
  bool vertical_;
  ChordDiagramInstrument instrument_;
  qreal cell_ = 100;
  qreal tileHeight_ = 106;
  int paintedTiles_ = 0;
};

}  // namespace qv
