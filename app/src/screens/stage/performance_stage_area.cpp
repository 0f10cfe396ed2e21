/*
 * Lays out the stage view: a top strip over the chart, a setlist sidebar beside them, and a corner
 * with the next-up line and the autoscroll pill floating over the chart. rebuild() takes a palette
 * and pushes the shared state into each part, then places the chart area's children by hand. Input
 * goes the other way: strip, sidebar and chart gestures call the state or its companions, and hold
 * no copy of the result. The stored palette is what later partial refreshes draw with, so a
 * rebuild has to come before them.
 */
#include "screens/stage/performance_stage_area.h"

#include "reading/play_context.h"
#include "screens/reading/autoscroll_transport_pill.h"
#include "screens/reading/chart_empty_state.h"
#include "screens/stage/performance_screen_state.h"
#include "screens/stage/setlist_sidebar.h"
#include "screens/stage/stage_text_line.h"
#include "screens/stage/stage_top_strip.h"
#include "settings/chart_font_choice.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/pdf_chart/pdf_chart_view.h"
#include "ui/theme/theme_scope.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qv::detail {
namespace {

constexpr int kStageCornerInset = 12;
constexpr int kStageNextUpGap = 6;
// Applies to the text chart through chartStyle(); the PDF view is given its own padding.
const QMarginsF kStageChartPadding(20, 8, 20, 46);

// Exactly 0.5 counts as dark. A grey of 200 gives 200/255, about 0.78, and is light.
bool stageIsLightColour(const QColor& color) { return color.lightnessF() > 0.5; }

}  // namespace

// Builds the parts that live as long as the area; the text and PDF layers come later, in
// rebuildChart(). The callbacks capture this and reach through state_, a plain reference, so the
// state must outlive any callback made from here.
PerformanceStageArea::PerformanceStageArea(PerformanceScreenState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("performance-stage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* column = new QWidget(this);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);

  StageStripActions actions;
  actions.close = [this] { state_.leave(); };
  actions.toggleChords = [this] { state_.toggleChords(); };
  actions.toggleComments = [this] { state_.toggleComments(); };
  actions.smaller = [this] { state_.enlargeChart(-1); };
  actions.bigger = [this] { state_.enlargeChart(1); };
  actions.togglePaperStage = [this] { state_.togglePaperStage(); };
  actions.toggleSidebar = [this] { state_.toggleSidebar(); };
  // The strip supplies the colours through its inputs when it asks for the button, so none are
  // fixed here, before a palette has arrived.
  actions.buildMetronomeToggle = [this](const StageStripInputs& in, QWidget* parent) {
    MetronomeToggleOptions options;
    options.activeColor = in.accent;
    options.idleColor = in.muted;
    options.disabledColor = in.faint;
    options.style = kTopBarMetronomeToggleStyle;
    options.alwaysFilled = true;
    return state_.metronome().buildMetronomeToggle(options, parent);
  };
  strip_ = new StageTopStrip(std::move(actions), column);
  columnLayout->addWidget(strip_);

  chartArea_ = new QWidget(column);
  chartArea_->setObjectName(QStringLiteral("performance-chart-area"));
  // The chart area can change size while this widget does not, for example when the strip hides or
  // the sidebar appears, so its own resizes are watched.
  chartArea_->installEventFilter(this);
  columnLayout->addWidget(chartArea_, 1);
  row->addWidget(column, 1);

  sidebar_ = new SetlistSidebar([this](int position) { state_.jumpToIndex(position); }, this);
  row->addWidget(sidebar_);
  sidebar_->hide();

  emptyHost_ = new QWidget(chartArea_);
  // A starting theme; rebuildChart() replaces it, and the corner's, once an application theme is
  // found.
  emptyTheme_ = new ThemeScope(emptyHost_, buildAppTheme(AppThemeChoice::backstage));
  auto* emptyLayout = new QVBoxLayout(emptyHost_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyHost_->hide();

  overlay_ = state_.metronome().buildMetronomeOverlay({}, {}, false, chartArea_);

  corner_ = new QWidget(chartArea_);
  corner_->setObjectName(QStringLiteral("performance-corner"));
  cornerTheme_ = new ThemeScope(corner_, buildAppTheme(AppThemeChoice::backstage));
  auto* cornerRow = new QHBoxLayout(corner_);
  cornerRow->setContentsMargins(0, 0, 0, 0);
  cornerRow->setSpacing(kStageNextUpGap);
  nextUp_ = new StageTextLine(12.5, corner_);
  nextUp_->setObjectName(QStringLiteral("performance-next-up"));
  nextUp_->setItalic(true);
  nextUp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  nextUp_->setContentsMargins(6, 0, 6, 2);
  nextUp_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  cornerRow->addWidget(nextUp_, 0, Qt::AlignBottom);
  pillSlot_ = new AutoscrollPillSlot({}, corner_);
  cornerRow->addWidget(pillSlot_, 0, Qt::AlignBottom);
  connect(&state_, &PerformanceScreenState::fitsChanged, this, &PerformanceStageArea::rebuildCorner);
}

// Measures the whole stage, sidebar included. Showing the sidebar therefore cannot make the stage
// too narrow for it and set off a loop of hiding and showing.
bool PerformanceStageArea::sidebarAvailable() const { return state_.playContext() && width() >= kSidebarMinStageWidth; }

int PerformanceStageArea::chartFontIndex() const {
  ChartFontScope* scope = scopeOf<ChartFontScope>(this);
  return scope ? static_cast<int>(scope->controller().value()) : 0;
}

QSize PerformanceStageArea::chartAreaSize() const { return chartArea_->size(); }

// A manual size wins over the fitted one: manual 22 with auto 17 gives 22, and no manual size
// gives 17.
ChordProStyle PerformanceStageArea::chartStyle() const {
  ChordProStyle style;
  const ChartTextFitController& fit = state_.autoFit().textFit();
  style.fontSize = fit.manualSize().value_or(fit.autoSize());
  style.lyricColor = palette_.ink;
  style.chordColor = palette_.accent;
  style.commentColor = palette_.commentAccent;
  style.backgroundColor = palette_.background;
  style.padding = kStageChartPadding;
  return style;
}

ChordProViewParams PerformanceStageArea::chartParams() const {
  ChordProViewParams params;
  params.song = state_.parsed();
  params.capo = state_.capo();
  // The declared capo is read from the song as first parsed, while capo above is the state's
  // current value. originalParsed() is dereferenced, so it must not be null here.
  params.declaredCapo = resolveDeclaredCapoFret(*state_.originalParsed());
  params.showChords = state_.showChords();
  if (ChordPositionScope* position = scopeOf<ChordPositionScope>(this)) {
    params.chordPosition = position->controller().value();
  }
  params.showComments = state_.showComments();
  params.style = chartStyle();
  if (ChartFontScope* font = scopeOf<ChartFontScope>(this)) {
    params.fontFamily = fontFamilyOf(font->controller().value());
    params.fontFamilyFallback = fallbackFamiliesOf(font->controller().value());
  }
  const Song& song = state_.song();
  params.title = song.title;
  params.artist = song.artist;
  params.songKey = state_.displayedKey();
  params.tempo = state_.displayedTempo();
  return params;
}

// May be null: each layer exists only after rebuildChart() has first needed it. While the empty
// card is up this gives the hidden text layer, if one was built.
ChartGestureLayer* PerformanceStageArea::gestureLayer() const {
  return state_.pdfShown() ? pdfLayer_.data() : textLayer_.data();
}

// The order matters. The palette comes first because every step draws from it, the sidebar flag is
// settled before the strip and sidebar read it, and placement comes last because it measures what
// the other steps filled in.
void PerformanceStageArea::rebuild(const ResolvedStagePalette& palette) {
  palette_ = palette;
  const bool available = sidebarAvailable();
  // The choice to hide is kept apart from what is shown, so a sidebar lost to a narrow window
  // returns when the width does.
  state_.setSidebarShown(available && !state_.sidebarHidden());
  strip_->setVisible(state_.chromeVisible());
  rebuildStrip();
  rebuildSidebar();
  rebuildChart();
  rebuildCorner();
  placeChartArea();
}

void PerformanceStageArea::rebuildStrip() {
  // A hidden strip keeps its old inputs; the rebuild that shows it again fills it afresh.
  if (!state_.chromeVisible()) return;
  StageStripInputs in;
  const Song& song = state_.song();
  in.title = song.title;
  in.artist = song.artist;
  in.key = state_.displayedKey();
  in.keyMarked = state_.keyMarked();
  in.capo = state_.capo();
  in.capoMarked = state_.capoMarked();
  in.tempo = state_.displayedTempo();
  in.tempoMarked = state_.tempoMarked();
  in.counter = state_.playthrough().sequencePositionLabel();
  in.hasChordsToggle = state_.hasChordsToggle();
  in.textChart = !state_.pdfShown();
  in.showChords = state_.showChords();
  in.showComments = state_.showComments();
  in.paperStage = state_.paperStage();
  in.sidebarAvailable = sidebarAvailable();
  in.sidebarShown = state_.sidebarShown();
  in.accent = palette_.accent;
  in.commentAccent = palette_.commentAccent;
  in.text = palette_.text;
  in.muted = palette_.muted;
  in.faint = palette_.faint;
  strip_->setInputs(in);
}

void PerformanceStageArea::rebuildSidebar() {
  const SetlistPlayContext* context = state_.playContext();
  sidebar_->setVisible(state_.sidebarShown() && context);
  if (!state_.sidebarShown() || !context) return;
  sidebar_->setContents(*context, state_.sidebarCursor(),
                        {palette_.accent, palette_.text, palette_.soft, palette_.faint, palette_.hairline});
}

// The callbacks both layers share. Each layer adds its own scale pair, since a pinch changes the
// font size on a text chart and the zoom on a PDF.
ChartGestureLayer::Callbacks PerformanceStageArea::gestureCallbacks() {
  ChartGestureLayer::Callbacks callbacks;
  callbacks.onFitsChanged = [this](bool fits) { state_.setChartFitsViewport(fits); };
  callbacks.onScrollNotification = [this](const ScrollNotification& n) {
    // Just the start of a scroll is reported, with whether a user's drag caused it.
    if (n.kind == ScrollNotification::Kind::start) state_.autoscroller().handleUserScroll({n.userDrag});
    return false;
  };
  callbacks.onTap = [this](qreal x, qreal width) { state_.handleChartTap(x, width); };
  // Swipes move only through a setlist.
  callbacks.onSwipePrevious = [this] {
    if (state_.playContext()) state_.playthrough().goPrevious();
  };
  callbacks.onSwipeNext = [this] {
    if (state_.playContext()) state_.playthrough().goNext();
  };
  return callbacks;
}

// Shows exactly one of three things: text chart, PDF or empty card. The text layer is kept and
// hidden when not needed, the PDF layer is discarded, and the shared scroll position is pointed at
// whichever scroll area is current.
void PerformanceStageArea::rebuildChart() {
  const AppTheme* appTheme = findThemeOf(this);
  const std::pair<bool, AppThemeChoice> themed{palette_.paper, appTheme ? appTheme->choice : AppThemeChoice::backstage};
  // Themes are set again only when paper or the theme choice changes. With no theme found the key
  // is left alone, so a later rebuild still applies it.
  if (themedFor_ != themed && appTheme) {
    themedFor_ = themed;
    const AppTheme theme = palette_.paper ? paperStageTheme(*appTheme) : *appTheme;
    emptyTheme_->setTheme(theme);
    cornerTheme_->setTheme(theme);
  }

  const bool pdf = state_.pdfShown();
  const bool blank = !pdf && state_.chartBlank();
  ScrollAreaPosition& position = state_.scrollPosition();

  // The text chart.
  if (!pdf && !blank) {
    if (!textLayer_) {
      chordPro_ = new ChordProView(nullptr, *state_.services().timers);
      ChartGestureLayer::Callbacks callbacks = gestureCallbacks();
      callbacks.currentScale = [this] { return state_.autoFit().textFit().size(); };
      callbacks.onScale = [this](qreal size) { state_.autoFit().textFit().setManual(size); };
      textLayer_ = new ChartGestureLayer(chordPro_, chordPro_->scrollArea(), 2.0, std::move(callbacks), chartArea_,
                                         *state_.services().timers);
      // Put beneath its siblings, so the empty host, the overlay and the corner stay above the
      // chart.
      textLayer_->lower();
    }
    chordPro_->setParams(chartParams());
    textLayer_->show();
    position.setArea(chordPro_->scrollArea());
  } else if (textLayer_) {
    textLayer_->hide();
  }

  // The PDF chart.
  if (pdf) {
    // pdfShown() has to imply a chart file, as it is dereferenced unchecked. The zoom goes in by
    // address, so the view and the pinch callbacks work on the same object.
    PdfChartViewInputs inputs{*state_.pdfHost().pdfChartFile(), state_.pdfHost().pdfChartStoredRef(),
                              &state_.pdfHost().pdfZoom()};
    if (!pdfLayer_) {
      pdf_ = new PdfChartView(inputs, PdfChartView::stageViewPadding(), palette_.background, nullptr,
                              *state_.services().timers);
      ChartGestureLayer::Callbacks callbacks = gestureCallbacks();
      callbacks.currentScale = [this] { return state_.pdfHost().pdfZoom().scale(); };
      callbacks.onScale = [this](qreal scale) { state_.pdfHost().pdfZoom().setScale(scale); };
      pdfLayer_ = new ChartGestureLayer(pdf_, nullptr, std::nullopt, std::move(callbacks), chartArea_,
                                        *state_.services().timers);
      pdfLayer_->lower();
    } else {
      pdf_->setChart(inputs);
    }
    pdfLayer_->show();
    position.setArea(pdf_->scrollArea());
  } else if (pdfLayer_) {
    // Deletion waits for the event loop, so a rebuild reached from this layer's own swipe can
    // still return through it. Clearing both pointers now makes the next PDF build a new pair.
    pdfLayer_->deleteLater();
    pdfLayer_ = nullptr;
    pdf_ = nullptr;
  }

  // The empty card.
  if (blank) {
    const std::tuple<bool, bool, bool> inputs{state_.song().chartIsPdf, isSyncedBandOf(this),
                                              state_.pdfHost().pdfChartLoaded()};
    // The card is replaced only when one of its three facts changes; other rebuilds keep it.
    if (!empty_ || emptyFor_ != inputs) {
      emptyFor_ = inputs;
      if (empty_) empty_->deleteLater();
      empty_ = new ChartEmptyState({std::get<0>(inputs), std::get<1>(inputs), std::get<2>(inputs)}, emptyHost_);
      emptyHost_->layout()->addWidget(empty_);
    }
    emptyHost_->show();
    // The card has no scroll area, and a layer shown earlier must not go on being scrolled.
    position.setArea(nullptr);
  } else {
    emptyHost_->hide();
  }
  if (overlay_) overlay_->raise();
  // Raised after the overlay, so the corner ends up on top of it.
  corner_->raise();
}

// Also runs alone when the fit report changes, drawing with the palette of the last rebuild.
void PerformanceStageArea::rebuildCorner() {
  const SetlistPlayContext* context = state_.playContext();
  if (context) {
    ChordNotation notation = ChordNotation::standard;
    if (ChordNotationScope* scope = scopeOf<ChordNotationScope>(this)) notation = scope->controller().value();
    nextUp_->setRuns({{peekLabel(*context, notation), palette_.soft, 400}});
    // The shadow opposes the text: black at 221/255, about 87%, behind light text, white at
    // 179/255, about 70%, behind dark.
    nextUp_->setShadow(stageIsLightColour(palette_.soft) ? QColor(0, 0, 0, 0xDD) : QColor(255, 255, 255, 0xB3));
    nextUp_->show();
  } else {
    nextUp_->hide();
  }
  AutoscrollPillInputs pill;
  ChartAutoscroller& autoscroller = state_.autoscroller();
  pill.playing = autoscroller.playing();
  pill.wholeChartFits = state_.chartFitsViewport();
  pill.onToggle = [this] { state_.autoscroller().toggle(); };
  // A factor below 1 speeds up. The two factors cancel, 0.8 × 1.25 = 1, so one step each way
  // multiplies out to no change.
  pill.onFaster = [this] { state_.autoscroller().nudge(0.8); };
  pill.onSlower = [this] { state_.autoscroller().nudge(1.25); };
  pill.stageStyling = !palette_.paper;
  pill.inRail = false;
  pillSlot_->setInputs(std::move(pill));
}

// The chart area has no layout, so its layers, card and corner get their geometry here.
void PerformanceStageArea::placeChartArea() {
  const QRect area = chartArea_->rect();
  if (textLayer_) textLayer_->setGeometry(area);
  if (pdfLayer_) pdfLayer_->setGeometry(area);
  emptyHost_->setGeometry(area);
  // The text gets what is left after both insets, the pill and the gap; a very narrow area gives
  // 0, not a negative maximum.
  const int maxNext =
      std::max(0, area.width() - 2 * kStageCornerInset - AutoscrollTransportPill::kWidth - kStageNextUpGap);
  nextUp_->setMaximumWidth(maxNext);
  corner_->adjustSize();
  // In a 400 by 300 area the width is capped at 376. A 150 by 40 corner then lands at x = 400 - 12
  // - 150 = 238 and y = 300 - 12 - 40 = 248.
  const QSize corner = corner_->sizeHint().boundedTo(QSize(area.width() - 2 * kStageCornerInset, area.height()));
  corner_->setGeometry(area.width() - kStageCornerInset - corner.width(),
                       area.height() - kStageCornerInset - corner.height(), corner.width(), corner.height());
  // An empty area, as before the first layout, offers no size to fit to.
  if (!area.isEmpty()) state_.autoFit().scheduleAutoFit(QSizeF(area.size()));
}

// A full rebuild is kept for when the sidebar or strip must appear or go; otherwise refreshing the
// strip is enough. isVisible() is also false while a parent is hidden, so a resize before showing
// takes the full path if the strip is wanted.
void PerformanceStageArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool shown = sidebarAvailable() && !state_.sidebarHidden();
  if (shown != state_.sidebarShown() || strip_->isVisible() != state_.chromeVisible()) {
    rebuild(palette_);
  } else {
    rebuildStrip();
  }
}

bool PerformanceStageArea::eventFilter(QObject* watched, QEvent* event) {
  // The widget already has its new size when this event arrives, so rect() is current. The event
  // is still passed on.
  if (watched == chartArea_ && event->type() == QEvent::Resize) placeChartArea();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::detail
