#pragma once

// The chart renderer of the chart view, the stage view, the editor preview
// and the text-fit probe: one parsed song drawn as a chart in columns on one
// ChartCanvas, inside the view's own vertical scroll area.
//
// The view holds no document state: it shows its parameters and the
// settings scopes above it (theme, theme mode, chord shading, notation,
// section colours) and rebuilds itself when one of those changes. It never
// scrolls by itself; the scroll position belongs to its scroll area, which
// the host reads and may drive (the gesture layer, the chart keys).
//
// Thread: the UI thread only. The host owns the callbacks; a callback that
// returns a task runs detached with the view as its owner, so the work of a
// view that is gone is dropped; what a callback throws is logged.

#include "chordpro/chart_model.h"
#include "keyboard/one_shot_timers.h"
#include "settings/chord_display_options.h"
#include "ui/chart/chart_canvas.h"
#include "ui/chart/chart_note_placement.h"
#include "ui/chart/chart_render_rows.h"
#include "ui/chart/chart_row_views.h"
#include "ui/chart/resolved_note.h"
#include "ui/chart/scroll_notification.h"
#include "ui/chart/text_fit.h"

#include <QMarginsF>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// Overrides of a chart's size, colours and padding (the stage palette).
struct ChordProStyle {
  std::optional<qreal> fontSize = std::nullopt;
  std::optional<QColor> lyricColor = std::nullopt;
  std::optional<QColor> chordColor = std::nullopt;
  std::optional<QColor> commentColor = std::nullopt;
  std::optional<QColor> headingColor = std::nullopt;
  std::optional<QColor> backgroundColor = std::nullopt;
  std::optional<QMarginsF> padding = std::nullopt;
};

// What the host shows. Equal parameters rebuild nothing.
struct ChordProViewParams {
  ChordProSongPtr song;
  int capo = 0;
  int declaredCapo = 0;
  bool showChords = true;
  ChordPosition chordPosition = ChordPosition::above;
  bool showComments = true;
  std::optional<ChordProStyle> style;
  std::optional<qreal> lyricSize;
  // None: the row makes no call.
  ChartLineInteract onLineInteract;
  ChartSectionInteract onSectionInteract;
  std::optional<ChartLineRange> highlightedLines;
  // None: notes are off (no reservations, no geometry rebuilds).
  std::optional<std::vector<ResolvedNote>> notes;
  // Required when notes are shown.
  ChartOpenNote onOpenNote;
  ChartAuthorLabelOf authorLabelOf;
  std::optional<NoteRevealRequest> revealRequest;
  // Wins over the style's; else 16, 8, 16, 16.
  std::optional<QMarginsF> padding;
  // The host floats controls in the bottom trailing corner.
  bool reserveTrailingCorner = false;
  std::optional<QString> fontFamily;
  std::optional<QStringList> fontFamilyFallback;
  QString title;
  std::optional<QString> artist;
  std::optional<QString> songKey;
  std::optional<qint64> tempo;
};

// The vertical scroll area of a chart. Its own scroll bar is hidden so that
// it takes no width; an overlay bar over the right padding mirrors it.
class ChartScrollArea final : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChartScrollArea(QWidget* parent = nullptr);
  // The visible bar over the right padding.
  QScrollBar* overlayBar() const { return overlay_; }
  // The overlay's width: at most the right padding.
  void setOverlayWidth(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeOverlay();
  QScrollBar* overlay_;
  int overlayWidth_ = 0;
};

class ChordProView final : public QWidget, private ScrollNotificationListener {
  Q_OBJECT
 public:
  // Geometry-driven rebuilds in a row before later geometries are only
  // stored, so reservations that move column starts cannot loop.
  static constexpr int kMaxGeometryRebuilds = 3;

  explicit ChordProView(QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  ~ChordProView() override;

  // Rebuilds with new parameters. A different song object, or notes turned
  // off, closes the open note.
  void setParams(ChordProViewParams params);
  const ChordProViewParams& params() const { return params_; }

  // The lyric size used when neither the style nor the lyric size gives
  // one: 28 from 1400 wide, 22 from 800, else 16.
  static qreal defaultLyricSizeFor(qreal screenWidth);
  // The note text size: 0.75 L within 12 … 24.
  static qreal noteSizeFor(qreal lyricSize);

  // The scroll area the view owns; it lives as long as the view.
  ChartScrollArea* scrollArea() const { return area_; }
  ChartCanvas& canvas() const { return *canvas_; }

  // Values of the last build (tests and the note apparatus); the view
  // builds first when it gets its parameters.
  const ChartTextStyles& styles() const { return measures_->styles(); }
  const ChartRowMeasures& measures() const { return *measures_; }
  const ChartRowLook& look() const { return views_->look(); }
  QMarginsF padding() const { return padding_; }
  // The id of the open note's card, or none.
  const std::optional<QString>& openNoteId() const { return openNote_->value(); }
  void setOpenNoteId(std::optional<QString> id) { openNote_->setValue(std::move(id)); }
  OpenNoteNotifier& openNoteNotifier() const { return *openNote_; }
  // The notes of the last build: the pins and stacks, the blocks (none
  // when empty) and the reveal.
  const ChartNoteApparatus& noteApparatus() const { return *apparatus_; }
  const ChartNotePlan& notePlan() const { return notePlan_; }
  NotesGroupBlock* songNotesBlock() const { return songBlock_; }
  NotesGroupBlock* unanchoredNotesBlock() const { return unanchoredBlock_; }
  const NoteReveal& noteReveal() const { return *reveal_; }
  const std::optional<ChartFlowGeometry>& geometry() const { return geometry_; }
  int buildCount() const { return builds_; }
  int geometryRebuilds() const { return geometryRebuilds_; }

  // The flow's geometry report (with notes on).
  void receiveGeometry(const ChartFlowGeometry& geometry);
  // How far the chart scrolls; none before a layout.
  std::optional<qreal> maxScrollExtent() const;
  // Lays the chart out for the area's current size now.
  void layoutChart();

  // As the widget of a scroll area (a scrolling parent) the chart is not
  // bounded in height: one column of its full length, and the view's
  // height follows its width through heightForWidth.
  bool inScrollingParent() const;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;

 private:
  // With notes on, a scroll start of the chart closes the open note card.
  bool scrollNotified(const ScrollNotification& notification) override;
  // What a build takes from the scopes above the view and the window.
  struct ScopedLook {
    qreal lyricSize = 0;
    QColor lyricColor;
    QColor chordColor;
    QColor commentColor;
    QColor background;
    QColor primary;
    QColor headingMuted;
    std::optional<QString> headingTheme;
    ChordShading shading{};
    ChordNotation notation{};
    bool sectionColours = false;
    bool operator==(const ScopedLook&) const = default;
  };
  // Reads the scopes, and so depends on them anew.
  ScopedLook resolveScopedLook();
  void rebuild();
  void rebuild(ScopedLook scoped);
  void rearmGeometryRebuilds();
  // Sorts and places the notes of this build (notes on).
  void placeNotes(const std::shared_ptr<const std::vector<detail::RenderRow>>& rows, qreal chartWidth, qreal lyricSize);
  void clearNotes();
  void dropNoteBlocks();
  void openNote(ResolvedNote note);
  int layoutNoteBlock(NotesGroupBlock* block, int top, int width);
  void followParent();
  qreal chartWidthFor(int viewWidth) const;

  OneShotTimers& timers_;
  ChordProViewParams params_;
  ChartScrollArea* area_;
  QWidget* content_;
  ChartCanvas* canvas_;
  std::unique_ptr<ChartRowMeasures> measures_;
  std::unique_ptr<ChartRowViews> views_;
  TabBlockStates tabStates_;
  ChartShapingCache shapings_;
  QMarginsF padding_;
  ScopedLook scoped_;
  std::optional<ChartFlowGeometry> geometry_;
  std::unique_ptr<OpenNoteNotifier> openNote_;
  NoteEstimateCache noteEstimates_;
  std::unique_ptr<NoteReveal> reveal_;
  std::unique_ptr<ChartNoteApparatus> apparatus_;
  ChartNotePlan notePlan_;
  QPointer<NotesGroupBlock> songBlock_;
  QPointer<NotesGroupBlock> unanchoredBlock_;
  int builds_ = 0;
  int geometryRebuilds_ = 0;
  bool laidOut_ = false;
  bool geometryCapLogged_ = false;
};

// The probe's chart: an offstage ChordProView at the chart area's size,
// with the corner reserve and inert notes, rebuilt at each candidate size.
class ChordProProbeChart final : public AutoFitProbeChart {
 public:
  // `params` are the screen's; `palette` set means the stage style. The
  // view reads the scopes above `scopeOwner` (the screen), or none.
  ChordProProbeChart(ChordProViewParams params, std::optional<ChordProStyle> palette, QSize size,
                     QWidget* scopeOwner = nullptr);
  ~ChordProProbeChart() override;
  void rebuildAt(qreal size) override;
  std::optional<qreal> maxScrollExtent() const override;
  ChordProView& view() const { return *view_; }

 private:
  ChordProViewParams params_;
  std::optional<ChordProStyle> palette_;
  std::unique_ptr<ChordProView> view_;
};

}  // namespace qv
