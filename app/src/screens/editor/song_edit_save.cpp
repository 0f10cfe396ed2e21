// Save: the harvest of reference directives, the title collision after a
// file import, the create, update or replace, the tag colours, the PDF and
// artwork steps, and the live chart-limit check.

#include "art/pdf_chart_store.h"
#include "art/song_art_store.h"
#include "chordpro/duration.h"
#include "core/background_task.h"
#include "core/first_value.h"
#include "core/log.h"
#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"
#include "import/chart_draft.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "screens/browser/undo_toast.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/editor/song_edit_texts.h"
#include "sync/song_local_edit.h"
#include "ui/dialog_route.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/view_assets.h"

#include <QLabel>
#include <QLineEdit>
#include "screens/editor/chart_text_field.h"

using namespace Qt::StringLiterals;

namespace qv {

// Stores the song and what hangs on it in a fixed order. saveNow checks the title, moves links out
// of the chart, may ask about a title already in the library, writes the song, then its tag
// colours, PDF and artwork, and closes the page last. If a step after the song's own write fails,
// the page stays open and savedSong_ makes the next Save update that song instead of creating
// another. The functions set here reach saveNow through args_.writes, so a caller can supply
// different ones.
SongEditWrites SongEditWrites::real() {
  SongEditWrites writes;
  writes.create = [](const Repositories& repositories, NewSong song) {
    return repositories.songs().create(std::move(song));
  };
  writes.update = [](const Repositories& repositories, Song base, Song edited) {
    return SongLocalEdit::updateLocalEdit(repositories, std::move(base), std::move(edited));
  };
  writes.attachPdf = [](const Repositories& repositories, QByteArray bytes, QString name, QString songId,
                        QString updatedBy) -> QCoro::Task<> {
    // The file is stored before the flag is set, so a failed attach does not leave the song marked
    // as a PDF chart.
    co_await repositories.pdfChartStore().attach(std::move(bytes), std::move(name), songId);
    co_await repositories.songs().setChartIsPdf(songId, updatedBy, true);
  };
  writes.syncTagColors = [](const Repositories& repositories, QString bandId, bool adoptBandColors, TagColorMap pending,
                            QStringList tagsBefore, QString songId) {
    return syncTagColorsAfterSave(repositories, std::move(bandId), adoptBandColors, std::move(pending),
                                  std::move(tagsBefore), std::move(songId));
  };
  writes.writeTagColors = [](const Repositories& repositories, QString bandId, TagsDialogResult colours) {
    return applyTagEdits(repositories, std::move(bandId), std::move(colours), QSet<QString>());
  };
  writes.attachArt = [](const Repositories& repositories, QByteArray bytes, QString name,
                        QString songId) -> QCoro::Task<> {
    co_await repositories.songArtStore().attach(std::move(bytes), std::move(name), std::move(songId), true);
  };
  return writes;
}

QString SongEditScreen::updatingIdentity() const { return LocalIdentity::instance().updatedBy(); }

void SongEditScreen::save() { run(u"Save song"_s, saveNow()); }

// Rewrites the chart and the link fields together, so saveNow must call it before it reads either
// of them. A chart without a harvest is not touched.
void SongEditScreen::harvestReferenceDirectives() {
  const ReferenceLinkHarvest harvest = harvestReferenceLinks(chartText());
  if (!harvest.changed) return;
  setChartBody(harvest.text);
  const HarvestOutcome outcome = applyReferenceHarvest(harvest, spotifyUrl_, youtubeUrl_, audioUrl_);
  spotifyUrl_ = outcome.spotifyUrl;
  youtubeUrl_ = outcome.youtubeUrl;
  audioUrl_ = outcome.audioUrl;
  if (!outcome.message.isEmpty()) showMessage(outcome.message);
  refresh();
}

// Does the same harvest without changing the form, so that the limit check measures the text a
// save would store.
QString SongEditScreen::chartAsSaved() const {
  const ReferenceLinkHarvest harvest = harvestReferenceLinks(chartText());
  if (harvest.changed) return storageChart(harvest.text, notation_);
  return storageText();
}

// Does nothing until a save has failed on the limit. From then on it follows the edits, and once
// the chart fits, the message becomes empty and the checks stop. An unchanged text is not
// converted again.
void SongEditScreen::recheckChartLimit() {
  if (!chartLimitError_) return;
  const QString text = chartText();
  if (text == chartLimitCheckedText_) return;
  chartLimitCheckedText_ = text;
  const std::optional<QString> message = songChartOverLimitMessage(chartAsSaved());
  if (message != chartLimitError_) {
    chartLimitError_ = message;
    refresh();
  }
}

// Titles are compared trimmed and in lower case, so "Amazing Grace " in the library counts as
// "amazing grace". The first match decides, and a song that getById no longer finds counts as no
// match.
QCoro::Task<std::optional<Song>> SongEditScreen::findTitleMatch(QString title) {
  const QString key = importTitleKey(title);
  // Held locally because args_ goes with the screen, which may be destroyed during the waits
  // below.
  auto repositories = args_.repositories;
  const QList<SongSummary> songs = co_await firstValueOf(repositories->songs().watchAllSummaries(args_.bandId));
  for (const SongSummary& song : songs) {
    if (song.title.trimmed().toLower() == key) {
      std::optional<Song> found = co_await repositories->songs().getById(song.id);
      co_return found;
    }
  }
  co_return std::nullopt;
}

// An empty answer means the dialog was dismissed, which saveNow takes as a reason to stop without
// saving.
QCoro::Task<std::optional<ImportCollision>> SongEditScreen::askImportCollision(QString foundTitle) {
  QCoro::Task<std::optional<ImportCollision>> asked =
      showDialogRoute<ImportCollision>(this, [foundTitle](DialogCloser<ImportCollision> closer) -> QWidget* {
        QvDialogSpec spec;
        spec.title = u"Already in your library"_s;
        QLabel* text =
            plainLabel(u'"' + foundTitle +
                       u"\" is already in this band. Replace it - its setlists and notes stay - or keep both?"_s);
        text->setWordWrap(true);
        text->setObjectName(u"import-collision-text"_s);
        // A wrapped label of an intrinsic-width dialog: its width fixed,
        // its height what the width needs.
        constexpr int kCollisionTextWidth = 380;
        text->setFixedWidth(kCollisionTextWidth);
        text->setMinimumHeight(text->heightForWidth(kCollisionTextWidth));
        spec.content = text;
        spec.confirmLabel = u"Keep both"_s;
        spec.onConfirm = [closer] { closer.close(ImportCollision::keepBoth); };
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.secondaryAction = DialogSecondaryAction{.label = u"Replace existing"_s,
                                                     .icon = viewIconOf(ViewIcon::swapHoriz, 18, QColor(Qt::gray), 2),
                                                     .onPressed = [closer] { closer.close(ImportCollision::replace); },
                                                     .tooltip = u"Replace the existing song in place"_s};
        spec.confirmKey = DialogConfirmKey::enter;
        spec.width = QvDialogWidth::intrinsic;
        spec.titleSize = QvDialogTitleSize::standard;
        return new QvDialog(std::move(spec));
      });
  std::optional<ImportCollision> answer = co_await std::move(asked);
  co_return answer;
}

QCoro::Task<> SongEditScreen::persistPdfChart(QString songId) {
  // A newly chosen PDF wins over a removal, and with neither the stored one is left alone.
  if (stagedPdf_) {
    co_await args_.writes.attachPdf(*args_.repositories, stagedPdf_->bytes, stagedPdf_->name, songId,
                                    updatingIdentity());
  } else if (pdfCleared_) {
    // The reverse of attaching: the flag goes first, so the song is not marked as a PDF chart
    // while its file is already gone.
    co_await args_.repositories->songs().setChartIsPdf(songId, updatingIdentity(), false);
    co_await args_.repositories->pdfChartStore().remove(songId);
  }
}

QCoro::Task<> SongEditScreen::persistSongArt(QString songId) {
  if (stagedArt_) {
    co_await args_.writes.attachArt(*args_.repositories, stagedArt_->bytes, stagedArt_->name, songId);
  } else if (artCleared_) {
    co_await args_.repositories->songArtStore().remove(songId);
  }
}

// A chart over the limit becomes an error that stays with the form, which recheckChartLimit then
// keeps current; the other failures are shown once as a message.
void SongEditScreen::reportSaveFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SongChartTooLongException& tooLong) {
    chartLimitError_ = songChartOverLimitMessage(storageText()).value_or(tooLong.message());
    // Marks this text as checked, so the next check waits for an edit.
    chartLimitCheckedText_ = chartText();
    refresh();
  } catch (const InputLimitException& limit) {
    showMessage(limit.message());
  } catch (const QvError& failure) {
    showMessage(u"Couldn't save this song: "_s + failure.message());
  } catch (const std::exception& failure) {
    showMessage(u"Couldn't save this song: "_s + QString::fromUtf8(failure.what()));
  }
}

namespace {

// Serves the catch-all blocks in saveNow, so it must have an answer even for something that is not
// a std::exception.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const QvError& failure) {
    return failure.message();
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
    return u"unknown error"_s;
  }
}

// A link of spaces is stored as none, and other links lose the spaces around them.
std::optional<QString> blankAsNone(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}

}  // namespace

QCoro::Task<> SongEditScreen::saveNow() {
  // Stops a second Save while one is running, and any Save while a link lookup may still fill in
  // the title.
  if (saving_ || resolvingLink_) co_return;
  const QString titleText = title().trimmed();
  if (titleText.isEmpty()) {
    titleError_ = u"Title is required"_s;
    chartField_->clearFocus();
    refresh();
    afterFirstFrame(titleField_, [field = QPointer<QLineEdit>(titleField_)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
    co_return;
  }
  // Set before the first wait, so that another Save or a row update arriving meanwhile is turned
  // away.
  saving_ = true;
  refresh();
  QPointer<SongEditScreen> self(this);
  // Whatever ends the save while the screen is still shown clears the flag.
  struct SavingFlag {
    QPointer<SongEditScreen> screen;
    ~SavingFlag() {
      // Runs on every way out, exceptions included. A successful save has already cleared the flag
      // before closing the page, so nothing happens here then.
      if (screen && screen->saving_) {
        screen->saving_ = false;
        screen->refresh();
      }
    }
  } flag{self};

  harvestReferenceDirectives();
  const QString storage = storageText();
  const std::optional<QString> spotify = blankAsNone(spotifyUrl_);
  const std::optional<QString> audio = blankAsNone(audioUrl_);
  const std::optional<QString> youtube = blankAsNone(youtubeUrl_);
  // savedSong_ is set when an earlier Save stored the new song but failed in a later step; this
  // Save then updates it.
  const std::optional<Song> toUpdate = baseSong_ ? baseSong_ : savedSong_;
  const bool isNew = !toUpdate;
  std::optional<Song> replaceTarget;
  // Only a new song from a file is checked for its title. A retry after the song was stored is no
  // longer new, so the question does not come again.
  if (isNew && importedFromFile_) {
    const std::optional<Song> match = co_await findTitleMatch(titleText);
    if (!self) co_return;
    if (match) {
      const std::optional<ImportCollision> answer = co_await askImportCollision(match->title);
      if (!self || !answer) co_return;
      if (*answer == ImportCollision::replace) replaceTarget = match;
    }
  }
  const std::optional<int> duration = chartDurationSeconds(storage);
  const std::optional<qint64> durationSeconds = duration ? std::optional<qint64>(*duration) : std::nullopt;
  const QStringList tags = parseTagsText(tags_);
  const QString artistText = artist().trimmed();
  const QString identity = updatingIdentity();
  // Keeps the repositories alive if the screen is destroyed during the save, and later for the
  // Undo toast.
  const std::shared_ptr<const Repositories> repositories = args_.repositories;

  Song written;
  std::optional<SongFileSnapshot> detachedPdf;
  // The error is kept aside so that the screen is checked before anything reports on it.
  std::exception_ptr writeFailure;
  try {
    if (replaceTarget) {
      const Song& target = *replaceTarget;
      SongChanges changes;
      changes.title = titleText;
      // In a replacement, a blank in the form keeps what the library song has: with no artist
      // entered and "Traditional" stored, "Traditional" stays. The chart and the duration always
      // come from the form.
      changes.artist = artistText.isEmpty() ? target.artist : artistText;
      changes.songKey = songKey_ ? songKey_ : target.songKey;
      changes.tempo = tempo_ ? tempo_ : target.tempo;
      changes.tags = tags.isEmpty() ? target.tags : tags;
      changes.durationSeconds = durationSeconds;
      changes.chordproBody = storage;
      changes.spotifyUrl = spotify ? spotify : target.spotifyUrl;
      changes.audioUrl = audio ? audio : target.audioUrl;
      changes.youtubeUrl = youtube ? youtube : target.youtubeUrl;
      changes.updatedBy = identity;
      written = co_await args_.writes.update(*repositories, target, target.copyWith(changes));
      // The old PDF is detached before persistPdfChart can attach a new one, and is kept for the
      // toast's Undo.
      detachedPdf = co_await detachPdfForReplace(*repositories, written, identity);
    } else if (isNew) {
      NewSong song;
      song.bandId = args_.bandId;
      song.title = titleText;
      song.artist = artistText;
      song.updatedBy = identity;
      song.songKey = songKey_;
      song.tempo = tempo_;
      song.tags = tags;
      song.durationSeconds = durationSeconds;
      song.chordproBody = storage;
      song.spotifyUrl = spotify;
      song.audioUrl = audio;
      song.youtubeUrl = youtube;
      written = co_await args_.writes.create(*repositories, std::move(song));
    } else {
      SongChanges changes;
      changes.title = titleText;
      // Unlike in a replacement, an emptied artist or tag list is written as empty.
      changes.artist = artistText;
      changes.tags = tags;
      changes.durationSeconds = durationSeconds;
      changes.chordproBody = storage;
      changes.spotifyUrl = spotify;
      changes.audioUrl = audio;
      changes.youtubeUrl = youtube;
      changes.updatedBy = identity;
      written = co_await args_.writes.update(*repositories, *toUpdate, toUpdate->copyWith(changes));
    }
  } catch (...) {
    writeFailure = std::current_exception();
  }
  if (!self) co_return;
  if (writeFailure) {
    reportSaveFailure(writeFailure);
    co_return;
  }
  // Set as soon as the song is stored, before the steps that can still fail.
  savedSong_ = written;
  if ((isNew || replaceTarget) && args_.onCreated) args_.onCreated(written.id);

  // Tag colours.
  const std::optional<QStringList> previousTags =
      replaceTarget ? std::optional<QStringList>(replaceTarget->tags)
                    : (toUpdate ? std::optional<QStringList>(toUpdate->tags) : std::nullopt);
  // The colours are synced when they were edited, when the tags changed, or when an earlier
  // attempt failed and left tagsBeforeColorSync_ set.
  if ((tagColorsEdited_ || tagsBeforeColorSync_ || written.tags != previousTags.value_or(QStringList()))) {
    // Keeps the tags from before the first attempt. If tag "b" was added to "a" and the colours
    // failed, the stored song may already have both on the retry, while the sync still needs to
    // know that it started from "a".
    if (!tagsBeforeColorSync_) tagsBeforeColorSync_ = previousTags.value_or(QStringList());
    std::exception_ptr colourFailure;
    try {
      co_await args_.writes.syncTagColors(*repositories, args_.bandId, tagColorsEdited_, pendingTagColors_,
                                          *tagsBeforeColorSync_, written.id);
    } catch (...) {
      colourFailure = std::current_exception();
    }
    if (!self) co_return;
    if (colourFailure) {
      showMessage(u"Song saved, but tag colours couldn't be saved: "_s + errorText(colourFailure) +
                  u". Try Save again."_s);
      co_return;
    }
    // Cleared only after success, so that a failed sync can be repeated by the next Save.
    pendingTagColors_ = {};
    tagsBeforeColorSync_.reset();
    tagColorsEdited_ = false;
  }

  std::exception_ptr pdfFailure;
  try {
    co_await persistPdfChart(written.id);
  } catch (...) {
    pdfFailure = std::current_exception();
  }
  if (!self) co_return;
  // The staged PDF is still in place, so saving again retries the attachment.
  if (pdfFailure) {
    debugLog(u"editor: PDF chart step failed: "_s + errorText(pdfFailure));
    showMessage(u"Saved, but the PDF couldn't be attached - try attaching it again."_s);
    co_return;
  }

  const bool artChanged = stagedArt_ || artCleared_;
  std::optional<SongFileSnapshot> artSnapshot;
  std::exception_ptr artFailure;
  try {
    // The old artwork must be captured before persistSongArt replaces or removes it; only a
    // replacement offers an Undo that needs it.
    if (replaceTarget && artChanged) artSnapshot = co_await snapshotArtForReplace(*repositories, replaceTarget->id);
    co_await persistSongArt(written.id);
  } catch (...) {
    artFailure = std::current_exception();
  }
  if (!self) co_return;
  if (artFailure) {
    debugLog(u"editor: artwork step failed: "_s + errorText(artFailure));
    showMessage(u"Saved, but the artwork couldn't be attached - try again."_s);
    co_return;
  }

  takeFocusAway();
  // Looked up while the screen is still in its window, because the toast is shown after the page
  // has closed.
  QPointer<MessageBarHost> host = MessageBarHost::of(this);
  saving_ = false;
  closePage();
  if (replaceTarget && host) {
    ImportReplacement replacement;
    replacement.before = *replaceTarget;
    replacement.after = written;
    replacement.previousPdf = detachedPdf;
    replacement.artReplaced = artChanged;
    replacement.previousArt = artSnapshot;
    // The undo works on copies and not on the screen, which is closed by the time the user can
    // press it.
    showUndoToastOn(host, u"Replaced "_s + quotedLibraryName(replaceTarget->title),
                    [repositories, replacement, identity] {
                      return undoImportReplacements(repositories, QList<ImportReplacement>{replacement}, identity);
                    });
  }
}

void SongEditScreen::closePage() {
  Navigator* navigator = Navigator::of(this);
  if (!navigator) return;
  // The page is this screen or the widget it was pushed inside.
  for (QWidget* page = this; page; page = page->parentWidget()) {
    // Reaching the navigator means that no widget on the way up was a route, so nothing is closed.
    if (page == navigator) return;
    if (navigator->removeRoute(page)) return;
  }
}

}  // namespace qv
