#pragma once

// Where a chart's notes go, and the widgets that show them. A build sorts
// the notes into line notes, song notes (no anchor text) and unanchored
// notes (anchor lost, no line, or a line without a row); it then walks the
// rows in order, keeping each row's estimated top within its column, and
// decides for each noted row from row measures and card estimates alone
// (never a row layout) whether its cards are tucked beside the text or
// collapse into a pin. A tucked card that starts below its row's top
// reserves its height in the list handed to the column flow.
//
// The widgets (pins and card stacks) are children of the chart canvas,
// kept by note id across builds, so hover, the pinned card and a body's
// scroll position survive the rebuild that follows each new geometry; they
// are placed after each layout at their row's origin plus (left, top).
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "ui/chart/chart_render_rows.h"
#include "ui/chart/column_flow.h"
#include "ui/chart/note_cards.h"
#include "ui/chart/note_geometry.h"
#include "ui/chart/note_pins.h"
#include "ui/chart/resolved_note.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace qv {

class ChartCanvas;

// Opens a note for editing; run detached, its failure logged. The note is
// taken by value: the coroutine's frame owns its copy, since the card that
// asked may be rebuilt while the task awaits.
using ChartOpenNote = std::function<QCoro::Task<>(ResolvedNote note)>;
// The short author label of another member's note, or none.
using ChartAuthorLabelOf = std::function<std::optional<QString>(const ResolvedNote& note)>;

struct ChartNoteGroups {
  std::map<int, std::vector<ResolvedNote>> lineNotes;  // by chart line, each in the given order
  std::vector<ResolvedNote> songNotes;
  std::vector<ResolvedNote> unanchored;
};

// Sorts `notes` against `rows`: a note without anchor text is a song note;
// one that resolved to a line some row covers joins that line; any other
// (anchor lost, no line, a trimmed blank line, a hidden comment) is
// unanchored.
ChartNoteGroups sortChartNotes(const std::vector<ResolvedNote>& notes, const std::vector<detail::RenderRow>& rows);

// The decision for one noted row.
struct NoteRowPlacement {
  size_t row = 0;
  std::vector<ResolvedNote> notes;  // the row's notes, line by line
  NoteTuckPlacement tuck;
  qreal top = 0;                                   // a tucked card's offset below its row's top
  std::optional<NotePinOverlayPlacement> overlay;  // a pin's card
};

struct ChartNotePlan {
  std::vector<NoteRowPlacement> rows;
  std::vector<qreal> reservations;  // one per row
  std::vector<qreal> rowTops;       // each row's estimated offset in its column
};

// Card height estimates by (body, band note, width) for one set of note
// styles, scaler and size: the placement asks for the same cards at a few
// widths many times per build, and the chart view keeps one cache across
// the builds that follow each new geometry.
class NoteEstimateCache {
 public:
  qreal cardHeight(const TextStyle& bodyStyle, const TextStyle& headerStyle, TextScaler scaler, qreal noteSize,
                   const QString& body, bool isBandNote, qreal width);

 private:
  static constexpr size_t kMaxEntries = 1024;
  using StyleKey = std::tuple<qreal, int, qreal, qreal, qreal, int, qreal, qreal, qreal>;
  std::optional<StyleKey> styles_;
  std::map<std::tuple<QString, bool, qreal>, qreal> heights_;
};

// What the placement of one build reads.
struct ChartNoteContext {
  const ChartRowMeasures* measures = nullptr;
  // The geometry reported for this width; none before the first report.
  std::optional<ChartFlowGeometry> geometry;
  qreal chartWidth = 0;
  TextStyle bodyStyle;
  TextStyle headerStyle;
  TextScaler scaler;
  qreal noteSize = 12;
  NoteEstimateCache* estimates = nullptr;  // none: one for this build
};

// The placement of one build over its rows.
class ChartNotePlacement {
 public:
  static constexpr qreal kWideGap = 16;
  static constexpr qreal kWideFloor = 160;

  ChartNotePlacement(ChartNoteContext context, const ChartNoteGroups& groups);
  ChartNotePlacement(const ChartNotePlacement&) = delete;
  ChartNotePlacement& operator=(const ChartNotePlacement&) = delete;

  // Walks every row in order and decides each noted row.
  ChartNotePlan place();

  // The line notes of lines `first` … `last`, in line order.
  std::vector<ResolvedNote> notesIn(int first, int last) const;
  // The column width C: the geometry's, else the fallback.
  qreal columnWidth() const { return columnWidth_; }
  // The widest natural row width among the rows a tucked card of row `i`
  // would cover, with the footprints placed so far in its column.
  qreal widestCoveredFor(size_t i, qreal columnWidth, qreal gap, qreal floor) const;
  // The card of a pin of row `i` at `pinLeft`.
  NotePinOverlayPlacement pinOverlayFor(size_t i, const std::vector<ResolvedNote>& notes, qreal columnWidth,
                                        qreal pinLeft) const;
  // The estimated height of `notes` as cards `width` wide.
  qreal apparatusAt(const std::vector<ResolvedNote>& notes, qreal width) const;

 private:
  void beginRow(size_t i);
  void decorate(size_t i, NoteRowPlacement& placement);
  int columnEnd(size_t i) const;
  int columnStart(size_t i) const;
  qreal heightAt(size_t i, qreal columnWidth) const;

  ChartNoteContext context_;
  NoteEstimateCache ownEstimates_;
  NoteEstimateCache* estimates_;
  const ChartNoteGroups& groups_;
  qreal columnWidth_ = 0;
  QList<int> columnStarts_;
  qreal runningTop_ = 0;
  std::vector<NoteFootprint> placed_;
  ChartNotePlan plan_;
};

// The pins and card stacks of a chart on its canvas, kept by the id of each
// row's first note. `apply` takes a build's plan; `place` moves them after a
// layout.
class ChartNoteApparatus {
 public:
  struct Hooks {
    OpenNoteNotifier* openNoteId = nullptr;
    std::function<void(const ResolvedNote&)> onOpenNote;
    ChartAuthorLabelOf authorLabelOf;
    qreal noteSize = 12;
    OneShotTimers* timers = nullptr;
  };
  explicit ChartNoteApparatus(ChartCanvas* canvas);
  ~ChartNoteApparatus();

  void apply(const ChartNotePlan& plan, const Hooks& hooks);
  // None: no notes are placed.
  void clear();
  // Moves every widget to its row; returns the lowest bottom (canvas
  // coordinates), 0 without widgets.
  int place();

  // The widget of the row whose first note is `noteId` (a pin or a stack).
  QWidget* widgetFor(const QString& noteId) const;
  AnchoredNotePin* pinFor(const QString& noteId) const;
  NoteCardStack* stackFor(const QString& noteId) const;
  size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    QPointer<QWidget> widget;
    size_t row = 0;
    QPointF offset;
  };
  QPointer<ChartCanvas> canvas_;
  std::map<QString, Entry> entries_;
};

// A block of notes above or below the chart: the title, then the notes'
// cards in rows that wrap, 8 apart side by side and 6 between rows, with 6
// above and below. Cards are not floating and have no tail; only own notes
// are editable, and other members' notes carry their author label.
class NotesGroupBlock final : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kOuterGap = 6;
  static constexpr qreal kTitleGap = 4;
  static constexpr qreal kSideGap = 8;
  static constexpr qreal kRowGap = 6;

  NotesGroupBlock(QString title, std::vector<ResolvedNote> notes, std::function<void(const ResolvedNote&)> onOpenNote,
                  ChartAuthorLabelOf authorLabelOf, qreal fontSize, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  const std::vector<NoteCardBody*>& cards() const { return cards_; }
  // The title's style: on-surface-variant (on-surface without one), 0.9 N
  // within 11 … 18, weight 600.
  TextStyle titleStyle() const;
  // Lays the cards out for `width`; returns the block's height.
  int layoutFor(int width);
  QRectF titleRect() const { return titleRect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  qreal fontSize_;
  std::vector<NoteCardBody*> cards_;
  QRectF titleRect_;
};

// The reveal of a just-saved note's pin:
//
//   idle ──request matches a pin──▶ waitingForFrame ──frame, view shown──▶ shown
//    ▲                                   │                                  │
//    │                                   └──view gone / disarmed──▶ idle   │
//    └──2500 ms (closes the card if it is still the revealed one),──────────┘
//       the open note changes, a new request, or disposal
//
// A request for a note shown as tucked cards is consumed without opening
// anything; an equal request is acted on once.
class NoteReveal final : public QObject {
  Q_OBJECT
 public:
  enum class State { idle, waitingForFrame, shown };
  static constexpr std::chrono::milliseconds kRevealDuration{2500};

  NoteReveal(QWidget* view, OpenNoteNotifier* openNoteId, OneShotTimers& timers);
  ~NoteReveal() override;

  // The host's new request (before the rows are built).
  void requestChanged(const std::optional<NoteRevealRequest>& previous, const std::optional<NoteRevealRequest>& next);
  // For each noted row while it is built.
  void maybeReveal(const std::optional<NoteRevealRequest>& request, const std::vector<ResolvedNote>& rowNotes,
                   bool stacked);
  void disarm();

  State state() const { return state_; }
  const std::optional<NoteRevealRequest>& handled() const { return handled_; }
  const std::optional<QString>& revealedNoteId() const { return revealedNoteId_; }

 private:
  bool viewShown() const;
  void afterFrame(std::function<void()> fn);

  QPointer<QWidget> view_;
  QPointer<OpenNoteNotifier> openNoteId_;
  OneShotTimers& timers_;
  State state_ = State::idle;
  std::optional<NoteRevealRequest> handled_;
  std::optional<QString> revealedNoteId_;
  std::unique_ptr<OneShotTimer> frame_;
  std::unique_ptr<OneShotTimer> closeFrame_;
  std::unique_ptr<OneShotTimer> timer_;
  std::unique_ptr<OneShotTimer> spent_;  // the one firing now
  QMetaObject::Connection listener_;
};

}  // namespace qv
