/*
 * Builds the chart screen's widgets from one shared ChartViewScreenState and places them by hand
 * inside the body. The constructor makes the lasting hosts; rebuild() then refreshes the bars, the
 * chart, chord help, the metronome overlay and the pill, and ends with placement, which depends on
 * what is visible by then. Larger children are kept between rebuilds and given new inputs, while
 * the top bar, the empty card and the overlay are replaced only when their recorded inputs differ.
 * Resizes arrive through resizeEvent for the bars and through the event filter for the body and
 * chart area. User actions go back to the state through callbacks that capture this view.
 */
#include "screens/chart_view/chart_view_layout.h"

#include "core/background_task.h"
#include "keyboard/chart_scroll_keys.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"
#include "reading/play_context.h"
#include "records/field_utils.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_view_header.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/chart_view_texts.h"
#include "screens/reading/autoscroll_transport_pill.h"
#include "settings/chart_font_choice.h"
#include "ui/artwork/song_artwork.h"
#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/bar_placement.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/lists/focus_node.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/playback/reference_controls.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qv::detail {
namespace {

constexpr int kChartArtworkSize = 30;
constexpr qreal kChartArtworkRadius = 7;
// An upper limit, as placeBody also caps the panel at half the body. The side panel appears only
// from a body width of 900, where half is already 450, so there the 260 decides.
constexpr int kChartBesidePanelWidth = 260;
// Here the half-body cap can win: a body 300 high gives min(170, 150) = 150, while one 600 high
// gives the full 170.
constexpr int kChartBelowPanelHeight = 170;
// Goes into both the style and the view params, so the size fitted for the chart and the chart as
// drawn count on the same margins.
const QMarginsF kChartViewPadding(16, 8, 16, 16);

// One line of text cut with an ellipsis when it does not fit.
class ChartElidedLine final : public QWidget {
 public:
  // The whole text is kept and shortened only while painting, so the accessible name and the size
  // hint still use all of it. Without a color the pen is looked up in the theme at each paint.
  ChartElidedLine(QString text, qreal size, int weight, std::optional<QColor> color, QWidget* parent)
      : QWidget(parent), text_(normalizeSingleLineText(text)), color_(color) {
    QFont font = this->font();
    font.setPointSizeF(size);
    font.setWeight(static_cast<QFont::Weight>(weight));
    setFont(font);
    // Preferred lets the layout squeeze the line sideways down to its minimum hint, while Fixed
    // holds the height at that of one text line.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Rounded up, since a width cut down from 120.3 to 120 would be too narrow for the text and
    // bring on the ellipsis.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
            static_cast<int>(std::ceil(metrics.height()))};
  }
  // A minimum width of 0 lets a long title shrink with the bar. With the full text width as the
  // minimum the title would push the bar wider and never be elided.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const AppTheme& theme = themeForPainting(this);
    painter.setPen(color_.value_or(theme.scheme.onSurface));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  std::optional<QColor> color_;
};

// The label is returned without a parent; the callers hand it straight to a NavToggleButton as its
// icon view.
QLabel* chartTopBarGlyph(const QString& glyph) {
  auto* label = new QLabel(glyph);
  QFont font = label->font();
  font.setPointSizeF(15);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// Keeps a reference to the state, which must therefore outlive this view. The chart layers, the
// empty card, chord help and the overlay stay null here and are made by the rebuild methods when
// first needed. The top bar gets a host of its own so that a new bar can be put in without
// disturbing the order of the column.
ChartViewLayout::ChartViewLayout(ChartViewScreenState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("chart-view"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBarHost_ = new QWidget(this);
  auto* barLayout = new QVBoxLayout(topBarHost_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(topBarHost_);
  header_ = new ChartViewHeader(state_, this);
  column->addWidget(header_);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("chartBody"));
  // The body has no layout, so nothing would place its children on a resize. The filter catches
  // that event and calls placeBody.
  body_->installEventFilter(this);
  column->addWidget(body_, 1);

  chartArea_ = new QWidget(body_);
  chartArea_->setObjectName(QStringLiteral("chartArea"));
  chartArea_->installEventFilter(this);
  chartFocus_ = new FocusNode(this);
  emptyHost_ = new QWidget(chartArea_);
  auto* emptyLayout = new QVBoxLayout(emptyHost_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyHost_->hide();
  pillSlot_ = new AutoscrollPillSlot({}, chartArea_);
  pillSlot_->setObjectName(QStringLiteral("chartAutoscrollPill"));
  // Whether the chart fits matters only to the pill here, so this signal skips the full rebuild.
  connect(&state_, &ChartViewScreenState::fitsChanged, this, &ChartViewLayout::rebuildPill);
  // The fixed size gives placeChartArea a pill size to read at once, since the slot sits in no
  // layout that would size it.
  pillSlot_->setFixedSize(AutoscrollTransportPill::kWidth, AutoscrollTransportPill::kHeight);
}

int ChartViewLayout::chartFontIndex() const {
  ChartFontScope* scope = scopeOf<ChartFontScope>(this);
  // Without a ChartFontScope above the view the index falls back to 0.
  return scope ? static_cast<int>(scope->controller().value()) : 0;
}

QSize ChartViewLayout::chartAreaSize() const { return chartArea_->size(); }

double ChartViewLayout::headerWidth() const { return barHeaderWidthOf(this); }

ChordProStyle ChartViewLayout::chartStyle() const {
  ChordProStyle style;
  const ChartTextFitController& fit = state_.autoFit().textFit();
  // A size set by hand wins over the fitted one: with 22 set by hand and 17 fitted the result is
  // 22, and with none set by hand it is 17.
  style.fontSize = fit.manualSize().value_or(fit.autoSize());
  style.padding = kChartViewPadding;
  return style;
}

// Starts from fresh params at each call, so a callback or note list that no longer applies is not
// carried over from the last build. A missing scope leaves the default of its fields in place. The
// callbacks capture this, so the params must not be used after the view is gone.
ChordProViewParams ChartViewLayout::chartParams() const {
  ChordProViewParams params;
  params.song = state_.displayParsed();
  params.capo = state_.displayCapo();
  params.declaredCapo = state_.declaredCapo();
  params.showChords = state_.showChords();
  if (ChordPositionScope* position = scopeOf<ChordPositionScope>(this)) {
    params.chordPosition = position->controller().value();
  }
  params.showComments = state_.showComments();
  // During a line pick a right-click picks the line and headings do
  // nothing; otherwise both open their menus.
  if (state_.reanchorPending()) {
    params.onLineInteract = [this](LinePtr, int lineIndex, QPointF) { return state_.pickReanchorLine(lineIndex); };
  } else {
    params.onLineInteract = [this](LinePtr line, int lineIndex, QPointF global) {
      return state_.onLineInteract(std::move(line), lineIndex, global);
    };
    params.onSectionInteract = [this](int sectionIndex, QPointF global) {
      return state_.onSectionInteract(sectionIndex, global);
    };
  }
  params.highlightedLines = state_.highlightedLines();
  // With notes hidden the params carry neither notes nor their callbacks. Highlighted lines and
  // the reveal request are passed either way.
  if (state_.showNotes()) {
    params.notes = state_.resolvedNotes();
    params.onOpenNote = [this](ResolvedNote note) { return state_.editNote(std::move(note)); };
    params.authorLabelOf = [this](const ResolvedNote& note) { return state_.authorLabelOf(note); };
  }
  params.revealRequest = state_.noteReveal();
  params.style = chartStyle();
  params.padding = kChartViewPadding;
  params.reserveTrailingCorner = true;
  if (ChartFontScope* font = scopeOf<ChartFontScope>(this)) {
    params.fontFamily = fontFamilyOf(font->controller().value());
    params.fontFamilyFallback = fallbackFamiliesOf(font->controller().value());
  }
  const Song& song = state_.song();
  params.title = song.title;
  params.artist = song.artist;
  params.songKey = state_.effectiveKey();
  params.tempo = state_.effectiveTempo();
  return params;
}

// The order matters. The bars go first because rebuildBars updates the edit right that the empty
// card reads. The overlay and then the pill are raised after the chart layers exist, which leaves
// the pill on top. Placement comes last, because it looks at whether chord help is visible and
// gives newly made children their geometry.
void ChartViewLayout::rebuild() {
  rebuildBars();
  rebuildChart();
  rebuildChordHelp();
  rebuildOverlay();
  rebuildPill();
  placeBody();
}

void ChartViewLayout::rebuildBars() {
  // Must come before the inline actions, which depend on the edit right.
  state_.setCanEdit(canEditOf(this));
  const double width = headerWidth();
  // Stored in the state even before the first resize, because the menu rows also ask this set
  // whether an action already sits in the bar.
  state_.setInlineActions(chartInlineActions(width, state_.parsed()->hasChords(), state_.pdfShown(), state_.canEdit()));
  // Until its first resize the view has no width of its own: bars folded
  // for a made-up one would only be built again.
  if (!sized_) return;
  rebuildTopBar();
  // The header folds by the view's own width; the header width stands in only while that is 0.
  header_->rebuild(this->width() > 0 ? this->width() : static_cast<int>(width));
  // resizeEvent compares against this width, so a change of height alone leaves the bars as they
  // are.
  headerBuiltFor_ = this->width();
}

// Returns a block without a parent, to be handed to the top bar. The width is the header width,
// which decides whether there is room for a second line.
QWidget* ChartViewLayout::titleBlock(double width) {
  auto* block = new QWidget();
  block->setObjectName(QStringLiteral("chartTitleBlock"));
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const Song& song = state_.song();
  auto* art =
      new SongArtwork(song.toSummary(), state_.spotifyMetadata(), kChartArtworkSize, kChartArtworkRadius, false, block);
  art->setObjectName(QStringLiteral("chartArtwork"));
  art->setFixedSize(kChartArtworkSize, kChartArtworkSize);
  row->addWidget(art, 0, Qt::AlignVCenter);
  auto* texts = new QWidget(block);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new ChartElidedLine(song.title, 14.5, QFont::DemiBold, std::nullopt, texts);
  title->setObjectName(QStringLiteral("chartTitle"));
  column->addWidget(title);
  const QString artist = normalizeSingleLineText(song.artist);
  // At 479 only the title shows, from 480 the artist joins it. An empty artist adds no line, so
  // the title stays centred beside the artwork.
  if (width >= 480 && !artist.isEmpty()) {
    auto* artistLine =
        new ChartElidedLine(artist, 11, QFont::Normal, themeForPainting(this).scheme.onSurfaceVariant, texts);
    artistLine->setObjectName(QStringLiteral("chartArtist"));
    column->addWidget(artistLine);
  }
  row->addWidget(texts, 1);
  return block;
}

// Replaces the bar only when its key changes, since rebuild() runs for many changes that the bar
// does not show. A new input that alters the bar has to be added to the key as well, or the old
// bar stays up.
void ChartViewLayout::rebuildTopBar() {
  const QSet<QString>& inline_ = state_.inlineActions();
  const double width = headerWidth();
  const Song& song = state_.song();
  // Width enters only as the thresholds 480 and 560. Going from 700 to 900 with the same inline
  // actions keeps the bar, while going from 570 to 550 builds a new one without the play buttons.
  const auto key = std::make_tuple(
      inline_, song.title, song.artist, width >= 480, state_.showChords(), state_.showComments(),
      state_.chordHelpVisible(), state_.showNotes(), state_.orphanNoteCount(),
      std::make_tuple(width >= 560, song.spotifyUrl, song.youtubeUrl, song.audioUrl, state_.localAudio().has_value()));
  if (topBar_ && topBarFor_ == key) return;
  topBarFor_ = key;
  // deleteLater lets a button of the old bar that is still running its click handler finish before
  // it is destroyed.
  if (topBar_) topBar_->deleteLater();
  // The services may bring their own coach tour and menu; without them the shared instances are
  // used.
  FirstRunCoachTour& tour = state_.services().coachTour ? *state_.services().coachTour : FirstRunCoachTour::instance();
  GlobalMenuController& menu = state_.services().menu ? *state_.services().menu : GlobalMenuController::instance();
  const AppTheme& theme = themeForPainting(this);
  const qreal ratio = devicePixelRatioF();
  std::vector<QWidget*> actions;
  // The song's play buttons, from 560.
  if (width >= 560) {
    const SongSummary summary = song.toSummary();
    // A song without a reference to play gets no controls at all, rather than an empty group.
    if (!availableReferenceTargets(state_.localAudio().has_value(), summary).isEmpty()) {
      actions.push_back(new ReferenceControls({.song = summary,
                                               .hasLocalFile = state_.localAudio().has_value(),
                                               .localAudio = &state_.inputs().repositories->localAudio()},
                                              topBarHost_));
    }
  }
  // A toggle gets the flag as it stands now, and its action asks the state to flip it. The flags
  // of these toggles are part of the key above, so the next rebuild after a flip makes a new bar.
  if (inline_.contains(QStringLiteral("chords"))) {
    auto* chords = new NavToggleButton({.iconView = chartTopBarGlyph(QStringLiteral("♪")),
                                        .selected = state_.showChords(),
                                        .label = QStringLiteral("Show/Hide chords"),
                                        .shortcut = QStringLiteral("H"),
                                        .action = [this] { state_.toggleChords(); }});
    chords->setObjectName(QStringLiteral("chart-chords-toggle"));
    actions.push_back(chords);
  }
  if (inline_.contains(QStringLiteral("comments"))) {
    auto* comments = new NavToggleButton({.iconView = chartTopBarGlyph(QStringLiteral("❝")),
                                          .selected = state_.showComments(),
                                          .label = QStringLiteral("Show/Hide comments"),
                                          .shortcut = QStringLiteral("C"),
                                          .action = [this] { state_.toggleComments(); }});
    comments->setObjectName(QStringLiteral("chart-comments-toggle"));
    actions.push_back(comments);
  }
  if (inline_.contains(QStringLiteral("notes"))) {
    // The badge counts orphaned notes: 3 gives a badge of 3, and 0 gives no badge instead of a
    // zero.
    auto* notes = new NavToggleButton(
        {.icon = viewIconOf(ViewIcon::pushPin, 24, theme.scheme.onSurface, ratio),
         .selected = state_.showNotes(),
         .label = state_.notesToggleTooltip(),
         .shortcut = QStringLiteral("N"),
         .action = [this] { state_.toggleNotes(); },
         .badgeCount = state_.orphanNoteCount() > 0 ? std::optional<int>(state_.orphanNoteCount()) : std::nullopt});
    notes->setObjectName(QStringLiteral("chart-notes-toggle"));
    actions.push_back(notes);
  }
  if (inline_.contains(QStringLiteral("help"))) {
    auto* help = new NavToggleButton({.iconView = new ChordDiagramIcon(22),
                                      .selected = state_.chordHelpVisible(),
                                      .label = QStringLiteral("Show/Hide chord help"),
                                      .shortcut = QStringLiteral("D"),
                                      .action = [this] { state_.toggleChordHelp(); }});
    help->setObjectName(QStringLiteral("chart-help-toggle"));
    actions.push_back(help);
  }
  // Unlike the toggles around it, Perform does not depend on the inline set, so it is in the bar
  // at any width.
  auto* perform = new NavToggleButton({.iconView = chartTopBarGlyph(QStringLiteral("▶")),
                                       .label = QStringLiteral("Perform"),
                                       .shortcut = QStringLiteral("F5"),
                                       .action = [this] { state_.perform(); }});
  perform->setObjectName(QStringLiteral("chartPerform"));
  actions.push_back(perform);
  if (inline_.contains(QStringLiteral("edit"))) {
    auto* pencil = new NavToggleButton({.icon = viewIconOf(ViewIcon::editOutlined, 24, theme.scheme.onSurface, ratio),
                                        .label = QStringLiteral("Edit"),
                                        .shortcut = QStringLiteral("E"),
                                        .action = [this] { state_.edit(); }});
    pencil->setObjectName(QStringLiteral("chartEdit"));
    CoachMarkTargetOptions options;
    options.onFinish = [this] { state_.finishChartCoachStop(); };
    // The wrapper goes into the bar in place of the pencil, so that the tour can point at it.
    auto* target = new CoachMarkTarget(tour, CoachMarkStopId::chartEditControl, pencil, options);
    target->setObjectName(QStringLiteral("coach-mark-edit-pencil"));
    actions.push_back(target);
  }
  auto* menuButton = new GlobalMenuButton(menu, tour);
  // On a narrow bar the tour's edit stop is tied to the menu button instead, with a caption that
  // leads to the Edit song row.
  if (width < 480) {
    CoachMarkTargetOptions options;
    options.caption = QStringLiteral(
        "A chart holds lyrics, chords and notes. Tap **Edit song** in the **menu** when you want to change something.");
    options.onFinish = [this] { state_.finishChartCoachStop(); };
    auto* target = new CoachMarkTarget(tour, CoachMarkStopId::chartEditControl, menuButton, options);
    target->setObjectName(QStringLiteral("coach-mark-edit-menu"));
    actions.push_back(target);
  } else {
    actions.push_back(menuButton);
  }
  topBar_ = new AppTopBar({.title = titleBlock(width), .actions = std::move(actions)}, topBarHost_);
  topBar_->setObjectName(QStringLiteral("chartTopBar"));
  topBarHost_->layout()->addWidget(topBar_);
}

// One gesture layer serves both kinds of chart, but its scale means different things: a zoom
// factor for a PDF, where 1.0 reads as 100%, and a font size for text.
ChartGestureLayer::Callbacks ChartViewLayout::gestureCallbacks(bool pdf) {
  ChartGestureLayer::Callbacks callbacks;
  if (pdf) {
    callbacks.currentScale = [this] { return state_.pdfHost().pdfZoom().scale(); };
    callbacks.onScale = [this](qreal scale) { state_.pdfHost().pdfZoom().setScale(scale); };
  } else {
    callbacks.currentScale = [this] { return state_.autoFit().textFit().size(); };
    // Stored as a manual size, which chartStyle() then prefers over the fitted one.
    callbacks.onScale = [this](qreal size) { state_.autoFit().textFit().setManual(size); };
  }
  callbacks.onFitsChanged = [this](bool fits) { state_.setChartFitsViewport(fits); };
  callbacks.onScrollNotification = [this](const ScrollNotification& n) {
    // Only the start of a scroll is passed on, together with whether the user dragged.
    if (n.kind == ScrollNotification::Kind::start) state_.autoscroller().handleUserScroll({n.userDrag});
    return false;
  };
  // Read once, when the layer is made, while the callbacks themselves look up the state at each
  // call. Without a play context or a library sequence there is no neighbour song, so the swipes
  // are left unset.
  const bool steps = state_.playContext() || state_.playthrough().librarySequence();
  if (steps) {
    callbacks.onSwipePrevious = [this] { state_.playthrough().goPrevious(); };
    callbacks.onSwipeNext = [this] { state_.playthrough().goNext(); };
  }
  return callbacks;
}

// Shows exactly one of three things: the PDF, the empty card or the text chart, with the PDF
// coming before a blank text. The text layer is only hidden when it is not wanted, whereas the PDF
// layer is thrown away.
void ChartViewLayout::rebuildChart() {
  const bool pdf = state_.pdfShown();
  const bool blank = !pdf && state_.chartBlank();
  // Must follow whichever chart is on show, because takeChartKey scrolls the area held here.
  ScrollAreaPosition& position = state_.chartScroll();
  if (!pdf && !blank) {
    if (!textLayer_) {
      chordPro_ = new ChordProView(nullptr, *state_.services().timers);
      chordPro_->setObjectName(QStringLiteral("chartChordPro"));
      textLayer_ = new ChartGestureLayer(chordPro_, chordPro_->scrollArea(), 2.0, gestureCallbacks(false), chartArea_,
                                         *state_.services().timers);
      // Puts the layer beneath its siblings in the chart area, so the overlay and the pill stay
      // above the chart.
      textLayer_->lower();
      chartFocus_->bind(chordPro_->scrollArea());
      chordPro_->scrollArea()->setFocusPolicy(Qt::StrongFocus);
      // Lets eventFilter see key presses before the scroll area handles them itself.
      chordPro_->scrollArea()->installEventFilter(this);
    }
    chordPro_->setParams(chartParams());
    textLayer_->show();
    position.setArea(chordPro_->scrollArea());
  } else if (textLayer_) {
    textLayer_->hide();
  }
  if (pdf) {
    // The file is dereferenced directly, so this needs pdfShown() to be true only while the host
    // holds a chart file.
    PdfChartViewInputs inputs{*state_.pdfHost().pdfChartFile(), state_.pdfHost().pdfChartStoredRef(),
                              &state_.pdfHost().pdfZoom()};
    if (!pdfLayer_) {
      pdf_ =
          new PdfChartView(inputs, PdfChartView::chartViewPadding(), std::nullopt, nullptr, *state_.services().timers);
      pdf_->setObjectName(QStringLiteral("chartPdf"));
      pdfLayer_ = new ChartGestureLayer(pdf_, nullptr, std::nullopt, gestureCallbacks(true), chartArea_,
                                        *state_.services().timers);
      pdfLayer_->lower();
      // Both the view and its scroll area can hold the focus, and isChartKeyTarget accepts either.
      pdf_->installEventFilter(this);
      pdf_->scrollArea()->installEventFilter(this);
    } else {
      // An existing view takes the new inputs, which keeps its gesture layer and event filters.
      pdf_->setChart(inputs);
    }
    pdfLayer_->show();
    position.setArea(pdf_->scrollArea());
  } else if (pdfLayer_) {
    pdfLayer_->deleteLater();
    // deleteLater leaves the objects alive until the event loop runs, and QPointers clear only on
    // destruction. Resetting them by hand keeps focusChart and placeChartArea from using a layer
    // on its way out.
    pdfLayer_ = nullptr;
    pdf_ = nullptr;
  }
  if (blank) {
    const bool canEdit = state_.canEdit();
    const std::tuple<bool, bool, bool, bool> inputs{state_.song().chartIsPdf, isSyncedBandOf(this),
                                                    state_.pdfHost().pdfChartLoaded(), canEdit};
    // The four flags decide what the card says and offers, so the same flags keep the same card
    // through a rebuild.
    if (!empty_ || emptyFor_ != inputs) {
      emptyFor_ = inputs;
      if (empty_) empty_->deleteLater();
      ChartEmptyStateInputs card{std::get<0>(inputs), std::get<1>(inputs), std::get<2>(inputs)};
      if (canEdit) {
        card.onEdit = [this] { state_.edit(); };
        card.editLabel = QStringLiteral("Edit this song");
        card.editShortcut = QStringLiteral("E");
      }
      card.focusNode = chartFocus_;
      empty_ = new ChartEmptyState(std::move(card), emptyHost_);
      emptyHost_->layout()->addWidget(empty_);
    }
    emptyHost_->show();
    // The card has nothing to scroll, so the position must not go on pointing at a hidden chart.
    position.setArea(nullptr);
  } else {
    emptyHost_->hide();
  }
}

// A PDF hides the panel without touching the user's choice, so chord help is back once a text
// chart is shown. The hidden panel is kept and gets a new config next time.
void ChartViewLayout::rebuildChordHelp() {
  const bool shown = state_.chordHelpVisible() && !state_.pdfShown();
  if (!shown) {
    if (chordHelp_) chordHelp_->hide();
    state_.chordHelpScroll().setArea(nullptr);
    return;
  }
  // The same limit as in placeBody, so shape and place agree: 899 gives a horizontal panel below,
  // 900 a vertical one beside the chart.
  const bool wide = body_->width() >= kWideBodyWidth;
  ChordHelpPanelConfig config;
  config.chords = state_.chordHelpChords();
  config.vertical = wide;
  config.instrument = state_.chordHelpInstrument();
  config.enabledInstruments = state_.chordHelpInstruments();
  config.onInstrumentChanged = [this](ChordDiagramInstrument instrument) { state_.setChordHelpInstrument(instrument); };
  if (!chordHelp_) {
    chordHelp_ = new ChordHelpPanel(std::move(config), body_);
    chordHelp_->setObjectName(QStringLiteral("chartChordHelp"));
  } else {
    chordHelp_->setConfig(std::move(config));
  }
  chordHelp_->show();
  state_.chordHelpScroll().setArea(chordHelp_->scrollArea());
}

void ChartViewLayout::rebuildOverlay() {
  if (overlay_ && overlayPaused_ == state_.metronomePaused()) {
    // Raised even when unchanged, so it stays above the chart; rebuildPill then puts the pill over
    // it.
    overlay_->raise();
    return;
  }
  if (overlay_) overlay_->deleteLater();
  overlayPaused_ = state_.metronomePaused();
  overlay_ = state_.metronome().buildMetronomeOverlay(
      [this] { state_.togglePauseMetronome(); },
      [this] { runDetached(&state_, QStringLiteral("beat flash"), state_.metronome().toggleFlash()); },
      state_.metronomePaused(), chartArea_);
  // A new overlay gets its geometry in placeChartArea, which rebuild() reaches through
  // placeBody().
  overlay_->raise();
}

void ChartViewLayout::rebuildPill() {
  AutoscrollPillInputs pill;
  ChartAutoscroller& autoscroller = state_.autoscroller();
  pill.playing = autoscroller.playing();
  pill.wholeChartFits = state_.chartFitsViewport();
  pill.onToggle = [this] { state_.autoscroller().toggle(); };
  // A factor below 1 means faster and one above 1 slower. The two are inverses, 0.8 × 1.25 = 1.
  pill.onFaster = [this] { state_.autoscroller().nudge(0.8); };
  pill.onSlower = [this] { state_.autoscroller().nudge(1.25); };
  pill.stageStyling = false;
  pill.inRail = false;
  pillSlot_->setInputs(std::move(pill));
  pillSlot_->raise();
}

// Splits the body between chart and chord help. A body of 1000 by 700 gives a panel 260 wide and a
// chart 740 wide; one of 600 by 300 gives a panel 150 high with a chart 150 high above it.
void ChartViewLayout::placeBody() {
  const QRect area = body_->rect();
  const bool panel = chordHelp_ && chordHelp_->isVisible();
  if (!panel) {
    chartArea_->setGeometry(area);
  } else if (area.width() >= kWideBodyWidth) {
    const int panelWidth = std::min(kChartBesidePanelWidth, area.width() / 2);
    chartArea_->setGeometry(0, 0, area.width() - panelWidth, area.height());
    chordHelp_->setGeometry(area.width() - panelWidth, 0, panelWidth, area.height());
  } else {
    const int panelHeight = std::min(kChartBelowPanelHeight, area.height() / 2);
    chartArea_->setGeometry(0, 0, area.width(), area.height() - panelHeight);
    chordHelp_->setGeometry(0, area.height() - panelHeight, area.width(), panelHeight);
  }
  // Called directly because an unchanged chart area sends no resize event, while a layer or
  // overlay made since then still needs its geometry.
  placeChartArea();
}

void ChartViewLayout::placeChartArea() {
  const QRect area = chartArea_->rect();
  if (textLayer_) textLayer_->setGeometry(area);
  if (pdfLayer_) pdfLayer_->setGeometry(area);
  emptyHost_->setGeometry(area);
  if (overlay_) overlay_->setGeometry(area);
  const QSize pill = pillSlot_->size();
  // Keeps the pill 12 from the right and bottom edges: in an area of 740 by 700 its right edge is
  // at 728 and its bottom at 688.
  pillSlot_->setGeometry(area.width() - kFloatingInset - pill.width(), area.height() - kFloatingInset - pill.height(),
                         pill.width(), pill.height());
  // Before the first layout the area is empty and there is nothing to fit the text to. While
  // auto-fit is suspended, a resize leaves the size alone.
  if (!area.isEmpty() && !state_.autoFitSuspended()) state_.autoFit().scheduleAutoFit(QSizeF(area.size()));
}

bool ChartViewLayout::isChartKeyTarget(const QObject* watched) const {
  if (chordPro_ && watched == chordPro_->scrollArea()) return true;
  return pdf_ && (watched == pdf_ || watched == pdf_->scrollArea());
}

// A scroll area's own handler takes every arrow and page key, whatever the
// modifiers, so the screen's rows never saw Left/Right (seek the reference),
// Alt+Left/Right (step songs) or Ctrl+Up/Down (chord help). The chart keeps
// only the chart scroll keys; every other key goes on up to the screen.
bool ChartViewLayout::takeChartKey(QKeyEvent& key) {
  const bool scrolled = chartScrollKeyHandler(state_.chartScroll().area(), key);
  const bool scrollAreaKey = key.key() == Qt::Key_Left || key.key() == Qt::Key_Right || key.key() == Qt::Key_Up ||
                             key.key() == Qt::Key_Down || key.key() == Qt::Key_PageUp || key.key() == Qt::Key_PageDown;
  // A letter such as H returns false and goes through the scroll area as usual. An arrow or page
  // key that did not scroll returns true, so the scroll area never gets it.
  if (!scrolled && !scrollAreaKey) return false;
  // An ignored key returned as filtered still travels on to the parents.
  key.setAccepted(scrolled);
  return true;
}

// The text layer survives while a PDF or the empty card is shown, so its visibility has to be
// tested, not just its existence. With neither chart on show the view takes the focus itself.
void ChartViewLayout::focusChart() {
  if (chordPro_ && textLayer_ && textLayer_->isVisible()) {
    chordPro_->scrollArea()->setFocus();
  } else if (pdf_) {
    pdf_->setFocus();
  } else {
    setFocus();
  }
}

bool ChartViewLayout::event(QEvent* event) {
  // The band's rights, the theme and the display scopes it read changed.
  if (event->type() == ScopeChangeEvent::type()) rebuild();
  return QWidget::event(event);
}

void ChartViewLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Has to be set before rebuildBars, which otherwise returns before building anything. As
  // headerBuiltFor_ starts at -1, the first resize always builds the bars.
  sized_ = true;
  // Only the bars fold by width; the chart lays itself out again as its
  // area is resized, and the body places the chord help.
  if (event->size().width() != headerBuiltFor_) rebuildBars();
}

bool ChartViewLayout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && isChartKeyTarget(watched))
    return takeChartKey(static_cast<QKeyEvent&>(*event));
  if (event->type() == QEvent::Resize) {
    if (watched == body_) {
      const bool wide = body_->width() >= kWideBodyWidth;
      // Only crossing the width limit, say from 880 to 920, needs a new config. It is done before
      // placeBody so that the panel already has its new shape when it is placed.
      if (chordHelp_ && chordHelp_->isVisible() && chordHelp_->config().vertical != wide) rebuildChordHelp();
      placeBody();
    } else if (watched == chartArea_) {
      placeChartArea();
    }
  }
  // The base filter returns false, so the watched widget still receives its own resize.
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::detail
