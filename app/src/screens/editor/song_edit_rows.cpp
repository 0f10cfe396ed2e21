// How the song editor follows its stored row and how it is left.

#include "chordpro/notation.h"
#include "menu/keyboard_dialogs.h"
#include "menu/screen_shortcuts.h"
#include "screens/editor/song_edit_screen.h"

#include <QApplication>
#include <QLineEdit>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Takes a changed stored song into the open editor and asks before unsaved work is lost. While the
// chart is unedited, a row update rebases the form at once; otherwise the row waits in
// incomingSong_ until the user agrees to reload. rebaseOnto decides what counts as edited by
// comparing the form with the initial values, then makes the row the new baseline.
QCoro::Task<bool> askDiscardChanges(QWidget* context) {
  KeyboardConfirmOptions options;
  options.message = u"This song has unsaved changes that will be lost."_s;
  const bool discard = co_await showKeyboardConfirmDialog(context, u"Discard"_s, u"Discard changes?"_s, options);
  co_return discard;
}

}  // namespace

// Rows that arrive during a save are refused, so the form does not change between the steps of
// saveNow.
bool SongEditScreen::acceptsSongRow(const Song& row) {
  return mounted_ && !saving_ && !row.deleted && baseSong_ && row.id == baseSong_->id;
}

void SongEditScreen::handleSongRowChange(const Song& row) {
  if (!watcher_ || !acceptsSongRow(row)) return;
  watcher_->handleSongRowChange(row);
}

void SongEditScreen::applySongRowUpdate(const Song& row) {
  if (!mounted_ || saving_ || row.deleted) return;
  // Only the chart decides: rebaseOnto can keep an edited title, tags or links, but it replaces
  // the chart whole.
  if (chartText() == initial_.chart) {
    rebaseOnto(row, true);
    return;
  }
  incomingSong_ = row;
  refresh();
}

void SongEditScreen::rebaseOnto(const Song& row, bool keepEdits) {
  // These comparisons must come before the initial values are overwritten below.
  const bool titleEdited = title() != initial_.title;
  const bool artistEdited = artist() != initial_.artist;
  const bool tagsEdited = tags_ != initial_.tags;
  const bool spotifyEdited = spotifyUrl_ != initialSpotifyUrl_;
  const bool audioEdited = audioUrl_ != initialAudioUrl_;
  const bool youtubeEdited = youtubeUrl_ != initialYoutubeUrl_;
  const int cursor = chartField_->textCursor().position();
  chartLimitError_.reset();
  baseSong_ = row;
  incomingSong_.reset();
  const QString rowTags = row.tags.join(u", "_s);
  const QString display = displayChart(row.chordproBody, notation_);
  refreshing_ = true;
  if (!(keepEdits && titleEdited)) titleField_->setText(row.title);
  if (!(keepEdits && artistEdited)) artistField_->setText(row.artist);
  if (!(keepEdits && tagsEdited)) tags_ = rowTags;
  chartField_->setPlainText(display);
  QTextCursor moved = chartField_->textCursor();
  // The new chart may be shorter: a cursor at 120 in a chart that now has 80 characters goes to
  // 80.
  moved.setPosition(std::clamp(cursor, 0, static_cast<int>(display.size())));
  chartField_->setTextCursor(moved);
  refreshing_ = false;
  storedBodyAtLoad_ = row.chordproBody;
  chartBeforeEdit_ = display;
  chartEmpty_ = display.trimmed().isEmpty();
  songKey_ = row.songKey;
  tempo_ = row.tempo;
  if (!(keepEdits && spotifyEdited)) spotifyUrl_ = row.spotifyUrl;
  if (!(keepEdits && audioEdited)) audioUrl_ = row.audioUrl;
  if (!(keepEdits && youtubeEdited)) youtubeUrl_ = row.youtubeUrl;
  // The baseline is the row, not the kept edits, so a kept title still counts as edited.
  initial_ = {row.title, row.artist, rowTags, display};
  initialSpotifyUrl_ = row.spotifyUrl;
  initialAudioUrl_ = row.audioUrl;
  initialYoutubeUrl_ = row.youtubeUrl;
  refreshSongCapo();
  refresh();
}

QCoro::Task<> SongEditScreen::reloadIncomingSong() {
  if (!incomingSong_) co_return;
  QPointer<SongEditScreen> self(this);
  const bool discard = co_await askDiscardChanges(this);
  // The question waits for the user, and meanwhile the screen may go or the waiting row may be
  // taken, so both are checked again.
  if (!self || !discard || !incomingSong_) co_return;
  rebaseOnto(*incomingSong_, false);
}

QCoro::Task<bool> SongEditScreen::confirmLeave(QWidget* context) {
  // The question opens over the editor whoever asks (the window's close
  // asks from above the navigator).
  (void)context;
  QPointer<SongEditScreen> self(this);
  bool leave = true;
  if (isDirty()) leave = co_await askDiscardChanges(this);
  if (self && leave) takeFocusAway();
  co_return leave;
}

void SongEditScreen::handleEscape() { escapePop(this); }

void SongEditScreen::takeFocusAway() {
  // focusWidget() is the child this screen remembers as focused, even in an inactive window; the
  // application's focus widget is the one that has the keyboard now.
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

}  // namespace qv
