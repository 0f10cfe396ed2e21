/*
 * Decides where the notes of a chart appear and keeps their widgets in step with that decision.
 * sortChartNotes() assigns notes to chart lines, and ChartNotePlacement walks the rows from top to
 * bottom, choosing for each row with notes an open card stack or a collapsed pin.
 * ChartNoteApparatus::apply() turns the resulting plan into child widgets of the canvas, and its
 * place() then moves them to the rows' rectangles. NotesGroupBlock lays out a titled group of
 * cards, and NoteReveal opens a requested note's pin for a limited time through the shared
 * open-note value.
 */
#include "ui/chart/chart_note_placement.h"

#include "ui/chart/chart_canvas.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kTitleScale = 0.9;
constexpr qreal kTitleMin = 11;
constexpr qreal kTitleMax = 18;
constexpr int kTitleWeight = 600;

// A group's card lists the band notes first, each part in the given order.
std::vector<ResolvedNote> bandNotesFirst(const std::vector<ResolvedNote>& notes) {
  // With A and C not band notes and B and D band notes, the order A, B, C, D becomes B, D, A, C.
  std::vector<ResolvedNote> ordered = notes;
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const ResolvedNote& n) { return n.note.visibility == NoteVisibility::Band; });
  return ordered;
}

}  // namespace

ChartNoteGroups sortChartNotes(const std::vector<ResolvedNote>& notes, const std::vector<detail::RenderRow>& rows) {
  ChartNoteGroups groups;
  for (const ResolvedNote& n : notes) {
    if (!n.note.anchorText || n.note.anchorText->isEmpty()) {
      groups.songNotes.push_back(n);
    } else if (!n.orphaned && n.lineIndex) {
      groups.lineNotes[*n.lineIndex].push_back(n);
    } else {
      groups.unanchored.push_back(n);
    }
  }
  // The pass below concerns line notes alone, so the row ranges are not gathered without any.
  if (groups.lineNotes.empty()) return groups;
  std::vector<std::pair<int, int>> covered;
  for (const detail::RenderRow& row : rows) {
    if (const std::optional<std::pair<int, int>> range = detail::lineRangeOf(row)) covered.push_back(*range);
  }
  for (auto it = groups.lineNotes.begin(); it != groups.lineNotes.end();) {
    const int line = it->first;
    const bool shown =
        std::any_of(covered.begin(), covered.end(), [&](const auto& r) { return r.first <= line && line <= r.second; });
    if (shown) {
      ++it;
      continue;
    }
    groups.unanchored.insert(groups.unanchored.end(), it->second.begin(), it->second.end());
    it = groups.lineNotes.erase(it);
  }
  return groups;
}

// ---------------------------------------------------------------- NoteEstimateCache

qreal NoteEstimateCache::cardHeight(const TextStyle& bodyStyle, const TextStyle& headerStyle, TextScaler scaler,
                                    qreal noteSize, const QString& body, bool isBandNote, qreal width) {
  const StyleKey styles{bodyStyle.size,   bodyStyle.weight,   bodyStyle.letterSpacing,   bodyStyle.lineHeight,
                        headerStyle.size, headerStyle.weight, headerStyle.letterSpacing, scaler.factor,
                        noteSize};
  // The stored heights hold for one set of styles. A change in any value of the key drops them
  // all, which keeps the styles out of the key of each entry.
  if (styles_ != styles) {
    styles_ = styles;
    heights_.clear();
  }
  const auto key = std::make_tuple(body, isBandNote, width);
  if (auto it = heights_.find(key); it != heights_.end()) return it->second;
  const qreal height = estimateNoteCardHeight(body, bodyStyle, headerStyle, isBandNote, scaler, noteSize, width);
  // Each width of a resize drag adds its own entries; a bound keeps the
  // view's lifelong cache from growing without end.
  if (heights_.size() >= kMaxEntries) heights_.clear();
  heights_.emplace(key, height);
  return height;
}

// ---------------------------------------------------------------- ChartNotePlacement

ChartNotePlacement::ChartNotePlacement(ChartNoteContext context, const ChartNoteGroups& groups)
    : context_(std::move(context)),
      estimates_(context_.estimates ? context_.estimates : &ownEstimates_),
      groups_(groups) {
  // Without a flow geometry the chart counts as a single column that starts at row 0 and has the
  // fallback width.
  columnWidth_ =
      context_.geometry ? context_.geometry->columnWidth : context_.measures->fallbackColumnWidth(context_.chartWidth);
  columnStarts_ = context_.geometry ? context_.geometry->columnStarts : QList<int>{0};
}

std::vector<ResolvedNote> ChartNotePlacement::notesIn(int first, int last) const {
  std::vector<ResolvedNote> notes;
  for (auto it = groups_.lineNotes.lower_bound(first); it != groups_.lineNotes.end() && it->first <= last; ++it) {
    notes.insert(notes.end(), it->second.begin(), it->second.end());
  }
  return notes;
}

qreal ChartNotePlacement::heightAt(size_t i, qreal columnWidth) const {
  return context_.measures->rowHeightAt(i, columnWidth);
}

// The index of the last row in the column of row i, itself included. Callers pass it plus one as
// the row count, so that a search stops at the column's end.
int ChartNotePlacement::columnEnd(size_t i) const {
  const int count = static_cast<int>(context_.measures->rows().size());
  if (!context_.geometry) return count - 1;
  return columnEndFor(columnStarts_, static_cast<int>(i), count);
}

// Relies on ascending starts: the last one not above i wins. With starts 0, 12 and 25, row 14
// belongs to the column that starts at 12.
int ChartNotePlacement::columnStart(size_t i) const {
  int start = 0;
  for (int s : columnStarts_) {
    if (s <= static_cast<int>(i)) start = s;
  }
  return start;
}

// Rows are handled in order because each depends on the ones before it: beginRow() adds up the
// tops, and decorate() avoids the cards already in placed_. Rows without notes still pass through
// beginRow(), or the tops below them would be too small.
ChartNotePlan ChartNotePlacement::place() {
  const size_t count = context_.measures->rows().size();
  plan_ = {};
  plan_.reservations.assign(count, 0);
  plan_.rowTops.assign(count, 0);
  runningTop_ = 0;
  placed_.clear();
  for (size_t i = 0; i < count; ++i) {
    beginRow(i);
    const std::optional<std::pair<int, int>> range = detail::lineRangeOf(context_.measures->rows()[i]);
    if (!range) continue;
    NoteRowPlacement placement;
    placement.row = i;
    placement.notes = notesIn(range->first, range->second);
    if (placement.notes.empty()) continue;
    decorate(i, placement);
    plan_.rows.push_back(std::move(placement));
  }
  return std::move(plan_);
}

// Tops are measured from the top of the column. Rows of 20, 30 and 25 px get the tops 0, 20 and
// 50. Earlier footprints are dropped at a new column, as they stand beside other rows.
void ChartNotePlacement::beginRow(size_t i) {
  if (columnStarts_.contains(static_cast<int>(i))) {
    runningTop_ = 0;
    placed_.clear();
  }
  plan_.rowTops[i] = runningTop_;
  runningTop_ += heightAt(i, columnWidth_);
}

void ChartNotePlacement::decorate(size_t i, NoteRowPlacement& placement) {
  const detail::RenderRow& row = context_.measures->rows()[i];
  const qreal c = columnWidth_;
  const qreal natural = context_.measures->rowWidthAt(i);
  const auto* line = std::get_if<detail::LineRow>(&row);
  if (line && line->foldedChordLines > 0) {
    // A folded run is always a pin at the column's right end.
    placement.tuck = {true, std::max(c - kNotePinSize, qreal(0)), 0};
    placement.overlay = pinOverlayFor(i, placement.notes, c, placement.tuck.left);
    return;
  }
  const std::optional<ChartFlowGeometry>& g = context_.geometry;
  const NoteTuckOptions defaults;
  // Wider gaps and cards are used in a single column whose free space beside its widest row holds
  // the wide gap, the wide minimum width and the trailing space together.
  const bool roomy =
      g && g->columnCount == 1 && g->columnWidth - g->widestRowWidth >= kWideGap + kWideFloor + defaults.trailing;
  const qreal width = roomy ? g->columnWidth : c;
  const NoteTuckOptions options = roomy ? NoteTuckOptions{kWideGap, kWideFloor, defaults.trailing} : defaults;
  // This reads placed_ as the earlier rows left it, so the footprint of this row's own card must
  // not be added until further down.
  const qreal covered = widestCoveredFor(i, width, options.gap, options.minWidthFloor);
  placement.tuck = computeNoteTuck(width, natural, covered, options);
  if (placement.tuck.collapsed) {
    placement.overlay = pinOverlayFor(i, placement.notes, width, placement.tuck.left);
    return;
  }
  const qreal left = placement.tuck.left;
  const qreal w = placement.tuck.width;
  const qreal rowTop = plan_.rowTops[i];
  // The card's top is relative to its row, while footprints are in column coordinates. A row at
  // 100 with a card pushed down by 30 and 80 tall leaves a footprint that ends at 210 and reserves
  // 110 for the row.
  placement.top = noteCardClearanceTop(placed_, left, left + w, rowTop);
  const qreal h = apparatusAt(placement.notes, w);
  placed_.push_back({rowTop + placement.top + h, left, left + w});
  // A card that starts at its row's top may reach down beside the rows that
  // follow; one pushed down by an earlier card makes its row that tall.
  if (placement.top > 0) plan_.reservations[i] = placement.top + h;
}

// Notes in a stack stand one above the other, so the heights add up. They are estimates, which
// lets the plan be made before any widget exists.
qreal ChartNotePlacement::apparatusAt(const std::vector<ResolvedNote>& notes, qreal width) const {
  qreal sum = 0;
  for (const ResolvedNote& n : notes) {
    sum += estimates_->cardHeight(context_.bodyStyle, context_.headerStyle, context_.scaler, context_.noteSize,
                                  n.note.body, n.note.visibility == NoteVisibility::Band, width);
  }
  return sum;
}

// A card must clear the rows it reaches down beside, but its height depends on its width, and its
// width on those rows. The circle is broken with a guess: measure this row and up to two more,
// derive a card width, estimate its height and see how far down it reaches. For row 4 the window
// ends at row 6; if the card reaches row 8, rows 7 and 8 are measured as well.
qreal ChartNotePlacement::widestCoveredFor(size_t i, qreal columnWidth, qreal gap, qreal floor) const {
  const ChartRowMeasures& m = *context_.measures;
  const int e = columnEnd(i);
  const int window = std::min(static_cast<int>(i) + 2, e);
  qreal d = 0;
  for (int j = static_cast<int>(i); j <= window; ++j) d = std::max(d, m.rowWidthAt(j));
  const qreal rowTop = plan_.rowTops[i];
  qreal k = 0;
  // An earlier card that ends below this row's top pushes the new card down, so that distance
  // counts towards its reach. An earlier card counts here even if it would stand beside the new
  // one, which errs towards more rows.
  for (const NoteFootprint& f : placed_) k = std::max(k, f.bottom - rowTop + kNoteCardGap);
  const std::vector<ResolvedNote> notes = [&] {
    const std::optional<std::pair<int, int>> range = detail::lineRangeOf(m.rows()[i]);
    return range ? notesIn(range->first, range->second) : std::vector<ResolvedNote>();
  }();
  const NoteTuckPlacement guess = computeNoteTuck(columnWidth, m.rowWidthAt(i), d, {gap, floor});
  const qreal guessWidth = guess.collapsed ? floor : guess.width;
  const auto heightOf = [&](int j) { return heightAt(static_cast<size_t>(j), columnWidth); };
  int last = extendCoveredRowWindow(e + 1, heightOf, static_cast<int>(i), apparatusAt(notes, guessWidth) + k);
  // Beyond the window the narrowest, and so tallest, card decides.
  if (last > window) last = extendCoveredRowWindow(e + 1, heightOf, static_cast<int>(i), apparatusAt(notes, floor) + k);
  if (last <= window) return d;
  for (int j = window + 1; j <= last; ++j) d = std::max(d, m.rowWidthAt(j));
  return d;
}

NotePinOverlayPlacement ChartNotePlacement::pinOverlayFor(size_t i, const std::vector<ResolvedNote>& notes,
                                                          qreal columnWidth, qreal pinLeft) const {
  const ChartRowMeasures& m = *context_.measures;
  // Without a flow geometry just the pin's own row is measured, and the row and note heights are
  // passed as 0.
  if (!context_.geometry) return computeNotePinOverlay(columnWidth, pinLeft, m.rowWidthAt(i), 0, 0, false);
  const qreal r = heightAt(i, columnWidth);
  const qreal b = std::clamp(columnWidth - 8, qreal(0), kNoteCardMaxWidth);
  const qreal q = apparatusAt(notes, b);
  const qreal s = apparatusAt(notes, kNoteCardMinWidth);
  // Offsets here are relative to the top of the pin's row. A single note is centred on the pin,
  // and a group hangs down from the pin's middle. With a pin of 24 and a card of 124, a single
  // note spans -50 to 74 and a group 12 to 136.
  const qreal top = notes.size() == 1 ? (kNotePinSize - s) / 2 : kNotePinSize / 2;
  const qreal bottom = top + s;
  qreal covered = m.rowWidthAt(i);
  const int first = columnStart(i);
  qreal consideredTop = 0;
  // Walks up while the card reaches higher than the rows seen so far. With a card top of -50 and
  // rows of 20 px, three rows are measured, since the third takes consideredTop from -40 to -60.
  for (int j = static_cast<int>(i) - 1; j >= first && top < consideredTop; --j) {
    consideredTop -= heightAt(static_cast<size_t>(j), columnWidth);
    covered = std::max(covered, m.rowWidthAt(j));
  }
  const int e = columnEnd(i);
  qreal running = r;
  for (int j = static_cast<int>(i) + 1; j <= e && running < bottom; ++j) {
    const qreal next = running + heightAt(static_cast<size_t>(j), columnWidth);
    // A row that ends above the card's top is passed over, which can happen when a group starts at
    // the pin's middle and the rows are low.
    if (next > top) covered = std::max(covered, m.rowWidthAt(j));
    running = next;
  }
  return computeNotePinOverlay(columnWidth, pinLeft, covered, r, q);
}

// ---------------------------------------------------------------- ChartNoteApparatus

ChartNoteApparatus::ChartNoteApparatus(ChartCanvas* canvas) : canvas_(canvas) {}

ChartNoteApparatus::~ChartNoteApparatus() { clear(); }

void ChartNoteApparatus::clear() {
  // Entries hold guarded pointers, so a widget that the canvas has already destroyed reads as
  // null, and deleting null does nothing.
  for (auto& [id, entry] : entries_) delete entry.widget.data();
  entries_.clear();
}

// A row's widget is found again by the id of its first note, so an update keeps it as long as it
// stays the same kind, stack or pin. Each reused or replaced entry is taken out of entries_, which
// leaves there just the widgets whose rows are gone; clear() deletes those at the end. A planned
// row must have at least one note, which ChartNotePlacement::place() ensures.
void ChartNoteApparatus::apply(const ChartNotePlan& plan, const Hooks& hooks) {
  std::map<QString, Entry> next;
  for (const NoteRowPlacement& row : plan.rows) {
    const QString key = row.notes.front().note.id;
    auto old = entries_.find(key);
    QWidget* kept = old != entries_.end() ? old->second.widget.data() : nullptr;
    if (old != entries_.end()) entries_.erase(old);
    Entry entry{nullptr, row.row, QPointF(row.tuck.left, row.top)};
    if (!row.tuck.collapsed) {
      NoteCardStackParams p;
      p.lineNotes = row.notes;
      p.onEditNote = hooks.onOpenNote;
      p.authorLabelOf = hooks.authorLabelOf;
      p.fontSize = hooks.noteSize;
      p.cardMaxWidth = row.tuck.width;
      p.gapAfterLast = true;
      p.timers = hooks.timers;
      if (auto* stack = qobject_cast<NoteCardStack*>(kept)) {
        stack->setParams(std::move(p));
        entry.widget = stack;
      } else {
        delete kept;
        entry.widget = new NoteCardStack(std::move(p), canvas_);
      }
    } else {
      AnchoredNotePinParams p;
      p.note = row.notes.front();
      p.openNoteId = hooks.openNoteId;
      p.placement = row.overlay;
      p.fontSize = hooks.noteSize;
      p.authorLabelOf = hooks.authorLabelOf;
      p.timers = hooks.timers;
      // The pin may ask for its bounds long after this call, so the function holds a guarded
      // pointer and checks the index again. It answers with nothing once the canvas is gone or has
      // fewer rows.
      QPointer<ChartCanvas> canvas = canvas_;
      const size_t index = row.row;
      p.anchorBounds = [canvas, index]() -> std::optional<QRectF> {
        if (!canvas || index >= canvas->rowCount()) return std::nullopt;
        const QRectF r = canvas->rowRect(index);
        return QRectF(canvas->mapToGlobal(r.topLeft()), r.size());
      };
      if (row.notes.size() == 1) {
        const ResolvedNote& note = row.notes.front();
        // An own note can be edited and shows no author; another's note shows its author and gets
        // no edit action. The note is copied into the function, as the plan may not live that
        // long.
        if (note.isOwn && hooks.onOpenNote) p.onEdit = [open = hooks.onOpenNote, note] { open(note); };
        if (!note.isOwn && hooks.authorLabelOf) p.authorLabel = hooks.authorLabelOf(note);
      } else {
        p.lineNotes = bandNotesFirst(row.notes);
        p.onEditNote = hooks.onOpenNote;
      }
      if (auto* pin = qobject_cast<AnchoredNotePin*>(kept)) {
        pin->setParams(std::move(p));
        entry.widget = pin;
      } else {
        delete kept;
        entry.widget = new AnchoredNotePin(std::move(p), canvas_);
      }
    }
    next.emplace(key, std::move(entry));
  }
  clear();
  entries_ = std::move(next);
}

// Needs the current row rectangles, so it must run after the canvas has laid out its rows. The
// result is the lowest edge of the placed widgets in canvas coordinates, or 0 when none was
// placed.
int ChartNoteApparatus::place() {
  int bottom = 0;
  if (!canvas_) return bottom;
  for (auto& [id, entry] : entries_) {
    if (!entry.widget || entry.row >= canvas_->rowCount()) continue;
    const QPointF at = canvas_->rowRect(entry.row).topLeft() + entry.offset;
    entry.widget->move(at.toPoint());
    entry.widget->show();
    entry.widget->raise();
    bottom = std::max(bottom, entry.widget->y() + entry.widget->height());
  }
  return bottom;
}

// Finds a widget by the first note of its row. The id of a later note in a group gives null, even
// though that note is shown.
QWidget* ChartNoteApparatus::widgetFor(const QString& noteId) const {
  auto it = entries_.find(noteId);
  return it == entries_.end() ? nullptr : it->second.widget.data();
}

AnchoredNotePin* ChartNoteApparatus::pinFor(const QString& noteId) const {
  return qobject_cast<AnchoredNotePin*>(widgetFor(noteId));
}

NoteCardStack* ChartNoteApparatus::stackFor(const QString& noteId) const {
  return qobject_cast<NoteCardStack*>(widgetFor(noteId));
}

// ---------------------------------------------------------------- NotesGroupBlock

NotesGroupBlock::NotesGroupBlock(QString title, std::vector<ResolvedNote> notes,
                                 std::function<void(const ResolvedNote&)> onOpenNote, ChartAuthorLabelOf authorLabelOf,
                                 qreal fontSize, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), fontSize_(fontSize) {
  for (const ResolvedNote& note : notes) {
    auto* card = new NoteCardBody(noteCardParamsFor(note, onOpenNote, authorLabelOf, fontSize), this);
    card->setObjectName(note.note.id);
    cards_.push_back(card);
  }
}

TextStyle NotesGroupBlock::titleStyle() const {
  const AppTheme& theme = themeForPainting(const_cast<NotesGroupBlock*>(this));
  const QColor color = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
  // The title follows the note size within bounds: 14 gives 12.6, 10 gives 9 and is raised to 11,
  // and 24 gives 21.6 and is cut to 18.
  TextStyle style = theme.text.bodyMedium.withSize(std::clamp(kTitleScale * fontSize_, kTitleMin, kTitleMax));
  style.weight = kTitleWeight;
  return style.withColor(color);
}

// Places the cards from left to right with their present widths and wraps when the next one does
// not fit. In a width of 400 with a gap of 8, cards of 180 stand at 0 and 188; the third would end
// at 556 and starts a new line.
int NotesGroupBlock::layoutFor(int width) {
  const TextStyle style = titleStyle();
  const QFontMetricsF metrics(textScaleOf(this).scaled(style.font()));
  titleRect_ = QRectF(0, kOuterGap, width, metrics.height());
  qreal x = 0;
  qreal y = titleRect_.bottom() + kTitleGap;
  qreal rowHeight = 0;
  for (NoteCardBody* card : cards_) {
    // The first card of a line is not wrapped, so a card wider than the block overflows instead of
    // leaving an empty line above it.
    if (x > 0 && x + card->width() > width) {
      x = 0;
      y += rowHeight + kRowGap;
      rowHeight = 0;
    }
    card->move(static_cast<int>(x), static_cast<int>(std::lround(y)));
    card->show();
    x += card->width() + kSideGap;
    rowHeight = std::max(rowHeight, qreal(card->height()));
  }
  const int height = static_cast<int>(std::ceil(y + rowHeight + kOuterGap));
  resize(width, height);
  return height;
}

void NotesGroupBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextStyle style = titleStyle();
  painter.setFont(textScaleOf(this).scaled(style.font()));
  painter.setPen(style.color);
  // Plain text: QPainter never reads markup.
  painter.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

// ---------------------------------------------------------------- NoteReveal

NoteReveal::NoteReveal(QWidget* view, OpenNoteNotifier* openNoteId, OneShotTimers& timers)
    : view_(view), openNoteId_(openNoteId), timers_(timers) {}

NoteReveal::~NoteReveal() {
  // disarm() leaves closeFrame_ alone, because requestChanged() uses it for a close that outlasts
  // the disarming. It must be dropped here separately, as its callback uses this object.
  disarm();
  closeFrame_.reset();
}

bool NoteReveal::viewShown() const { return view_ && view_->isVisible(); }

void NoteReveal::afterFrame(std::function<void()> fn) {
  // A delay of 0 runs the function from the event loop, after the current call has returned.
  // Storing the timer replaces one still waiting, so at most one reveal is pending.
  frame_ = timers_.start(std::chrono::milliseconds(0), std::move(fn));
}

void NoteReveal::disarm() {
  timer_.reset();
  frame_.reset();
  if (listener_) QObject::disconnect(listener_);
  listener_ = {};
  state_ = State::idle;
}

void NoteReveal::requestChanged(const std::optional<NoteRevealRequest>& previous,
                                const std::optional<NoteRevealRequest>& next) {
  if (previous == next) return;
  if (!next) {
    // Forgetting the handled request lets the same one be made again later. A note that is already
    // open stays open.
    handled_.reset();
    return;
  }
  disarm();
  // Closes the note just when it is the one this object opened. The id is copied and compared
  // again in the callback, so a different note opened in the meantime stays open.
  if (!openNoteId_ || !revealedNoteId_ || openNoteId_->value() != revealedNoteId_) return;
  const QString revealed = *revealedNoteId_;
  closeFrame_ = timers_.start(std::chrono::milliseconds(0), [this, revealed] {
    spent_ = std::move(closeFrame_);
    if (viewShown() && openNoteId_ && openNoteId_->value() == revealed) openNoteId_->setValue(std::nullopt);
  });
}

void NoteReveal::maybeReveal(const std::optional<NoteRevealRequest>& request, const std::vector<ResolvedNote>& rowNotes,
                             bool stacked) {
  if (!request || request == handled_) return;
  const bool here = std::any_of(rowNotes.begin(), rowNotes.end(),
                                [&](const ResolvedNote& n) { return n.note.id == request->noteId; });
  if (!here) return;
  // Rows that do not hold the note leave the request unhandled for the row that does. From here
  // on, repeated calls with the same request return early, so a layout update does not open the
  // note again.
  handled_ = request;
  if (stacked || rowNotes.empty()) return;  // open cards are already visible
  // A pin goes by the first note of its row, so a request for the second note of a group opens the
  // whole group.
  const QString pinId = rowNotes.front().note.id;
  state_ = State::waitingForFrame;
  afterFrame([this, pinId] {
    // A timer is not destroyed from inside its own callback.
    spent_ = std::move(frame_);
    if (!viewShown() || !openNoteId_) {
      state_ = State::idle;
      return;
    }
    // Runs after frame_ has moved to spent_, as resetting it here would destroy the running timer.
    // It also removes the listener of an earlier reveal before the value changes below.
    disarm();
    revealedNoteId_ = pinId;
    openNoteId_->setValue(pinId);
    state_ = State::shown;
    // Clearing the value calls the listener, which disarms; timer_ must be empty by then for the
    // same reason as frame_ above. The last disarm() covers the case in which the value was left
    // alone.
    timer_ = timers_.start(kRevealDuration, [this] {
      spent_ = std::move(timer_);
      if (viewShown() && openNoteId_ && openNoteId_->value() == revealedNoteId_) openNoteId_->setValue(std::nullopt);
      disarm();
    });
    // Connected after setValue(), so the reveal's own change does not reach it. If the user closes
    // the note or opens another, the timer is dropped; a later reopening of the same note is then
    // not cut short.
    listener_ = QObject::connect(openNoteId_, &OpenNoteNotifier::changed, this, [this] {
      if (openNoteId_ && openNoteId_->value() != revealedNoteId_) disarm();
    });
  });
}

}  // namespace qv
