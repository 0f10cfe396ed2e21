// The chart view's line and section interactions: the menu a right-click
// on a chart line or a section heading opens, comments and sections as
// edits of the song's ChordPro text, and the line pick that moves a note.
// Every flow is one guarded action: the stored text the offsets come from
// cannot change until the last dialog has closed and the edit is saved.

#include "chordpro/comment_edit.h"
#include "chordpro/note_anchor.h"
#include "chordpro/section_edit.h"
#include "core/background_task.h"
#include "core/log.h"
#include "keyboard/action.h"
#include "records/field_utils.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "screens/chart_view/annotate_dialog.h"
#include "screens/chart_view/chart_anchored_menu.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_state.h"

#include <qcoro/qcorofuture.h>
#include <QPromise>

namespace qv::detail {
namespace {

const QString kCommentSubtitle = QStringLiteral("Part of the chart. Everyone sees it.");
const QString kSectionSubtitle = QStringLiteral("Name this part: verse, chorus, bridge.");
const QString kNoteSubtitle = QStringLiteral("Pinned to this line. Private unless you share it.");

// The loose lines right after section `index`: the line count of the next
// section when it has kind none, else 0.
int followingNoneRunLength(const ChordProParseResult& parse, int index) {
  const auto next = static_cast<size_t>(index) + 1;
  const std::vector<SectionPtr>& sections = parse.song->sections();
  // The kind comes from one list and the line count from the other, so the index has to fit both.
  // After the last section `next` equals the size, and the answer is 0.
  if (next >= sections.size() || next >= parse.sectionSpans.size()) return 0;
  if (sections[next]->kind() != SectionKind::none) return 0;
  return parse.sectionSpans[next].lineCount;
}

// The preview of `count` lines from `first`: the line in quotation marks,
// or "From" the first and "Through" the last.
QString sectionPreview(const QString& text, const std::vector<ChordProLineSpan>& lineSpans, int first, int count) {
  const auto textOf = [&](int index) {
    // An index outside the spans gives an empty text, so a count that runs past the chart still
    // yields a preview instead of a read out of bounds.
    if (index < 0 || static_cast<size_t>(index) >= lineSpans.size()) return QString();
    const ChordProLineSpan& span = lineSpans[static_cast<size_t>(index)];
    const QString normalised = normalizeSingleLineText(text.mid(span.offset, span.length));
    const QString stripped = stripChordBrackets(normalised);
    // When nothing is left after the chord brackets go, as on a line of chords alone, the line is
    // shown with its brackets so that the preview is not blank.
    return stripped.isEmpty() ? normalised : stripped;
  };
  if (count <= 1) return QStringLiteral("\"%1\"").arg(textOf(first));
  return QStringLiteral("From \"%1\"\nThrough \"%2\"").arg(textOf(first), textOf(first + count - 1));
}

// Must pass before parse.lineSpans is read at an index, since the vector's [] does not check. The
// index comes from a click on the drawn chart, while the parse is of the stored text.
bool lineIndexFits(const ChordProParseResult& parse, int index) {
  return index >= 0 && static_cast<size_t>(index) < parse.lineSpans.size();
}

// Tests both lists, because callers read the span and the section at the same index after this one
// check.
bool sectionIndexFits(const ChordProParseResult& parse, int index) {
  return index >= 0 && static_cast<size_t>(index) < parse.sectionSpans.size() &&
         static_cast<size_t>(index) < parse.song->sections().size();
}

// Completes on a later turn of the event loop: the pick's right-click
// comes from a chart row, which the redraw that follows it replaces.
QFuture<void> nextLoopTurn(QObject* context) {
  // A QPromise can be moved but not copied, and it has to live on after this function returns. The
  // shared pointer held by the lambda gives both.
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  QFuture<void> future = turn->future();
  // A queued call waits for the event loop even on the same thread; a direct one would finish the
  // future before it is returned, and the wait would be none. If `context` is deleted first the
  // call is dropped, so a caller must check that its object still exists when it resumes.
  QMetaObject::invokeMethod(
      context, [turn] { turn->finish(); }, Qt::QueuedConnection);
  return future;
}

// Turns a line count into a range that includes both ends: first 5 and count 3 give 5 to 7. No
// count, zero or less gives no range, which clears the highlight in the callers.
std::optional<ChartLineRange> extentLines(int first, std::optional<int> count) {
  if (!count || *count <= 0) return std::nullopt;
  return ChartLineRange{first, first + *count - 1};
}

}  // namespace

// ---------------------------------------------------------------- menus

QCoro::Task<> ChartViewScreenState::onLineInteract(LinePtr line, int lineIndex, QPointF globalPosition) {
  // The flows that change the chart open the guard themselves as well, so they hold it however
  // they are started. The menu callbacks pass on a line or section index rather than an offset,
  // and each flow looks up the offset in its own parse.
  QCoro::Task<> guarded = guardLocalEdit([this, line, lineIndex, globalPosition]() -> QCoro::Task<> {
    const ChordProParseResult parse = parseChordProWithOffsets(song_.chordproBody);
    if (!line || !lineIndexFits(parse, lineIndex)) {
      debugLog(QStringLiteral("chart view: line %1 is not in the stored chart").arg(lineIndex));
      co_return;
    }
    std::vector<AnchoredMenuItem> items;
    if (canEdit_) {
      // A comment line can only have its comment edited. Every other line is offered a new comment
      // and one section item, either create or edit.
      if (line->kind() == LineKind::comment) {
        auto comment = std::static_pointer_cast<const CommentLine>(line);
        items.push_back({AnchoredMenuIcon::comment, QStringLiteral("Edit comment"), kCommentSubtitle,
                         [this, comment, lineIndex] { return editComment(comment, lineIndex); }});
      } else {
        items.push_back({AnchoredMenuIcon::addComment, QStringLiteral("Add comment"), kCommentSubtitle,
                         [this, lineIndex] { return authorComment(lineIndex); }});
        const int sectionIndex = sectionIndexForLine(parse.sectionSpans, lineIndex);
        // Loose means that no section holds the line or that its section has kind none. The fit
        // test must stay on the left: it ends the expression before the lookup reads at a bad
        // index.
        const bool loose = !sectionIndexFits(parse, sectionIndex) ||
                           parse.song->sections()[static_cast<size_t>(sectionIndex)]->kind() == SectionKind::none;
        if (loose) {
          items.push_back({AnchoredMenuIcon::agenda, QStringLiteral("Create section"), kSectionSubtitle,
                           [this, lineIndex] { return createSection(lineIndex); }});
        } else {
          items.push_back({AnchoredMenuIcon::agenda, QStringLiteral("Edit section"), kSectionSubtitle,
                           [this, sectionIndex] { return editSection(sectionIndex); }});
        }
      }
    }
    // The note items stand outside the canEdit_ test, so a user who cannot change the chart still
    // gets one. On a tab line the lookup is given the clicked line through the last line of its
    // tab block, so a note pinned further down the block can be found from above.
    const std::optional<ResolvedNote> own = line->kind() == LineKind::tab
                                                ? ownNoteAtLine(lineIndex, tabBlockLastLineIndex(lineIndex))
                                                : ownNoteAtLine(lineIndex);
    if (own) {
      // The callback keeps its own copy of the note, since `own` is a local of this coroutine.
      items.push_back({AnchoredMenuIcon::pushPin, QStringLiteral("Edit note"), kNoteSubtitle,
                       [this, note = *own] { return editNote(note); }});
    } else {
      items.push_back({AnchoredMenuIcon::pushPin, QStringLiteral("Add note"), kNoteSubtitle,
                       [this, lineIndex] { return addNoteForLine(lineIndex); }});
    }
    QCoro::Task<> running = runAnchoredMenu(&screen_, globalPosition, std::move(items));
    co_await std::move(running);
  });
  co_await std::move(guarded);
}

QCoro::Task<> ChartViewScreenState::onSectionInteract(int sectionIndex, QPointF globalPosition) {
  QCoro::Task<> guarded = guardLocalEdit([this, sectionIndex, globalPosition]() -> QCoro::Task<> {
    const ChordProParseResult parse = parseChordProWithOffsets(song_.chordproBody);
    // Same check as for a line: a heading drawn from other text than the stored one must not lead
    // to an edit of the wrong section.
    if (!sectionIndexFits(parse, sectionIndex)) {
      debugLog(QStringLiteral("chart view: section %1 is not in the stored chart").arg(sectionIndex));
      co_return;
    }
    const ChordProSectionSpan span = parse.sectionSpans[static_cast<size_t>(sectionIndex)];
    std::vector<AnchoredMenuItem> items;
    if (canEdit_) {
      items.push_back({AnchoredMenuIcon::agenda, QStringLiteral("Edit section"), kSectionSubtitle,
                       [this, sectionIndex] { return editSection(sectionIndex); }});
    }
    // A section's note is the note on its first line. A section without lines has no such line, so
    // the lookup is skipped, and the branch below offers a note on the whole song instead.
    const std::optional<ResolvedNote> own =
        span.lineCount > 0 ? ownNoteAtLine(span.firstLine) : std::optional<ResolvedNote>();
    if (own) {
      items.push_back({AnchoredMenuIcon::pushPin, QStringLiteral("Edit note"), kNoteSubtitle,
                       [this, note = *own] { return editNote(note); }});
    } else if (span.lineCount == 0) {
      items.push_back(
          {AnchoredMenuIcon::pushPin, QStringLiteral("Add note"), kNoteSubtitle, [this] { return addSongNote(); }});
    } else {
      items.push_back({AnchoredMenuIcon::pushPin, QStringLiteral("Add note"), kNoteSubtitle,
                       [this, first = span.firstLine] { return addNoteForLine(first); }});
    }
    QCoro::Task<> running = runAnchoredMenu(&screen_, globalPosition, std::move(items));
    co_await std::move(running);
  });
  co_await std::move(guarded);
}

// Walks the sections while `start` keeps the chart index of each one's first line. With sections
// of 4 and 6 lines, index 5 lies in the second at position 1; if 5, 6 and 7 are tab lines and 8 is
// blank, the result is 7. A line that is no tab, or an index past the end, comes back unchanged.
// The index must not be negative, which onLineInteract has checked.
int ChartViewScreenState::tabBlockLastLineIndex(int lineIndex) const {
  int start = 0;
  for (const SectionPtr& section : originalParsed_->sections()) {
    const int count = static_cast<int>(section->lines().size());
    if (lineIndex < start + count) {
      int last = lineIndex;
      for (int i = lineIndex; i < start + count; ++i) {
        const LinePtr& line = section->lines()[static_cast<size_t>(i - start)];
        if (line->kind() != LineKind::tab) break;
        // A blank tab line ends the block just as a line of another kind does, so two tabs with an
        // empty line between them are two blocks.
        if (std::static_pointer_cast<const TabLine>(line)->text().trimmed().isEmpty()) break;
        last = i;
      }
      return last;
    }
    start += count;
  }
  return lineIndex;
}

// ------------------------------------------------------------- comments

QCoro::Task<> ChartViewScreenState::authorComment(std::optional<int> beforeLineIndex) {
  QCoro::Task<> guarded = guardLocalEdit([this, beforeLineIndex]() -> QCoro::Task<> {
    if (!canEdit_) co_return;
    // Made before the first await, because after it `this` may be gone and could not be asked.
    const StillThere alive(this);
    QCoro::Task<std::optional<AnnotateResult>> asking = showAnnotateDialog(&screen_, QString());
    const std::optional<AnnotateResult> result = co_await std::move(asking);
    // `alive` has to be tested first: isMounted() is a call on this object, which is not allowed
    // once it has been deleted. No result means there is nothing to save.
    if (!alive || !isMounted() || !result) co_return;
    // Read and parsed after the dialog has closed, so the offset and the text that insertComment
    // gets belong to the same string.
    const QString text = song_.chordproBody;
    const ChordProParseResult parse = parseChordProWithOffsets(text);
    // Without a line index the comment goes to the very start of the text; with one it goes in
    // front of that line.
    qsizetype offset = 0;
    if (beforeLineIndex) {
      if (!lineIndexFits(parse, *beforeLineIndex)) {
        debugLog(QStringLiteral("chart view: line %1 is not in the stored chart").arg(*beforeLineIndex));
        co_return;
      }
      offset = parse.lineSpans[static_cast<size_t>(*beforeLineIndex)].offset;
    }
    QCoro::Task<> saving =
        persistSource(insertComment(text, offset, CommentLine(result->commentText, result->commentStyle)));
    co_await std::move(saving);
  });
  co_await std::move(guarded);
}

// `line` only fills the dialog and must not be null; onLineInteract has checked it. The place to
// edit is found again by `lineIndex` in a new parse, since a CommentLine is not asked for its
// offset here.
QCoro::Task<> ChartViewScreenState::editComment(std::shared_ptr<const CommentLine> line, int lineIndex) {
  QCoro::Task<> guarded = guardLocalEdit([this, line, lineIndex]() -> QCoro::Task<> {
    if (!canEdit_) co_return;
    const StillThere alive(this);
    AnnotateOptions options;
    options.allowDeleteComment = true;
    options.initialCommentStyle = line->style();
    QCoro::Task<std::optional<AnnotateResult>> asking = showAnnotateDialog(&screen_, line->text(), options);
    const std::optional<AnnotateResult> result = co_await std::move(asking);
    if (!alive || !isMounted() || !result) co_return;
    const QString text = song_.chordproBody;
    const ChordProParseResult parse = parseChordProWithOffsets(text);
    if (!lineIndexFits(parse, lineIndex)) {
      debugLog(QStringLiteral("chart view: line %1 is not in the stored chart").arg(lineIndex));
      co_return;
    }
    const ChordProLineSpan& span = parse.lineSpans[static_cast<size_t>(lineIndex)];
    // Both edits need the span of the old line, so it must come from a parse of this same `text`.
    const QString edited = result->isDelete
                               ? deleteCommentLine(text, span)
                               : replaceCommentLine(text, span, CommentLine(result->commentText, result->commentStyle));
    QCoro::Task<> saving = persistSource(edited);
    co_await std::move(saving);
  });
  co_await std::move(guarded);
}

// ------------------------------------------------------------- sections

QCoro::Task<> ChartViewScreenState::editSection(int sectionIndex) {
  QCoro::Task<> guarded = guardLocalEdit([this, sectionIndex]() -> QCoro::Task<> {
    if (!canEdit_) co_return;
    const StillThere alive(this);
    const QString text = song_.chordproBody;
    const ChordProParseResult parse = parseChordProWithOffsets(text);
    if (!sectionIndexFits(parse, sectionIndex)) {
      debugLog(QStringLiteral("chart view: section %1 is not in the stored chart").arg(sectionIndex));
      co_return;
    }
    // Passed the fit test, so this index is valid for the sections as well as for their spans.
    const auto at = static_cast<size_t>(sectionIndex);
    const ChordProSectionSpan span = parse.sectionSpans[at];
    const SectionPtr section = parse.song->sections()[at];
    const int first = span.firstLine;
    SectionEditorConfig config;
    config.kind = section->kind();
    config.label = section->label();
    config.customName = section->customName();
    config.lineCount = span.lineCount;
    // A section with lines cannot shrink below one line, while an empty one may stay empty. It can
    // grow over the loose lines right behind it: 4 lines followed by 3 loose ones allow 1 to 7.
    config.minLineCount = span.lineCount > 0 ? 1 : 0;
    config.maxLineCount = span.lineCount + followingNoneRunLength(parse, sectionIndex);
    config.removable = true;
    // The callback owns copies of the text and spans, so it does not depend on this frame. Count 0
    // is caught here because sectionPreview treats every count up to 1 as a single line, and would
    // quote a line that is outside the section.
    config.previewText = [text, spans = parse.lineSpans, first](int count) {
      return count == 0 ? QStringLiteral("(empty section)") : sectionPreview(text, spans, first, count);
    };
    AnnotateOptions options;
    options.section = config;
    // The dialog calls this while the user changes the extent. The QPointer turns null when the
    // view is deleted, so a late call does nothing.
    options.onSectionExtentPreview = [self = QPointer<ChartViewScreenState>(this), first](std::optional<int> count) {
      if (self && self->isMounted()) self->setHighlightedLines(extentLines(first, count));
    };
    QCoro::Task<std::optional<AnnotateResult>> asking = showAnnotateDialog(&screen_, QString(), options);
    const std::optional<AnnotateResult> result = co_await std::move(asking);
    // Comes before the test for a result, so that the highlight also goes when the dialog is
    // cancelled.
    if (alive && isMounted()) setHighlightedLines(std::nullopt);
    if (!alive || !isMounted() || !result) co_return;
    QString edited = text;
    if (result->isDelete) {
      edited = removeSection(text, span);
    } else {
      const ChordProSectionSpan fresh = parseChordProWithOffsets(text).sectionSpans[at];
      // An empty label counts as none. A section with an empty label and a result without one are
      // then equal, and the label is not rewritten.
      const std::optional<QString> oldLabel =
          section->label() && !section->label()->isEmpty() ? section->label() : std::nullopt;
      // A new kind takes the new label along, so one retag covers both changes. The other branch
      // is for a label that changed while the kind stayed. If neither differs, `edited` is still
      // the stored text.
      if (result->sectionKind != section->kind()) {
        edited = retagSection(text, fresh, result->sectionKind, result->sectionLabel, section->customName());
      } else if (result->sectionLabel != oldLabel) {
        edited = setSectionLabel(text, fresh, section->kind(), result->sectionLabel, section->customName());
      }
      if (result->sectionLineCount != span.lineCount) {
        // Retagging or relabelling can move the offsets, so the resize works on spans parsed from
        // the edited text. That is why it comes last. If the section no longer has its index, the
        // resize is left out and the first edit is still saved.
        const ChordProParseResult again = parseChordProWithOffsets(edited);
        if (sectionIndexFits(again, sectionIndex)) {
          edited = resizeSection(edited, *again.song->sections()[at], again.sectionSpans[at], again.lineSpans,
                                 result->sectionLineCount);
        }
      }
    }
    QCoro::Task<> saving = persistSource(edited);
    co_await std::move(saving);
  });
  co_await std::move(guarded);
}

QCoro::Task<> ChartViewScreenState::createSection(int lineIndex) {
  QCoro::Task<> guarded = guardLocalEdit([this, lineIndex]() -> QCoro::Task<> {
    if (!canEdit_) co_return;
    const StillThere alive(this);
    const QString text = song_.chordproBody;
    const ChordProParseResult parse = parseChordProWithOffsets(text);
    const int sectionIndex = sectionIndexForLine(parse.sectionSpans, lineIndex);
    if (!lineIndexFits(parse, lineIndex) || !sectionIndexFits(parse, sectionIndex)) {
      debugLog(QStringLiteral("chart view: line %1 is not in the stored chart").arg(lineIndex));
      co_return;
    }
    const ChordProSectionSpan span = parse.sectionSpans[static_cast<size_t>(sectionIndex)];
    SectionEditorConfig config;
    config.maxLineCount = std::max(1, span.firstLine + span.lineCount - lineIndex);
    config.previewText = [text, spans = parse.lineSpans, lineIndex](int count) {
      return sectionPreview(text, spans, lineIndex, count);
    };
    AnnotateOptions options;
    options.section = config;
    options.onSectionExtentPreview = [self = QPointer<ChartViewScreenState>(this),
                                      lineIndex](std::optional<int> count) {
      if (self && self->isMounted()) self->setHighlightedLines(extentLines(lineIndex, count));
    };
    QCoro::Task<std::optional<AnnotateResult>> asking = showAnnotateDialog(&screen_, QString(), options);
    const std::optional<AnnotateResult> result = co_await std::move(asking);
    if (alive && isMounted()) setHighlightedLines(std::nullopt);
    if (!alive || !isMounted() || !result) co_return;
    // Text and spans both date from before the dialog and belong together; the guard keeps the
    // stored text from changing in the meantime.
    QCoro::Task<> saving = persistSource(wrapLinesInSection(text, parse.lineSpans, lineIndex, result->sectionLineCount,
                                                            result->sectionKind, result->sectionLabel));
    co_await std::move(saving);
  });
  co_await std::move(guarded);
}

// The one way the flows above save. The change is made on a copy, so song_ keeps its old text
// until the store has answered, and a failed save leaves the view as it was.
QCoro::Task<> ChartViewScreenState::persistSource(QString chordpro) {
  const StillThere alive(this);
  Song changedSong = song_;
  changedSong.chordproBody = std::move(chordpro);
  changedSong.updatedBy = notesUserId();
  QCoro::Task<std::optional<Song>> updating = tryUpdateSong(std::move(changedSong));
  const std::optional<Song> stored = co_await std::move(updating);
  // The view may have moved to another song while the save ran. The id test keeps the saved row
  // from replacing that one.
  if (alive && isMounted() && stored && stored->id == song_.id) applySongUpdate(*stored);
}

// ------------------------------------------------------------- the pick

void ChartViewScreenState::bindReanchorCancel() {
  // reanchorNote_ is what marks a running pick: startReanchorPick sets it, and a pick or a cancel
  // clears it. The second callback reports just that.
  auto cancel =
      std::make_shared<CallbackAction>([this] { cancelReanchorPick(); }, [this] { return reanchorNote_.has_value(); });
  ActionScope::on(&screen_.layout()).setAction(CancelIntent, std::move(cancel));
}

void ChartViewScreenState::startReanchorPick(const ResolvedNote& note) {
  reanchorNote_ = note;
  // Cleared first, so that a note without a line anchor does not inherit an older highlight.
  highlightedLines_.reset();
  if (note.note.lineAnchor) {
    const int line = static_cast<int>(*note.note.lineAnchor);
    highlightedLines_ = ChartLineRange{line, line};
  }
  Q_EMIT changed();
}

QCoro::Task<> ChartViewScreenState::pickReanchorLine(int lineIndex) {
  if (!reanchorNote_) co_return;
  const QStringList fingerprints = songLineFingerprints(*parsed_);
  // Tested while the note is still held, so a click outside the chart's lines leaves the pick
  // running.
  if (lineIndex < 0 || lineIndex >= fingerprints.size()) co_return;
  const StillThere alive(this);
  co_await nextLoopTurn(this);
  // The pick may have been cancelled during that turn, so the note is tested again.
  if (!alive || !reanchorNote_) co_return;
  const NoteAnchor anchor = anchorForLine(fingerprints, lineIndex);
  // Copied before the reset destroys the stored one. The pick ends before the save begins, so
  // another click during the save finds no note and returns at the top.
  const Note note = reanchorNote_->note;
  reanchorNote_.reset();
  highlightedLines_.reset();
  Q_EMIT changed();
  QCoro::Task<> releasing = rowWatcher_->releaseHeldSongRow();
  co_await std::move(releasing);
  if (!alive) co_return;
  NoteChanges changes;
  // Line, text and occurrence describe one place and are written together, the last two derived
  // from the same fingerprints the index was checked against. Changing the line alone would leave
  // the others on the old place.
  changes.lineAnchor = Clearable<qint64>(std::optional<qint64>(lineIndex));
  changes.anchorText = Clearable<QString>(std::optional<QString>(anchor.text));
  changes.anchorOccurrence = anchor.occurrence;
  changes.updatedBy = notesUserId();
  // This copy of the shared pointer keeps the repositories alive until the update has finished,
  // even if the view goes away during the wait.
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QCoro::Task<Note> updating = repositories->notes().update(note.copyWith(changes));
  co_await std::move(updating);
  if (!alive) co_return;
  QCoro::Task<> loading = loadNotes();
  co_await std::move(loading);
}

// Cancelling leads back to the editor of the same note. The copy is needed because the reset
// destroys the stored one, and the editor runs detached because a plain function cannot await it.
void ChartViewScreenState::cancelReanchorPick() {
  if (!reanchorNote_) return;
  const ResolvedNote note = *reanchorNote_;
  reanchorNote_.reset();
  highlightedLines_.reset();
  Q_EMIT changed();
  runDetached(this, QStringLiteral("chart view note editor"), editNote(note));
}

}  // namespace qv::detail
