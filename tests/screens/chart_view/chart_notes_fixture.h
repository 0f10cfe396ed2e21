#pragma once

// The chart view fixture with the notes layer's helpers: notes stored
// through the real note repository, right-clicks sent through the window
// onto chart rows, and the menu and dialogs that open over the chart.

#include "screens/chart_view/chart_view_fixture.h"

#include <QList>
#include <QPoint>

class QLineEdit;
class QPlainTextEdit;

namespace qv {
class QvDialog;
}

namespace qv::test {

class ChartNotesFixture : public ChartViewFixture {
 public:
  void SetUp() override;
  void TearDown() override;

  // A note of `owner` on line `line` of the song's stored chart (none: a
  // song note).
  Note givenNote(const Song& song, std::optional<int> line, const QString& body,
                 const QString& owner = QStringLiteral("local-user"),
                 NoteVisibility visibility = NoteVisibility::Private);
  // The song's live notes as "local-user" sees them, oldest first.
  QList<Note> storedNotes(const QString& songId) const;
  // Waits until the screen resolved exactly `count` notes.
  void awaitResolvedCount(size_t count);

  // The window point at the middle of the row showing chart line
  // `lineIndex` (the heading of section `sectionIndex`).
  QPoint lineRowCenter(int lineIndex) const;
  QPoint sectionHeadingCenter(int sectionIndex) const;
  void rightClickAt(QPoint windowPoint);
  void rightClickLine(int lineIndex) { rightClickAt(lineRowCenter(lineIndex)); }
  void rightClickSection(int sectionIndex) { rightClickAt(sectionHeadingCenter(sectionIndex)); }

  // The anchored menu shown now, or null; its rows' titles and subtitles.
  QWidget* menu() const;
  QStringList menuTitles() const;
  QStringList menuSubtitles() const;
  void chooseMenu(const QString& title);
  // The dialog on top, once one shows (null when none comes).
  QvDialog* awaitDialog() const;
  QvDialog* shownDialog() const;
  QString dialogTitle() const;
  void awaitNoDialog() const;
  QPlainTextEdit* noteField() const;
  QLineEdit* annotateField(const char* name) const;
  void clickDialogButton(const char* name) const;
  void clickConfirm() const;
  void ctrlEnter();
  // The window as painted, under test-images/ui/chart_view/notes.
  void writeNotesImage(const QString& name) const;
  // The pins on screen, by the line index of their row.
  std::vector<int> pinnedLines() const;
};

}  // namespace qv::test
