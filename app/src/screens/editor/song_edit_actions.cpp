// The song editor's pill actions: links and searches, tags, key, tempo and
// capo, the ChordPro guide, artwork, the PDF chart and local audio.

#include "art/song_art_store.h"
#include "chordpro/metadata_edit.h"
#include "core/worker_run.h"
#include "keyboard/key_texts.h"
#include "records/song_fields.h"
#include "reference/reference_links.h"
#include "reference/youtube_metadata_service.h"
#include "repositories/local_audio_repository.h"
#include "repositories/repositories.h"
#include "screens/editor/key_dialog.h"
#include "screens/editor/link_edit_dialog.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/editor/song_edit_texts.h"
#include "screens/editor/tempo_dialog.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/plain_text.h"
#include "ui/launch_external_url.h"
#include "ui/metadata_pill.h"
#include "ui/open_docs_link.h"
#include "ui/open_reference_link.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/tags/tags_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr std::chrono::milliseconds kSearchHintDuration{4000};

// The bytes of a file picked with `title` among `extensions`, with its
// name; none when nothing was picked or read, or `context` went meanwhile.
struct PickedBytes {
  QString name;
  QByteArray bytes;
};

QCoro::Task<std::optional<PickedBytes>> pickAndRead(QWidget* context, QString title, QStringList extensions) {
  QPointer<QWidget> guard(context);
  QCoro::Task<std::optional<PickedFile>> picking = pickFile(context, title, FileTypeFilter::custom, extensions);
  const std::optional<PickedFile> file = co_await std::move(picking);
  // Checked again after each wait: the context may be deleted while the picker or the read is
  // under way, and the next step uses the raw pointer.
  if (!guard || !file) co_return std::nullopt;
  QCoro::Task<std::optional<QByteArray>> reading = readPickedFile(context, *file);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!guard || !bytes) co_return std::nullopt;
  std::optional<PickedBytes> picked = PickedBytes{file->name, *bytes};
  co_return picked;
}

}  // namespace

// A chip may be missing, hidden or no longer inside the screen by the time a dialog closes; the
// focus then stays where it is.
void SongEditScreen::refocusChip(const QString& name) {
  MetadataPill* chip = pills_.value(name);
  if (chip && chip->isVisible() && isAncestorOf(chip)) chip->setFocus(Qt::OtherFocusReason);
}

QString SongEditScreen::linkSearchQuery() const { return youtubeSearchQuery(artist(), title()); }

// Also tells the user why nothing happens, so callers simply stop on false. Without a message bar
// host the refusal is silent.
bool SongEditScreen::hasLinkSearchQuery() {
  if (!linkSearchQuery().isEmpty()) return true;
  if (MessageBarHost* host = MessageBarHost::of(this)) {
    host->showMessage(u"Enter a title or artist first"_s, kSearchHintDuration);
  }
  return false;
}

// --- Links ---

namespace {

// The real dialog over the editor's request.
QCoro::Task<std::optional<QString>> showSongLinkDialog(QWidget* context, SongLinkEditRequest request,
                                                       std::shared_ptr<SpotifyMetadataService> spotify,
                                                       std::shared_ptr<YoutubeMetadataService> youtube) {
  LinkEditDialogOptions options;
  // A shared audio request matches neither test, so its kind stays unset, and so does the key
  // sequence further down.
  if (request.kind == SongLinkKind::spotify) options.kind = LinkPreviewKind::spotify;
  if (request.kind == SongLinkKind::youtube) options.kind = LinkPreviewKind::youtube;
  options.title = request.label;
  options.hint = request.placeholder;
  options.initialValue = request.current;
  options.spotifyMetadataService = std::move(spotify);
  options.youtubeMetadataService = std::move(youtube);
  options.secondaryAction = request.secondaryAction;
  options.secondaryActionLabel = request.secondaryLabel;
  options.secondaryActionTooltip = request.secondaryTooltip;
  options.secondaryActionShortcut = request.secondaryKeys;
  // This is the sequence that triggers the search, while secondaryKeys is the text shown for it.
  // The letters here and in editLink have to change together, or the dialog would show a shortcut
  // that does something else.
  if (request.kind == SongLinkKind::spotify) options.secondaryActionActivator = QKeySequence(u"Ctrl+Shift+S"_s);
  if (request.kind == SongLinkKind::youtube) options.secondaryActionActivator = QKeySequence(u"Ctrl+Shift+Y"_s);
  QCoro::Task<std::optional<QString>> showing = showLinkEditDialog(context, std::move(options));
  std::optional<QString> text = co_await std::move(showing);
  co_return text;
}

}  // namespace

// Carries one link from the editor's field through the dialog and back. The kind picks the texts,
// the current value and the search action, and after the wait it picks the setter. A cancelled
// dialog leaves the field untouched.
QCoro::Task<> SongEditScreen::editLink(SongLinkKind kind) {
  SongLinkEditRequest request;
  request.kind = kind;
  QPointer<SongEditScreen> self(this);
  switch (kind) {
    case SongLinkKind::spotify:
      request.label = u"Spotify link"_s;
      request.placeholder = u"https://open.spotify.com/track/..."_s;
      request.current = spotifyUrl_.value_or(QString());
      request.secondaryLabel = u"Search Spotify"_s;
      request.secondaryTooltip = u"Find on Spotify"_s;
      request.secondaryKeys = primaryCombo(u"Shift+S"_s);
      // The request holds this action while the dialog is open, so it keeps a weak pointer and
      // does nothing once the screen is gone. The search is started through run and the dialog
      // does not wait for it.
      request.secondaryAction = [self] {
        if (self) self->run(u"Find on Spotify"_s, self->findOnSpotify());
      };
      break;
    case SongLinkKind::youtube:
      request.label = u"YouTube link"_s;
      request.placeholder = u"https://www.youtube.com/watch?v=..."_s;
      request.current = youtubeUrl_.value_or(QString());
      request.secondaryLabel = u"Search YouTube"_s;
      request.secondaryTooltip = u"Find on YouTube"_s;
      request.secondaryKeys = primaryCombo(u"Shift+Y"_s);
      request.secondaryAction = [self] {
        if (self) self->run(u"Find on YouTube"_s, self->findOnYoutube());
      };
      break;
    case SongLinkKind::sharedAudio:
      request.label = u"Shared audio"_s;
      request.placeholder = u"Paste a Dropbox, Google Drive or OneDrive link"_s;
      request.current = audioUrl_.value_or(QString());
      break;
  }
  // The results of both calls are dropped; they stand here because the spotifyMetadata_ and
  // youtubeMetadata_ members are read just below.
  spotifyMetadata();
  youtubeMetadata();
  QCoro::Task<std::optional<QString>> editing =
      args_.seams.editLink ? args_.seams.editLink(this, std::move(request))
                           : showSongLinkDialog(this, std::move(request), spotifyMetadata_, youtubeMetadata_);
  const std::optional<QString> text = co_await std::move(editing);
  if (!self || !text) co_return;
  // An emptied text becomes none, so the setters receive a single form of "no link".
  const std::optional<QString> value = text->isEmpty() ? std::nullopt : std::optional<QString>(*text);
  switch (kind) {
    case SongLinkKind::spotify: setSpotifyUrl(value); break;
    case SongLinkKind::youtube: setYoutubeUrl(value); break;
    case SongLinkKind::sharedAudio: setAudioUrl(value); break;
  }
}

QCoro::Task<> SongEditScreen::editSpotifyLink() { return editLink(SongLinkKind::spotify); }
QCoro::Task<> SongEditScreen::editYoutubeLink() { return editLink(SongLinkKind::youtube); }
QCoro::Task<> SongEditScreen::editAudioUrl() { return editLink(SongLinkKind::sharedAudio); }

QCoro::Task<> SongEditScreen::findOnYoutube() {
  if (!hasLinkSearchQuery()) co_return;
  QCoro::Task<bool> launching = launchExternalUrl(this, youtubeSearchAddress(linkSearchQuery()), LaunchOptions());
  co_await std::move(launching);
}

QCoro::Task<> SongEditScreen::findOnSpotify() {
  if (!hasLinkSearchQuery()) co_return;
  QCoro::Task<> searching = openSpotifySearch(this, linkSearchQuery());
  co_await std::move(searching);
}

// The query is checked before the dialog opens, so without a title or artist neither the dialog
// nor the browser appears. findOnYoutube checks once more because it is also called on its own.
QCoro::Task<> SongEditScreen::findYoutubeWithDialog() {
  if (!hasLinkSearchQuery()) co_return;
  // The dialog waits while the user copies a video's link from the browser.
  run(u"YouTube link"_s, editYoutubeLink());
  co_await findOnYoutube();
}

QCoro::Task<> SongEditScreen::findSpotifyWithDialog() {
  if (!hasLinkSearchQuery()) co_return;
  // Started, not awaited: awaiting the edit here would hold back the search until the dialog had
  // closed, and the user needs the search to find the link to paste.
  run(u"Spotify link"_s, editSpotifyLink());
  co_await findOnSpotify();
}

QCoro::Task<> SongEditScreen::openChordProGuide() { co_await openDocsLink(this, u"/chordpro/authoring/"_s); }

// --- Tags ---

namespace {

QCoro::Task<std::optional<TagsDialogResult>> openBandTagsDialog(QWidget* context, const Repositories& repositories,
                                                                QString bandId, QStringList tags, TagColorMap pending) {
  TagsDialogInputs inputs;
  inputs.songTags = {tags};
  inputs.library = repositories.songs().watchAllSummaries(bandId);
  inputs.pending = std::move(pending);
  QCoro::Task<std::optional<TagsDialogResult>> shown = showTagsDialog(context, std::move(inputs));
  std::optional<TagsDialogResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace

// Applies the answer in two parts. The tag names go into the editor's own field, while colours are
// also written to the repository straight away. After a successful write the base song moves
// forward past it, provided nothing else in the stored song has changed.
QCoro::Task<> SongEditScreen::editTags() {
  QPointer<SongEditScreen> self(this);
  const QStringList parsed = parseTagsText(tags_);
  QCoro::Task<std::optional<TagsDialogResult>> asking =
      args_.seams.editTags ? args_.seams.editTags(this, args_.bandId, parsed, pendingTagColors_)
                           : openBandTagsDialog(this, *args_.repositories, args_.bandId, parsed, pendingTagColors_);
  const std::optional<TagsDialogResult> result = co_await std::move(asking);
  if (!self) co_return;
  // Comes before the check of the result, so the focus returns to the chip after a cancel as well.
  refocusChip(u"tags"_s);
  if (!result) co_return;
  tagColorsEdited_ = true;
  // The changes apply to the list the dialog was opened with, and the result goes back to the
  // field's comma form: "rock" and "live" become "rock, live".
  setTags(result->applyTo(parsed).join(u", "_s));
  if (result->colors.isEmpty()) co_return;
  // Remembered before the write, so the chosen colours stay with the editor even when the write
  // fails. A new colour for a tag replaces the earlier one.
  for (auto it = result->colors.cbegin(); it != result->colors.cend(); ++it) {
    pendingTagColors_.insert(it.key(), it.value());
  }
  // A result with nothing but the colours, so this early write adds and removes no tags; those
  // changes stay in the editor's field.
  TagsDialogResult coloursOnly;
  coloursOnly.colors = result->colors;
  std::exception_ptr failure;
  QList<TagChange> changes;
  // The lambda is a coroutine and reaches its captures through the closure object, so it has to
  // stay a named local until the await below ends. `changes` is captured by reference and lives in
  // the same frame.
  auto write = [this, self, coloursOnly, &changes]() -> QCoro::Task<> {
    QCoro::Task<QList<TagChange>> writing = args_.writes.writeTagColors(*args_.repositories, args_.bandId, coloursOnly);
    QList<TagChange> written = co_await std::move(writing);
    if (self) changes = written;
  };
  try {
    // The watcher gets the write as a function, not as a task already running, so the write can
    // start under its guard. Without a watcher the same function runs directly.
    if (watcher_) {
      co_await watcher_->guardLocalEdit(write);
    } else {
      co_await write();
    }
  } catch (...) {
    // Kept for later, so that the check for a deleted screen comes before any message is shown.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    try {
      // Thrown again only to sort it by type: a QvError carries its own message text, a standard
      // exception gives bytes that are read as UTF-8.
      std::rethrow_exception(failure);
    } catch (const QvError& error) {
      showMessage(u"Couldn't save the tag colour: "_s + error.message());
    } catch (const std::exception& error) {
      showMessage(u"Couldn't save the tag colour: "_s + QString::fromUtf8(error.what()));
    }
    co_return;
  }
  // The colour write is ours: the stored song with just that colour map
  // becomes the base, so that it is not taken for another device's change.
  if (!baseSong_) co_return;
  std::optional<TagColorMap> songColors;
  // The write reports changes for several songs; only this song's new colour map matters here. If
  // there is none, the base song stays as it is.
  for (const TagChange& change : changes) {
    if (change.songId == baseSong_->id && change.colorsAfter) songColors = change.colorsAfter;
  }
  if (!songColors) co_return;
  const std::optional<Song> stored = co_await args_.repositories->songs().getById(baseSong_->id);
  // baseSong_ is checked again because it may have been reset during the read, and the next line
  // dereferences it.
  if (!self || !stored || !baseSong_) co_return;
  // The old base with the written colours and the stored time stamp is what the store should hold
  // if this write was the only change; the stamp is copied so that it cannot cause a difference by
  // itself. If another device has meanwhile changed the title, the fields differ and the old base
  // stays, so that change can still be noticed.
  Song expected = baseSong_->copyWith({.tagColors = *songColors, .updatedAt = stored->updatedAt});
  if (songToFields(expected) == songToFields(*stored)) baseSong_ = *stored;
}

// --- Key, tempo, capo ---

QCoro::Task<> SongEditScreen::openKeyDialog() {
  QPointer<SongEditScreen> self(this);
  QCoro::Task<std::optional<QString>> asking = showKeyDialog(this, storageKey(), KeyDialogOptions());
  const std::optional<QString> key = co_await std::move(asking);
  if (!self) co_return;
  refocusChip(u"key"_s);
  if (!key) co_return;
  // The chart is read after the dialog has closed, not before, so the directive goes into the
  // current text. The dialog works with the storage form of the key, and displayKey turns it into
  // the editor's notation.
  setChartBody(setMetadataDirective(chartText(), u"key"_s, displayKey(*key, notation_)));
}

QCoro::Task<> SongEditScreen::openTempoDialog() {
  QPointer<SongEditScreen> self(this);
  const std::optional<QString> tempo = tempoText();
  bool ok = false;
  // The number counts only if the whole trimmed text is one: "120" opens the dialog at 120, while
  // "fast" leaves `ok` false and the dialog opens without a tempo.
  const int bpm = tempo ? tempo->trimmed().toInt(&ok) : 0;
  const std::optional<QString> currentTime = directiveValue(chartText(), u"time"_s);
  // A missing or empty time directive is treated as 4/4. The same value later goes to
  // applyTempoResult as the old time, beside the one chosen.
  const QString time = currentTime && !currentTime->isEmpty() ? *currentTime : u"4/4"_s;
  const std::optional<TempoDialogResult> result =
      co_await showTempoDialog(this, ok ? std::optional<int>(bpm) : std::nullopt, time, args_.tempoDialog);
  if (!self) co_return;
  refocusChip(u"tempo"_s);
  if (!result) co_return;
  setChartBody(applyTempoResult(chartText(), result->bpm, time, result->timeSignature));
}

// Each step changes the chart at once, so there is nothing left to confirm: Close and the keyboard
// confirm both just dismiss the dialog, and neither takes a step back.
QCoro::Task<> SongEditScreen::openCapoDialog() {
  QPointer<SongEditScreen> self(this);
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(this, [self](DialogCloser<bool> closer) -> QWidget* {
    auto* body = new QWidget();
    body->setObjectName(u"capo-dialog"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The callbacks are part of the options that the stepper is built from, so they exist before
    // it does. They share this holder, which is filled after construction and turns null when the
    // stepper is deleted.
    auto stepperHolder = std::make_shared<QPointer<StepperControl>>();
    auto shown = [self, stepperHolder] {
      StepperControl* stepper = *stepperHolder;
      if (!self || !stepper) return;
      const int capo = self->songCapo();
      stepper->setValueText(u"Capo "_s + QString::number(capo));
      // At 0 the lower button disappears and at kMaxCapo the upper one, so only steps within the
      // range are offered.
      stepper->decrementButton()->setVisible(capo != 0);
      stepper->incrementButton()->setVisible(capo != kMaxCapo);
    };
    auto change = [self, shown](int delta) {
      if (!self) return;
      // Starts from the capo in the chart, not from the label, and keeps the result in range: 2
      // and +1 give 3, while 0 and -1 stay at 0.
      const int next = std::clamp(self->songCapo() + delta, 0, kMaxCapo);
      self->setChartBody(setSongCapo(self->chartText(), next));
      shown();
    };
    StepperControlOptions options;
    options.valueText = u"Capo 0"_s;
    options.onDecrement = [change] { change(-1); };
    options.onIncrement = [change] { change(1); };
    options.decrementTooltip = u"Song capo down"_s;
    options.incrementTooltip = u"Song capo up"_s;
    options.minimumValueWidth = 60;
    options.compact = true;
    auto* stepper = new StepperControl(std::move(options), body);
    stepper->setObjectName(u"capo-stepper"_s);
    *stepperHolder = stepper;
    column->addWidget(stepper, 0, Qt::AlignHCenter);
    for (const QString& line : {u"The guitar capo for this song. Every setlist starts from it."_s,
                                u"The chords in the chart are the shapes you play with the capo on."_s}) {
      QLabel* text = plainLabel(line, body);
      text->setWordWrap(true);
      column->addWidget(text);
    }
    // Has to follow the filling of the holder, since it returns early without a stepper. It
    // replaces the starting "Capo 0" with the song's value and hides the button at either end.
    shown();
    QvDialogSpec spec;
    spec.title = u"Song capo"_s;
    spec.content = body;
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.onKeyboardConfirm = [closer] { closer.dismiss(); };
    spec.cancelLabel = u"Close"_s;
    spec.width = QvDialogWidth::hero;
    spec.titleSize = QvDialogTitleSize::standard;
    return new QvDialog(std::move(spec));
  });
  co_await std::move(shown);
  if (!self) co_return;
  refocusChip(u"capo"_s);
}

// --- Artwork ---

QCoro::Task<> SongEditScreen::pickSongArt() {
  QPointer<SongEditScreen> self(this);
  // The extensions only narrow the picker; whether the content is a readable image shows when
  // stageArt encodes it.
  const QStringList extensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s, u"bmp"_s};
  QCoro::Task<std::optional<PickedBytes>> picking = pickAndRead(this, u"Choose song art"_s, extensions);
  const std::optional<PickedBytes> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  QCoro::Task<> staging = stageArt(picked->name, picked->bytes);
  co_await std::move(staging);
}

QCoro::Task<> SongEditScreen::stageArt(QString name, QByteArray bytes) {
  // Numbers the attempts so that the latest pick wins. If picture 1 is still being encoded when
  // picture 2 is chosen, 1 comes back to find the counter at 2 and stops, without replacing the
  // newer picture or reporting its own failure.
  const int generation = ++artStageGeneration_;
  QPointer<SongEditScreen> self(this);
  std::optional<QByteArray> encoded;
  try {
    // Encoding runs on a worker so that a large picture does not block the UI thread. The lambda
    // holds its own QByteArray, so it does not depend on the screen.
    auto encoding = runOnWorker([bytes] { return reencodeSongArt(bytes); });
    QByteArray result = co_await encoding;
    encoded = std::move(result);
  } catch (...) {
    encoded.reset();
  }
  if (!self || generation != artStageGeneration_) co_return;
  if (!encoded) {
    showMessage(u"Couldn't read \""_s + name + u"\" as an image - artwork unchanged."_s);
    co_return;
  }
  stagedArt_ = StagedSongFile{*encoded, name};
  // A new picture cancels an earlier request to remove the stored one, so the two do not stand
  // side by side.
  artCleared_ = false;
  refresh();
}

// Goes back one step at a time: with a staged picture, only that is dropped and the song's earlier
// artwork counts again. A call without a staged picture marks the earlier artwork as cleared.
void SongEditScreen::clearSongArt() {
  if (stagedArt_) {
    stagedArt_.reset();
  } else {
    artCleared_ = true;
  }
  refresh();
}

// --- PDF chart ---

QCoro::Task<> SongEditScreen::pickPdfChart() {
  QPointer<SongEditScreen> self(this);
  const QStringList extensions{u"pdf"_s};
  QCoro::Task<std::optional<PickedBytes>> picking = pickAndRead(this, u"Attach PDF chart"_s, extensions);
  const std::optional<PickedBytes> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  stagePdf(picked->name, picked->bytes);
}

void SongEditScreen::stagePdf(QString name, QByteArray bytes) {
  // Only a blank title is filled in, so a typed one is kept. This has to come before the next
  // line, which moves `name` away.
  if (title().trimmed().isEmpty()) titleField_->setText(titleFromFileName(name));
  stagedPdf_ = StagedSongFile{std::move(bytes), std::move(name)};
  pdfCleared_ = false;
  refresh();
}

// Works in the same two steps as clearSongArt: first the staged PDF goes, and only a call without
// one marks the chart as cleared.
void SongEditScreen::clearPdfChart() {
  if (stagedPdf_) {
    stagedPdf_.reset();
  } else {
    pdfCleared_ = true;
  }
  refresh();
}

// --- Local audio ---

QCoro::Task<> SongEditScreen::pickLocalAudio() {
  // Audio is written to the repository as soon as it is picked, under the song's id, and is not
  // staged like artwork and PDFs. Without a base song there is no id to store it under.
  if (!baseSong_) co_return;
  QPointer<SongEditScreen> self(this);
  const QStringList extensions{u"mp3"_s, u"wav"_s, u"m4a"_s, u"aac"_s, u"ogg"_s};
  QCoro::Task<std::optional<PickedFile>> picking =
      pickFile(this, u"Attach audio file"_s, FileTypeFilter::custom, extensions);
  const std::optional<PickedFile> file = co_await std::move(picking);
  // The path is what gets stored, not the bytes, so a picked file without a path cannot be
  // attached.
  if (!self || !file || file->path.isEmpty()) co_return;
  const bool readable = co_await canReadPickedFile(this, *file);
  // The base song is checked again because it may have been reset while the picker or the read
  // test was waiting, and its id is needed next.
  if (!self || !readable || !baseSong_) co_return;
  co_await args_.repositories->localAudio().setPath(baseSong_->id, file->path, file->name);
  if (!self) co_return;
  // Set only after the repository has taken the path, so a write that throws leaves the screen
  // showing the earlier state.
  localAudio_ = LocalAudioRef{file->path, file->name};
  localAudioLoaded_ = true;
  refresh();
}

QCoro::Task<> SongEditScreen::clearLocalAudio() {
  if (!baseSong_) co_return;
  QPointer<SongEditScreen> self(this);
  // The stored path goes first and the shown one after it, so if the write throws, the screen
  // still shows the attached file.
  co_await args_.repositories->localAudio().clear(baseSong_->id);
  if (!self) co_return;
  localAudio_.reset();
  refresh();
}

}  // namespace qv
