/*
 * Turns a parsed song into chart rows on a canvas inside a vertical scroll area, with notes beside
 * and around them. New parameters or a changed look run rebuild(), which resolves colours and
 * sizes, makes measures and row views, fills the canvas and then calls layoutChart(); a resize or
 * new parent runs the layout alone. With notes on, the canvas reports its column geometry back and
 * receiveGeometry() may rebuild again, up to a cap. Nothing is built before the first setParams(),
 * which is why several methods test measures_. The probe chart drives an offscreen view down the
 * same path.
 */
#include "ui/chart/chord_pro_view.h"

#include "core/background_task.h"
#include "core/log.h"
#include "keyboard/action.h"
#include "settings/app_theme_choice.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"

#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

constexpr QMarginsF kDefaultPadding(16, 8, 16, 16);
// Both corner sizes count from the view's edge, so layoutChart() takes the padding off: with the
// default padding the canvas reserves 62 - 16 = 46 by 170 - 16 = 154.
constexpr qreal kCornerWidth = 62;
constexpr qreal kCornerHeight = 170;
constexpr qreal kSingleColumnBottomPadding = 158;
constexpr qreal kDividerAlpha = 0.15;

qreal finiteOr(qreal value, qreal fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// ---------------------------------------------------------------- ChartScrollArea

ChartScrollArea::ChartScrollArea(QWidget* parent) : QScrollArea(parent), overlay_(new QScrollBar(Qt::Vertical, this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutChart() sizes the content itself, so the area must not resize it.
  setWidgetResizable(false);
  QScrollBar* inner = verticalScrollBar();
  // Mirrors range and page step to the overlay, and shows it only when there is something to
  // scroll and padding to sit in.
  connect(inner, &QScrollBar::rangeChanged, overlay_, [this](int min, int max) {
    overlay_->setRange(min, max);
    overlay_->setPageStep(verticalScrollBar()->pageStep());
    overlay_->setVisible(max > min && overlayWidth_ > 0);
  });
  // The two bars drive each other. This settles because a scroll bar emits valueChanged only when
  // its value really changes.
  connect(inner, &QScrollBar::valueChanged, overlay_, &QScrollBar::setValue);
  connect(overlay_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
  overlay_->hide();
}

void ChartScrollArea::setOverlayWidth(int width) {
  overlayWidth_ = std::max(width, 0);
  placeOverlay();
}

void ChartScrollArea::placeOverlay() {
  // The bar takes the narrower of the padding and the style's own extent: 16 of padding and an
  // extent of 14 give 14, flush with the right edge.
  const int w = std::min(overlayWidth_, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  overlay_->setGeometry(width() - w, 0, w, height());
  overlay_->raise();
  const QScrollBar* inner = verticalScrollBar();
  // The visibility test is repeated here because the width can change while the range stays the
  // same, and then rangeChanged does not fire.
  overlay_->setVisible(w > 0 && inner->maximum() > inner->minimum());
}

void ChartScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeOverlay();
}

// ---------------------------------------------------------------- ChordProView

ChordProView::ChordProView(QWidget* parent, OneShotTimers& timers)
    : QWidget(parent),
      timers_(timers),
      area_(new ChartScrollArea(this)),
      content_(new QWidget),
      canvas_(new ChartCanvas(content_)),
      openNote_(std::make_unique<OpenNoteNotifier>()),
      reveal_(std::make_unique<NoteReveal>(this, openNote_.get(), timers)),
      apparatus_(std::make_unique<ChartNoteApparatus>(canvas_)) {
  // The scroll area takes ownership of content_, and the canvas and note blocks are children of
  // content_.
  area_->setWidget(content_);
  ScrollNotifier::of(area_);
  listenToScrolling(this, this);
}

ChordProView::~ChordProView() = default;

qreal ChordProView::defaultLyricSizeFor(qreal screenWidth) {
  if (screenWidth >= 1400) return 28;
  if (screenWidth >= 800) return 22;
  return 16;
}

// Gives geometry-driven rebuilds a fresh budget and lets the cap be logged again. Called when the
// cause lies outside that loop: new parameters, a changed look or another chart width.
void ChordProView::rearmGeometryRebuilds() {
  geometryRebuilds_ = 0;
  geometryCapLogged_ = false;
}

// For example 22 gives 16.5, while 14 gives 10.5 and is raised to 12, and 40 gives 30 and is cut
// to 24.
qreal ChordProView::noteSizeFor(qreal lyricSize) { return std::clamp(0.75 * lyricSize, qreal(12), qreal(24)); }

void ChordProView::setParams(ChordProViewParams params) {
  // The comparison has to come before the move below replaces params_.
  const bool newSong = params.song != params_.song;
  if (newSong || !params.notes) openNote_->setValue(std::nullopt);
  // Copied out because the move overwrites it, and reveal_ compares the old request with the new
  // one. It is told before the rebuild, as placeNotes() passes the new request to maybeReveal().
  const std::optional<NoteRevealRequest> previousReveal = params_.revealRequest;
  params_ = std::move(params);
  reveal_->requestChanged(previousReveal, params_.revealRequest);
  rearmGeometryRebuilds();
  rebuild();
}

bool ChordProView::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() && measures_) {
    // Re-parenting tells the view its chain changed, mostly with the same
    // values: only a change in what the chart is drawn with builds it.
    ScopedLook scoped = resolveScopedLook();
    // The scopes have been read again even when nothing differs, so the dependencies are renewed
    // without the cost of a build.
    if (scoped == scoped_) return true;
    rearmGeometryRebuilds();
    rebuild(std::move(scoped));
    return true;
  }
  // A resize keeps the rows and only lays them out again. The event still goes on to the base
  // class.
  if (event->type() == QEvent::Resize) layoutChart();
  if (event->type() == QEvent::ParentChange) followParent();
  return QWidget::event(event);
}

// QScrollArea::setWidget() puts its widget under the viewport, so the area is the grandparent. The
// viewport check rules out widgets that sit elsewhere in the area.
bool ChordProView::inScrollingParent() const {
  QWidget* parent = parentWidget();
  const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
  return area && area->viewport() == parent;
}

// Height-for-width is switched on only under a scrolling parent. The layout runs again because the
// available height changes between the view's own and unbounded.
void ChordProView::followParent() {
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(inScrollingParent());
  setSizePolicy(policy);
  layoutChart();
}

// With the default padding a view 800 wide leaves 768 for the chart; one narrower than its padding
// gives 0, never a negative width.
qreal ChordProView::chartWidthFor(int viewWidth) const {
  return std::max(viewWidth - padding_.left() - padding_.right(), qreal(0));
}

int ChordProView::heightForWidth(int width) const {
  if (!measures_ || !inScrollingParent()) return QWidget::heightForWidth(width);
  // Asking for a height really lays the canvas out at that width, even though the method is const.
  const qreal height = canvas_->layoutAt(chartWidthFor(width));
  // Rounded up so that a fraction of a pixel is not cut off: a canvas height of 500.2 with the
  // default padding gives 501 + 24 = 525.
  return static_cast<int>(std::ceil(height)) + static_cast<int>(std::ceil(padding_.top() + padding_.bottom()));
}

// Style overrides come first, then parameters, then the scopes and theme. The fallback lyric size
// goes by the width of the window, not of the view, so a narrow pane in a wide window still gets
// the large size.
ChordProView::ScopedLook ChordProView::resolveScopedLook() {
  const ChordProStyle style = params_.style.value_or(ChordProStyle());
  const AppTheme& theme = themeForPainting(this);
  const ColorScheme& scheme = theme.scheme;
  ScopedLook look;
  const qreal screenWidth = window() ? window()->width() : width();
  look.lyricSize = style.fontSize.value_or(params_.lyricSize.value_or(defaultLyricSizeFor(screenWidth)));
  look.lyricColor = style.lyricColor.value_or(scheme.onSurface);
  look.chordColor = style.chordColor.value_or(theme.chordAccent());
  // The scheme's secondary colour stays only when there is neither a style colour nor a theme mode
  // scope. With a style colour the mode is not read, so no dependency on it is made here.
  look.commentColor = scheme.secondary;
  if (style.commentColor) {
    look.commentColor = *style.commentColor;
  } else if (ThemeModeScope* mode = scopeOf<ThemeModeScope>(this)) {
    dependOn(this, &mode->controller(), &SettingNotifier::changed);
    look.commentColor = QColor::fromRgba(chartCommentColor(mode->controller().value()));
  }
  look.background = style.backgroundColor.value_or(scheme.surface);
  look.primary = scheme.primary;
  look.headingMuted = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
  look.headingTheme = sectionHeadingThemeName(this);
  look.shading = ChordShadingScope::of(this).value();
  look.notation = ChordNotationScope::of(this).value();
  look.sectionColours = SectionColourScope::of(this).value();
  return look;
}

void ChordProView::rebuild() { rebuild(resolveScopedLook()); }

// The order matters: padding_ before the notes, which need the chart width; the rows before the
// notes that refer to them; and note reservations on the canvas before the layout.
void ChordProView::rebuild(ScopedLook scoped) {
  ++builds_;
  scoped_ = std::move(scoped);
  const ChordProViewParams& p = params_;
  const ChordProStyle style = p.style.value_or(ChordProStyle());
  const qreal lyricSize = scoped_.lyricSize;
  const QColor lyricColor = scoped_.lyricColor;
  const QColor chordColor = scoped_.chordColor;
  const QColor commentColor = scoped_.commentColor;
  const QColor background = scoped_.background;
  padding_ = p.padding.value_or(style.padding.value_or(kDefaultPadding));
  const ChordShading shading = scoped_.shading;
  const ChordNotation notation = scoped_.notation;
  const bool sectionColours = scoped_.sectionColours;
  const SectionHeadingColours& headingColours =
      SectionHeadingColours::resolve(chordColor, lyricColor, scoped_.headingMuted, background, scoped_.headingTheme);

  QStringList families;
  if (p.fontFamily) families.append(*p.fontFamily);
  if (p.fontFamilyFallback) families.append(*p.fontFamilyFallback);
  ChartTextStyles styles = ChartTextStyles::forFont(families, lyricSize);
  // The text colour is adjusted to the shading, while the patches below are resolved from the
  // unadjusted chord colour.
  const QColor chordText = ChordPatch::textColor(chordColor, shading, background);
  styles.lyric.color = lyricColor;
  styles.pairLyric.color = lyricColor;
  styles.tab.color = lyricColor;
  styles.chord.color = chordText;
  styles.chordCell.color = chordText;
  styles.marker.color = commentColor;
  // Comment text is softened against the lyric colour; markers keep the full comment colour.
  styles.comment.color = QColor::fromRgba(softenedCommentColor(commentColor.rgba(), lyricColor.rgba()));
  styles.heading.color = style.headingColor.value_or(headingColours.standard);

  ChartChordDisplay display;
  display.shown = p.showChords && p.song && p.song->hasChords();
  display.position = p.chordPosition;
  // Only the difference from the declared capo counts: capo 3 on a song that declares 1 gives 2.
  display.capoOffset = p.capo - p.declaredCapo;
  display.notation = notation;

  ChartRowLook look;
  look.styles = styles;
  look.display = display;
  look.lyricColor = lyricColor;
  look.commentColor = styles.comment.color;
  look.surface = background;
  look.primary = scoped_.primary;
  look.headingColor = styles.heading.color;
  look.sectionColours = sectionColours;
  look.headingColours = headingColours;
  look.shading = shading;
  // The patch above the lyrics scales with the chord size and may be none; the inline one scales
  // with the lyric size.
  look.abovePatch = ChordPatch::resolve(chordColor, false, lyricColor, shading, background, styles.chord.size);
  look.inlinePatch =
      ChordPatch::resolve(chordColor, true, lyricColor, shading, background, lyricSize).value_or(ChordPatch());

  auto rows = std::make_shared<const std::vector<detail::RenderRow>>(
      detail::flatten(p.song, p.artist, p.songKey, p.tempo, p.title, display.shown, p.showComments));
  // The widths the last build measured carry over to this one.
  ChartTextMetrics text = measures_ ? std::move(measures_->cache().text) : ChartTextMetrics();
  text.beginBuild();
  // `styles` may be moved away only now, after `look` took its copy and the patch read the chord
  // size. The views are built on these measures, so both are replaced together.
  measures_ = std::make_unique<ChartRowMeasures>(rows, display, std::move(styles), std::move(text));
  views_ = std::make_unique<ChartRowViews>(*measures_, std::move(look), p.onLineInteract, p.onSectionInteract,
                                           p.highlightedLines, this, timers_, &tabStates_, &shapings_);

  std::vector<std::unique_ptr<ChartRowItem>> items;
  std::vector<ChartRowKind> kinds;
  std::vector<size_t> tabRows;
  items.reserve(rows->size());
  kinds.reserve(rows->size());
  // Every row is built between beginBuild() and endBuild(); a shaping not asked for in between is
  // dropped at the end.
  shapings_.beginBuild();
  for (size_t i = 0; i < rows->size(); ++i) {
    items.push_back(views_->buildRow(i));
    kinds.push_back(detail::rowKindOf((*rows)[i]));
    if (std::holds_alternative<detail::TabBlockRow>((*rows)[i])) tabRows.push_back(i);
  }
  shapings_.endBuild();
  canvas_->setRows(std::move(items), std::move(kinds));
  // Tab state is kept by row index, so the state of rows that are no longer tab blocks goes.
  tabStates_.keepOnly(tabRows);
  canvas_->setRigidContentWidth(measures_->rigidContentWidth());
  QColor divider = lyricColor;
  divider.setAlphaF(kDividerAlpha);
  canvas_->setDividerColor(divider);
  if (p.notes) {
    placeNotes(rows, chartWidthFor(width()), lyricSize);
    // Geometry is listened to only with notes on, as nothing else here needs a second build from
    // it.
    canvas_->setOnGeometry([this](const ChartFlowGeometry& g) { receiveGeometry(g); });
  } else {
    clearNotes();
    canvas_->setRowOverlayReservations(std::nullopt);
    canvas_->setOnGeometry(nullptr);
  }
  const QColor areaBackground = background;
  QPalette palette = content_->palette();
  palette.setColor(QPalette::Window, areaBackground);
  content_->setPalette(palette);
  // The viewport under the content fills with the same colour; filling
  // again changes no pixel unless the colour lets the first show through.
  content_->setAutoFillBackground(!areaBackground.isValid() || areaBackground.alpha() < 255);
  area_->viewport()->setPalette(palette);
  area_->viewport()->setAutoFillBackground(true);
  area_->setOverlayWidth(static_cast<int>(padding_.right()));
  // New rows bring no resize event, so the layout is run directly.
  layoutChart();
  // Ended only after the layout, so that widths measured during it belong to this build.
  measures_->cache().text.endBuild();
  // A scrolling parent asks for the new height.
  if (inScrollingParent()) updateGeometry();
}

// Stacks the song notes block, the canvas and the unanchored notes block below the top padding,
// then fits the content and the scroll range to them.
void ChordProView::layoutChart() {
  // Nothing to lay out before the first parameters.
  if (!measures_) return;
  // The area fills the view without a frame or a bar of its own, so its
  // viewport is the view's size, also before a hidden view got its resize.
  area_->setGeometry(rect());
  const QSize viewport = size();
  // A view 600 high with the default padding offers 576 for columns; under a scrolling parent the
  // height is unbounded.
  const qreal chartWidth = chartWidthFor(viewport.width());
  const qreal available =
      inScrollingParent() ? kUnbounded : finiteOr(viewport.height() - padding_.top() - padding_.bottom(), kUnbounded);
  // Another width is an outside cause, so the rebuild budget starts over.
  if (geometry_ && geometry_->availableWidth != chartWidth) rearmGeometryRebuilds();
  const bool geometryHolds = geometry_ && geometry_->availableWidth == chartWidth;
  // Column starts hold only for the width they were reported at; at any other width the measures
  // begin without them.
  measures_->beginLayout(geometryHolds ? std::optional<QList<int>>(geometry_->columnStarts) : std::nullopt);
  canvas_->setViewportHeight(available);
  if (params_.reserveTrailingCorner) {
    // The padding already keeps part of the corner free, so only the rest is reserved. The zeros
    // in the other branch clear a reserve set earlier.
    canvas_->setCornerControls(std::max(kCornerWidth - padding_.right(), qreal(0)),
                               std::max(kCornerHeight - padding_.bottom(), qreal(0)), kSingleColumnBottomPadding);
  } else {
    canvas_->setCornerControls(0, 0, 0);
  }
  const qreal height = canvas_->layoutAt(chartWidth);
  const int canvasTop = layoutNoteBlock(songBlock_, static_cast<int>(padding_.top()), static_cast<int>(chartWidth));
  // A card tucked beside the last rows may reach below them: the canvas
  // grows so that it is neither cut off nor out of the pointer's reach.
  const int canvasHeight = std::max(static_cast<int>(std::ceil(height)), apparatus_->place());
  canvas_->setGeometry(static_cast<int>(padding_.left()), canvasTop, static_cast<int>(chartWidth), canvasHeight);
  const int chartBottom = layoutNoteBlock(unanchoredBlock_, canvasTop + canvasHeight, static_cast<int>(chartWidth));
  const int contentHeight = chartBottom + static_cast<int>(std::ceil(padding_.bottom()));
  content_->resize(viewport.width(), contentHeight);
  QScrollBar* bar = area_->verticalScrollBar();
  bar->setPageStep(viewport.height());
  // Set by hand so that maxScrollExtent() is right at once, also for a view that is not shown.
  // Content of 1500 in a viewport of 600 gives 0 to 900; shorter content gives 0.
  bar->setRange(0, std::max(contentHeight - viewport.height(), 0));
  laidOut_ = true;
}

bool ChordProView::scrollNotified(const ScrollNotification& n) {
  if (params_.notes && n.depth == 0 && n.kind == ScrollNotification::Kind::start) openNote_->setValue(std::nullopt);
  return false;
}

// ---------------------------------------------------------------- notes

void ChordProView::placeNotes(const std::shared_ptr<const std::vector<detail::RenderRow>>& rows, qreal chartWidth,
                              qreal lyricSize) {
  // Needs params_.notes to be set, which rebuild() checks. Song notes and unanchored notes go to
  // blocks above and below the canvas instead of into the placement.
  const ChartNoteGroups groups = sortChartNotes(*params_.notes, *rows);
  const bool geometryHolds = geometry_ && geometry_->availableWidth == chartWidth;
  measures_->beginLayout(geometryHolds ? std::optional<QList<int>>(geometry_->columnStarts) : std::nullopt);
  const qreal noteSize = noteSizeFor(lyricSize);
  ChartNoteContext context;
  context.measures = measures_.get();
  // A first build, or one at a new width, places notes without geometry. The canvas then reports
  // its geometry, and receiveGeometry() rebuilds with it.
  if (geometryHolds) context.geometry = geometry_;
  context.chartWidth = chartWidth;
  context.bodyStyle = noteBodyStyle(this, noteSize);
  context.headerStyle = noteHeaderStyle(this, noteSize);
  context.scaler = textScaleOf(this);
  context.noteSize = noteSize;
  context.estimates = &noteEstimates_;
  notePlan_ = ChartNotePlacement(std::move(context), groups).place();
  // These must reach the canvas before rebuild() calls layoutChart(), which flows the rows around
  // them.
  canvas_->setRowOverlayReservations(notePlan_.reservations);
  for (const NoteRowPlacement& row : notePlan_.rows) {
    reveal_->maybeReveal(params_.revealRequest, row.notes, !row.tuck.collapsed);
  }
  // Goes through openNote(), so the handler is looked up at the time of the tap, not fixed when
  // the notes are built.
  const auto open = [this](const ResolvedNote& note) { openNote(note); };
  apparatus_->apply(notePlan_, {openNote_.get(), open, params_.authorLabelOf, noteSize, &timers_});
  // The old blocks must go first, because the pointers to them are overwritten below.
  dropNoteBlocks();
  if (!groups.songNotes.empty()) {
    songBlock_ = new NotesGroupBlock(QStringLiteral("Song notes"), groups.songNotes, open, params_.authorLabelOf,
                                     noteSize, content_);
  }
  if (!groups.unanchored.empty()) {
    unanchoredBlock_ = new NotesGroupBlock(QStringLiteral("Unanchored notes"), groups.unanchored, open,
                                           params_.authorLabelOf, noteSize, content_);
  }
}

void ChordProView::clearNotes() {
  apparatus_->clear();
  notePlan_ = {};
  dropNoteBlocks();
}

void ChordProView::dropNoteBlocks() {
  // Later: a tap on a block's card may be what rebuilt the view.
  for (NotesGroupBlock* block : {songBlock_.data(), unanchoredBlock_.data()}) {
    if (!block) continue;
    // Deletion waits for the event loop, so the block is hidden now.
    block->hide();
    block->deleteLater();
  }
  // A QPointer clears itself only on the actual deletion. Until then layoutNoteBlock() would place
  // and show the old block again.
  songBlock_ = nullptr;
  unanchoredBlock_ = nullptr;
}

void ChordProView::openNote(ResolvedNote note) {
  if (!params_.onOpenNote) return;
  runGuarded(QStringLiteral("chart view: open note"), [&] {
    QCoro::Task<> task = params_.onOpenNote(std::move(note));
    runDetached(this, QStringLiteral("chart view: open note"), std::move(task));
  });
}

// Returns the y at which the next item starts. A missing block takes no room, so `top` comes back
// unchanged.
int ChordProView::layoutNoteBlock(NotesGroupBlock* block, int top, int width) {
  if (!block) return top;
  block->move(static_cast<int>(padding_.left()), top);
  // A child created under a parent that is already visible stays hidden until it is shown.
  block->show();
  return top + block->layoutFor(width);
}

void ChordProView::receiveGeometry(const ChartFlowGeometry& geometry) {
  // An unchanged report ends the loop: the rebuild led to the same columns.
  if (geometry_ == geometry) return;
  // Stored even when no rebuild follows, so the next build at this width can use it.
  geometry_ = geometry;
  if (!params_.notes) return;
  // With a cap of 3, the first three changed geometries rebuild, the fourth is stored and logged,
  // and later ones are stored silently until the counter is rearmed.
  if (geometryRebuilds_ >= kMaxGeometryRebuilds) {
    if (std::exchange(geometryCapLogged_, true)) return;
    debugLog(QStringLiteral("chart view: geometry changed again after %1 rebuilds; kept without a rebuild")
                 .arg(kMaxGeometryRebuilds));
    return;
  }
  // Counted before the rebuild, whose own layout may report a geometry and enter here again.
  ++geometryRebuilds_;
  rebuild();
}

std::optional<qreal> ChordProView::maxScrollExtent() const {
  if (!laidOut_) return std::nullopt;
  const QScrollBar* bar = area_->verticalScrollBar();
  return static_cast<qreal>(bar->maximum() - bar->minimum());
}

// ---------------------------------------------------------------- probe

ChordProProbeChart::ChordProProbeChart(ChordProViewParams params, std::optional<ChordProStyle> palette, QSize size,
                                       QWidget* scopeOwner)
    : params_(std::move(params)), palette_(std::move(palette)), view_(std::make_unique<ChordProView>()) {
  // Set before the first build, so that build already reads the owner's scopes.
  if (scopeOwner) setScopeOwner(view_.get(), scopeOwner);
  // These override whatever the screen passed. Without notes there are no geometry rebuilds, so
  // one rebuildAt() makes one build.
  params_.reserveTrailingCorner = true;
  params_.notes.reset();
  params_.onLineInteract = nullptr;
  params_.onSectionInteract = nullptr;
  view_->setAttribute(Qt::WA_DontShowOnScreen);
  view_->resize(size);
}

ChordProProbeChart::~ChordProProbeChart() = default;

// Starts from a copy, so no candidate size leaks into the next. With a palette the size goes into
// the style, whose font size wins over lyricSize, and the palette replaces any style in the
// parameters.
void ChordProProbeChart::rebuildAt(qreal size) {
  ChordProViewParams params = params_;
  if (palette_) {
    ChordProStyle style = *palette_;
    style.fontSize = size;
    params.style = style;
  } else {
    params.lyricSize = size;
  }
  view_->setParams(std::move(params));
}

std::optional<qreal> ChordProProbeChart::maxScrollExtent() const { return view_->maxScrollExtent(); }

}  // namespace qv
