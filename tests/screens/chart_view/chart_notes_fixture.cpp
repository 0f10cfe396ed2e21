/*
 * Drives the chart view's notes the way a user would and reads back what the screen shows. Setup
 * goes through the note repository, while clicks are aimed at points computed from the chart's own
 * row layout and sent to the window, so the normal event routing decides who gets them. Menus and
 * dialogs are found afresh among the window's children on each call, so no helper keeps a pointer
 * to something that may have closed. Actions drain events before they return, and the await
 * helpers pump until a condition holds. A test therefore opens a song, waits for its notes,
 * right-clicks a row, and then asks for the menu or dialog.
 */
#include "screens/chart_view/chart_notes_fixture.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/note_anchor.h"
#include "records/local_identity.h"
#include "repositories/note_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/qv_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace qv::test {

void ChartNotesFixture::SetUp() {
  ChartViewFixture::SetUp();
  // Reset before and after each test, so that an identity set in one test does not carry over into
  // the next.
  LocalIdentity::resetForTesting();
}

void ChartNotesFixture::TearDown() {
  // A dialog left open closes before the screen goes.
  while (QvDialog* dialog = shownDialog()) {
    root.key(Qt::Key_Escape);
    // If Escape left the same dialog on top, another round would change nothing and the loop would
    // never end. A different dialog underneath gets its own Escape on the next pass.
    if (shownDialog() == dialog) break;
  }
  ChartViewFixture::TearDown();
  LocalIdentity::resetForTesting();
}

// The anchor text and occurrence are computed from `song` as passed, not from the stored row, so a
// caller with an outdated copy anchors to the old lines. `owner` is both the note's member and its
// last editor.
Note ChartNotesFixture::givenNote(const Song& song, std::optional<int> line, const QString& body, const QString& owner,
                                  NoteVisibility visibility) {
  NewNote note{.bandId = song.bandId,
               .body = body,
               .memberId = owner,
               .songId = song.id,
               .updatedBy = owner,
               .visibility = visibility};
  if (line) {
    const NoteAnchor anchor = anchorForLine(songLineFingerprints(*parseChordPro(song.chordproBody)), *line);
    note.lineAnchor = *line;
    note.anchorText = anchor.text;
    note.anchorOccurrence = anchor.occurrence;
  }
  return runTask(repositories->notes().create(note));
}

QList<Note> ChartNotesFixture::storedNotes(const QString& songId) const {
  return runTask(repositories->notes().listForSong(QStringLiteral("local-user"), songId));
}

void ChartNotesFixture::awaitResolvedCount(size_t count) {
  // The test is for equality, so passing through a larger or smaller count does not end the wait.
  pumpUntil([&] { return state().resolvedNotes().size() == count; });
  drainEvents();
}

namespace {

// The point 12 px into the row, at the height of `lineIndex` within it (a
// tab block's lines share its height evenly).
QPoint rowPointIn(const ChordProView& view, const std::function<bool(const qv::detail::RenderRow&)>& matches,
                  std::optional<int> lineIndex, QWidget* window) {
  const std::vector<qv::detail::RenderRow>& rows = view.measures().rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!matches(rows[i])) continue;
    // Row rectangles share their index with measures().rows(), so the position found in one list
    // is used directly in the other.
    const QRectF rect = view.canvas().rowRect(i);
    qreal y = rect.center().y();
    const auto range = qv::detail::lineRangeOf(rows[i]);
    if (lineIndex && range && range->second > range->first) {
      const qreal each = rect.height() / (range->second - range->first + 1);
      y = rect.top() + (*lineIndex - range->first + 0.5) * each;
    }
    return view.canvas().mapTo(window, QPointF(rect.left() + 12, y)).toPoint();
  }
  // This records a failure but does not stop the test, so the caller still gets a point, the
  // window's corner at (0, 0).
  ADD_FAILURE() << "no such row";
  return {};
}

}  // namespace

QPoint ChartNotesFixture::lineRowCenter(int lineIndex) const {
  return rowPointIn(
      *layout().chordProView(),
      [lineIndex](const qv::detail::RenderRow& row) {
        const auto range = qv::detail::lineRangeOf(row);
        // A tab block is one row for several lines, so a line matches anywhere within the range
        // and not just at its start.
        return range && range->first <= lineIndex && lineIndex <= range->second;
      },
      lineIndex, root.window.get());
}

QPoint ChartNotesFixture::sectionHeadingCenter(int sectionIndex) const {
  return rowPointIn(
      *layout().chordProView(),
      [sectionIndex](const qv::detail::RenderRow& row) {
        // get_if gives null for rows of another kind, so those never reach the index comparison.
        const auto* heading = std::get_if<qv::detail::HeaderRow>(&row);
        return heading && heading->sectionIndex == sectionIndex;
      },
      std::nullopt, root.window.get());
}

void ChartNotesFixture::rightClickAt(QPoint windowPoint) {
  // Sent to the window rather than to a widget, so anything lying over the chart at that point
  // gets the click first, as with a real mouse.
  QTest::mouseClick(root.window->windowHandle(), Qt::RightButton, Qt::NoModifier, windowPoint);
  drainEvents();
}

QWidget* ChartNotesFixture::menu() const {
  for (QWidget* found : root.window->findChildren<QWidget*>(QStringLiteral("chart-anchored-menu"))) {
    // findChildren also returns hidden widgets, and a hidden menu must not pass for an open one.
    if (found->isVisible()) return found;
  }
  return nullptr;
}

QStringList ChartNotesFixture::menuTitles() const {
  QStringList titles;
  if (QWidget* shown = menu()) {
    for (QWidget* row : shown->findChildren<QWidget*>(QStringLiteral("chart-anchored-menu-row"))) {
      titles << row->accessibleName();
    }
  }
  return titles;
}

QStringList ChartNotesFixture::menuSubtitles() const {
  QStringList subtitles;
  if (QWidget* shown = menu()) {
    for (QWidget* row : shown->findChildren<QWidget*>(QStringLiteral("chart-anchored-menu-row"))) {
      subtitles << row->accessibleDescription();
    }
  }
  return subtitles;
}

void ChartNotesFixture::chooseMenu(const QString& title) {
  QWidget* shown = menu();
  // In a void helper this leaves just the helper; the calling test goes on.
  ASSERT_TRUE(shown) << "no menu";
  for (QWidget* row : shown->findChildren<QWidget*>(QStringLiteral("chart-anchored-menu-row"))) {
    if (row->accessibleName() != title) continue;
    const QPoint at = row->mapTo(root.window.get(), row->rect().center());
    QTest::mouseClick(root.window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    drainEvents();
    // The click may close the menu and destroy its rows, so the loop must not touch the remaining
    // pointers.
    return;
  }
  ADD_FAILURE() << "no menu row " << title.toStdString();
}

QvDialog* ChartNotesFixture::shownDialog() const {
  QvDialog* top = nullptr;
  for (QvDialog* dialog : root.window->findChildren<QvDialog*>()) {
    // With several dialogs visible, the last one in findChildren order counts as the top one.
    if (dialog->isVisible()) top = dialog;
  }
  return top;
}

QvDialog* ChartNotesFixture::awaitDialog() const {
  pumpUntil([&] { return shownDialog() != nullptr; });
  drainEvents();
  // Looked up again after the events have run, because the dialog seen by the wait may have gone
  // by then.
  return shownDialog();
}

QString ChartNotesFixture::dialogTitle() const {
  QvDialog* dialog = shownDialog();
  return dialog ? dialog->spec().title : QString();
}

void ChartNotesFixture::awaitNoDialog() const {
  pumpUntil([&] { return shownDialog() == nullptr; });
  drainEvents();
}

QPlainTextEdit* ChartNotesFixture::noteField() const {
  QvDialog* dialog = shownDialog();
  return dialog ? dialog->findChild<QPlainTextEdit*>(QStringLiteral("note-editor-field")) : nullptr;
}

QLineEdit* ChartNotesFixture::annotateField(const char* name) const {
  QvDialog* dialog = shownDialog();
  return dialog ? dialog->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
}

void ChartNotesFixture::clickDialogButton(const char* name) const {
  QvDialog* dialog = shownDialog();
  ASSERT_TRUE(dialog);
  auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
  ASSERT_TRUE(button) << name;
  QTest::mouseClick(button, Qt::LeftButton);
  drainEvents();
}

void ChartNotesFixture::clickConfirm() const { clickDialogButton("dialog-confirm"); }

void ChartNotesFixture::ctrlEnter() { root.key(Qt::Key_Return, Qt::ControlModifier); }

std::vector<int> ChartNotesFixture::pinnedLines() const {
  std::vector<int> lines;
  for (const NoteRowPlacement& row : layout().chordProView()->notePlan().rows) {
    for (const ResolvedNote& note : row.notes) {
      // Song notes have no line and are left out. Two notes on one line give that line twice.
      if (note.lineIndex) lines.push_back(*note.lineIndex);
    }
  }
  return lines;
}

}  // namespace qv::test

namespace qv::test {

void ChartNotesFixture::writeNotesImage(const QString& name) const {
  writeTestImage(root.window->grab().toImage(), QStringLiteral("ui/chart_view/notes"), name);
}

}  // namespace qv::test
