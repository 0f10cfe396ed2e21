/*
 * Opens the song editor on a stored or a new song, tracks what the user changes, and hands over
 * the text to be saved. The constructor copies the song into members and builds the views,
 * openForm fills the fields once a parent widget exists, and afterOpened sets the focus and starts
 * the opening import after the first frame. Later changes reach refresh, and isDirty compares the
 * current values with those captured at opening. Two flags steer chart changes: refreshing_ mutes
 * them entirely, while puttingChart_ only keeps them from being handled as the user's edit.
 */
#include "screens/editor/song_edit_screen.h"

#include "art/pdf_chart_repository.h"
#include "art/song_art_repository.h"
#include "chordpro/chordpro_parser.h"
#include "chordpro/metadata_edit.h"
#include "core/background_task.h"
#include "keyboard/early_key_handlers.h"
#include "menu/screen_shortcuts.h"
#include "pdf/pdf_engine.h"
#include "records/field_utils.h"
#include "reference/youtube_metadata_service.h"
#include "repositories/local_audio_repository.h"
#include "repositories/repositories.h"
#include "screens/editor/chord_pro_editing_controller.h"
#include "screens/editor/chord_pro_intellisense.h"
#include "screens/editor/clipboard_autofill_on_resume.h"
#include "screens/editor/song_edit_texts.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/chart/section_heading.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/validation_feedback.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <utility>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

SongEditScreen::SongEditScreen(SongEditScreenArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
  setObjectName(u"song-edit-screen"_s);
  baseSong_ = args_.song;
  tags_ = baseSong_ ? baseSong_->tags.join(u", "_s) : QString();
  songKey_ = baseSong_ ? baseSong_->songKey : std::nullopt;
  tempo_ = baseSong_ ? baseSong_->tempo : std::nullopt;
  storedBodyAtLoad_ = baseSong_ ? baseSong_->chordproBody : QString();
  // Each link is kept twice, as the current and the initial value, so that isDirty can tell an
  // edit from what was loaded.
  spotifyUrl_ = initialSpotifyUrl_ = baseSong_ ? baseSong_->spotifyUrl : std::nullopt;
  audioUrl_ = initialAudioUrl_ = baseSong_ ? baseSong_->audioUrl : std::nullopt;
  youtubeUrl_ = initialYoutubeUrl_ = baseSong_ ? baseSong_->youtubeUrl : std::nullopt;
  // A new song has no stored PDF or artwork, and loadAttachments runs only for a base song, so
  // nothing else would set these flags.
  if (!baseSong_) pdfChartLoaded_ = songArtLoaded_ = true;
  lookup_ = new ChartLookup(*this, args_.lookup);
  buildViews();
  // With a null parent this call returns at once, and event() opens the form when the screen is
  // given a parent.
  openForm(parent);
}

SongEditScreen::~SongEditScreen() {
  // The children go after this part of the screen: nothing they signal on
  // the way may reach it.
  refreshing_ = true;
  chartField_->removeEventFilter(this);
  for (QObject* field :
       {static_cast<QObject*>(chartField_), static_cast<QObject*>(titleField_), static_cast<QObject*>(artistField_)}) {
    field->disconnect(this);
  }
  mounted_ = false;
  clipboardResume_.reset();
  // The watcher has this screen as its host, so the watch ends while the members it asks for still
  // exist. It is null for a new song.
  if (watcher_) watcher_->disposeSongRowWatch();
  f8Handler_.reset();
  unregisterShortcuts();
}

bool SongEditScreen::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange && !formOpened_ && parentWidget()) openForm(parentWidget());
  return QWidget::event(event);
}

// Runs its body once: the notation and theme are read from the context widget, so it needs a
// parent, and formOpened_ makes later parent changes harmless to text already typed.
void SongEditScreen::openForm(QWidget* context) {
  if (formOpened_ || !context) return;
  formOpened_ = true;
  notation_ = ChordNotationScope::read(context);
  intellisense_->setNotation(notation_);
  // The chart's colours before its text, so that showing the screen under
  // the same theme colours nothing again.
  controller_->setColours(ChartStyleColours::of(themeForPainting(context), sectionHeadingThemeName(context)));
  const QString display = displayChart(storedBodyAtLoad_, notation_);
  // onChartTextChanged returns early while this is set, so filling the form does not queue an
  // edit. The chart state it would have updated is therefore set by hand below.
  refreshing_ = true;
  titleField_->setText(baseSong_ ? baseSong_->title : QString());
  artistField_->setText(baseSong_ ? baseSong_->artist : QString());
  chartField_->setPlainText(display);
  refreshing_ = false;
  chartBeforeEdit_ = display;
  chartEmpty_ = display.trimmed().isEmpty();
  // The baseline holds the chart as displayed, not as stored. Otherwise a chart shown in German
  // notation could count as changed before any typing.
  initial_ = {titleField_->text(), artistField_->text(), tags_, display};
  refreshSongCapo();
  registerShortcuts();
  // The callback is in place before start(), so a switch change reported from within start() still
  // reaches the labels.
  lookup_->onSwitchChanged = [this] { refreshLookupLabels(); };
  lookup_->start();
  installClipboardWatch();
  f8Handler_ = addEarlyKeyHandler([this](QKeyEvent& event) { return handleF8(event); });
  if (baseSong_) {
    loadAttachments();
    watcher_ = new SongRowWatcher(*this, this);
    watcher_->watchSongRow(baseSong_->id);
  }
  afterFirstFrame(this, [this] { afterOpened(); });
  refresh();
}

void SongEditScreen::afterOpened() {
  refresh();
  if (baseSong_) {
    chartField_->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = chartField_->textCursor();
    cursor.movePosition(QTextCursor::Start);
    chartField_->setTextCursor(cursor);
    return;
  }
  titleField_->setFocus(Qt::OtherFocusReason);
  // Just one opening import runs for a new song: the file dialog goes before a handed-over file,
  // and the clipboard is checked only when neither was asked for.
  if (args_.openFilePicker) {
    run(u"Chart file pick"_s, pickChartFile(true));
  } else if (args_.importFile) {
    run(u"Opened file import"_s, importFromUri(*args_.importFile));
  } else {
    run(u"Clipboard check"_s, recheckClipboardOnResume());
  }
}

namespace {

// Takes one attachment reference into the editor once its read ends,
// provided the editor is still there: the reference, then its loaded flag.
template <class Ref>
QCoro::Task<> takeReference(QPointer<SongEditScreen> self, QCoro::Task<std::optional<Ref>> reading,
                            std::function<void(std::optional<Ref>)> take) {
  std::optional<Ref> ref = co_await std::move(reading);
  // The callback captures the raw screen pointer, so it may run only while the guarded pointer is
  // still set.
  if (self) take(std::move(ref));
}

}  // namespace

// Starts three independent reads that may end in any order. Each sets its loaded flag even when
// nothing was found, which separates "no attachment" from "not read yet".
void SongEditScreen::loadAttachments() {
  const QString songId = baseSong_->id;
  const Repositories& repositories = *args_.repositories;
  run(u"Local audio read"_s, takeReference<LocalAudioRef>(this, repositories.localAudio().getForSong(songId),
                                                          [this](std::optional<LocalAudioRef> ref) {
                                                            localAudio_ = std::move(ref);
                                                            localAudioLoaded_ = true;
                                                            refresh();
                                                          }));
  run(u"PDF chart read"_s, takeReference<PdfChartRef>(this, repositories.pdfCharts().getForSong(songId),
                                                      [this](std::optional<PdfChartRef> ref) {
                                                        storedPdfChart_ = std::move(ref);
                                                        pdfChartLoaded_ = true;
                                                        refresh();
                                                      }));
  run(u"Artwork read"_s,
      takeReference<SongArtRef>(this, repositories.songArt().getForSong(songId), [this](std::optional<SongArtRef> ref) {
        storedSongArt_ = std::move(ref);
        songArtLoaded_ = true;
        refresh();
      }));
}

void SongEditScreen::run(const QString& what, QCoro::Task<> task) { runDetached(this, what, std::move(task)); }

void SongEditScreen::showMessage(const QString& text) const {
  // Without a message bar host the text is dropped silently.
  if (MessageBarHost::of(this)) showValidationMessage(this, text);
}

// --- State ---

QString SongEditScreen::title() const { return titleField_->text(); }
QString SongEditScreen::artist() const { return artistField_->text(); }
QString SongEditScreen::chartText() const { return chartField_->toPlainText(); }

// Texts and links are compared by value, so typing a letter and deleting it leaves the form clean.
// A link that is none differs from one that is an empty string. Staged or cleared files count as
// changes without any comparison.
bool SongEditScreen::isDirty() const {
  if (title() != initial_.title || artist() != initial_.artist || tags_ != initial_.tags ||
      chartText() != initial_.chart) {
    return true;
  }
  if (spotifyUrl_ != initialSpotifyUrl_ || audioUrl_ != initialAudioUrl_ || youtubeUrl_ != initialYoutubeUrl_) {
    return true;
  }
  return stagedPdf_ || pdfCleared_ || stagedArt_ || artCleared_;
}

QString SongEditScreen::storageText() const {
  const QString text = chartText();
  if (notation_ != ChordNotation::german) return text;
  // An untouched chart returns its stored text instead of being converted back, so a save without
  // chart edits cannot alter it. After an edit the whole text is converted; a German H, for
  // example, is stored as B.
  if (text == initial_.chart) return storedBodyAtLoad_;
  return storageChart(text, notation_);
}

std::optional<QString> SongEditScreen::storageKey() const { return storageKeyText(storageText(), songKey_); }

// Works on the chart as displayed and passes the notation along, whereas storageKey starts from
// the converted storage text.
std::optional<QString> SongEditScreen::keyText() const { return editorKeyText(chartText(), songKey_, notation_); }

std::optional<QString> SongEditScreen::tempoText() const { return editorTempoText(chartText(), tempo_); }

void SongEditScreen::setTitle(const QString& title) { titleField_->setText(title); }
void SongEditScreen::setArtist(const QString& artist) { artistField_->setText(artist); }

void SongEditScreen::setTags(const QString& tags) {
  tags_ = tags;
  refresh();
}

void SongEditScreen::setChartBody(const QString& text) {
  // Set before the early return, so the baseline and the import record are brought up to date even
  // when the field already shows this text.
  chartBeforeEdit_ = text;
  clearImportedBody();
  if (chartField_->toPlainText() == text) return;
  // One undoable step that keeps the field's own undo history; never seen
  // as the user's edit.
  const bool putting = std::exchange(puttingChart_, true);
  QTextCursor cursor(chartField_->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
  // Restores the former value rather than false, so a call made while another replacement is under
  // way does not end that one's protection.
  puttingChart_ = putting;
  chartBeforeEdit_ = text;
}

void SongEditScreen::setSpotifyUrl(std::optional<QString> url) {
  spotifyUrl_ = std::move(url);
  refresh();
}

void SongEditScreen::setYoutubeUrl(std::optional<QString> url) {
  youtubeUrl_ = std::move(url);
  refresh();
}

void SongEditScreen::setAudioUrl(std::optional<QString> url) {
  audioUrl_ = std::move(url);
  refresh();
}

void SongEditScreen::setPreviewing(bool previewing) {
  if (previewing_ == previewing) return;
  previewing_ = previewing;
  refresh();
}

void SongEditScreen::setKeyboardInset(int inset) {
  keyboardInset_ = inset;
  refresh();
}

// Splits the work in two: the derived state is updated at once for typed and replaced text alike,
// while handleChartChanged waits for the event loop. Several changes before that turn, say three,
// lead to one call with the final text.
void SongEditScreen::onChartTextChanged() {
  if (refreshing_) return;
  if (!puttingChart_ && !chartEditPending_) {
    // Read once the edit is complete: an edit can change the document in
    // steps (pasted Markdown, then its line height), and an import replacing
    // the text must not reach into them.
    chartEditPending_ = true;
    // The screen is the context object, so Qt discards the queued call if the screen is destroyed
    // first. The text is read when the call runs, not when it is queued.
    QMetaObject::invokeMethod(
        this,
        [this] {
          chartEditPending_ = false;
          handleChartChanged(chartText());
        },
        Qt::QueuedConnection);
  }
  chartEmpty_ = chartText().trimmed().isEmpty();
  recheckChartLimit();
  refreshSongCapo();
  refresh();
}

void SongEditScreen::refreshSongCapo() {
  const QString text = chartText();
  // The flag is needed beside the text comparison: on the first call an empty chart equals the
  // still empty songCapoSource_ and would pass as already derived.
  if (songCapoDerived_ && text == songCapoSource_) return;
  songCapoDerived_ = true;
  songCapoSource_ = text;
  // A chart that yields no capo counts as 0, so removing a capo of 3 from the text brings
  // songCapo_ back from 3 to 0.
  songCapo_ = deriveSongCapo(text).value_or(0);
}

// The empty Song is only a fallback, since openForm creates the watcher only when there is a base
// song.
Song SongEditScreen::watchedSong() const { return baseSong_.value_or(Song{}); }

// The reference points into the repositories that args_ shares ownership of. They must not be
// null, as there is no check here.
const SongRepository& SongEditScreen::watchedSongs() const { return args_.repositories->songs(); }

QString SongEditScreen::topBarTitle() const { return editorTopBarTitle(title(), baseSong_.has_value()); }

}  // namespace qv
