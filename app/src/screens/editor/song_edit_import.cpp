// The song editor's import core: a text arriving by paste, from the
// clipboard or from a file becomes a chart or a link in the form, announced
// by the status chip with its undo; the chart field's paste rules and the
// clipboard check on the return to the foreground.

#include "chordpro/notation.h"
#include "core/text.h"
#include "export/metadata_merge.h"
#include "import/chart_draft.h"
#include "reference/audio_url_guard.h"
#include "reference/youtube_metadata_service.h"
#include "repositories/repositories.h"
#include "screens/editor/chart_paste_rules.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/clipboard_autofill_on_resume.h"
#include "screens/editor/same_clipboard_paste_guard.h"
#include "screens/editor/song_edit_screen.h"
#include "ui/foundation/navigator.h"
#include "ui/players/player_scopes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Turns incoming text into changes to the form. detectImport names the format, and applyImport
// sends links to applyLinkImport and other text to applyChartImport. Both record the form before
// they write to it, so that the status chip can undo the import. importRecord_ is the shared
// memory: the latest import writes it, and handleChartChanged reads it to tell a repeated paste,
// or a paste over an auto-filled chart, from ordinary typing. Work that waits holds the screen
// through a QPointer and checks it again afterwards.
QString readingNote(ChordReading reading) {
  return reading == ChordReading::german ? u"Chords read as German notation (B = B♭, H = B)"_s
                                         : u"Chords read as standard notation (B = B)"_s;
}

bool isLinkFormat(DetectedFormat format) {
  return format == DetectedFormat::spotifyLink || format == DetectedFormat::youtubeLink ||
         format == DetectedFormat::youtubePlaylist;
}

// The chip's message for a conversion; empty when it says nothing.
QString conversionMessage(DetectedFormat format, const SongDraft& draft, const ChartImportOptions& options) {
  // A format named after its source wins over the general messages: a Genius text filled in from
  // the clipboard says "Converted from Genius", not "Imported from clipboard". An empty result
  // gives no chip unless applyChartImport has a reading note to show.
  switch (format) {
    case DetectedFormat::genius: return u"Converted from Genius"_s;
    case DetectedFormat::onSong: return u"Converted from OnSong"_s;
    case DetectedFormat::ultimateGuitar: return u"Converted from Ultimate Guitar"_s;
    default: break;
  }
  if (draft.structureChanged) return u"Cleaned up the text"_s;
  if (options.silentAutofill) return u"Imported from clipboard"_s;
  if (options.replacesAutofill) return u"Replaced the auto-filled chart"_s;
  return {};
}

// The link a draft carries, taken into a field: it replaces the field of
// a new song and only fills an empty one of an existing song.
void takeDraftLink(std::optional<QString>& field, const std::optional<QString>& link, bool newSong) {
  // A draft without a link never clears the field, and a field holding only spaces counts as
  // empty.
  if (!link || link->isEmpty()) return;
  if (newSong || !field || field->trimmed().isEmpty()) field = link;
}

}  // namespace

// Under German notation detection runs on the text as readImportSource rewrites it, as it does in
// applyChartImport.
DetectedFormat SongEditScreen::detectImport(const QString& text) const {
  if (notation_ == ChordNotation::german) return detectFormat(readImportSource(text).text);
  return detectFormat(text);
}

// A forced format skips detection, which is how the chip's format change gets its way. Text
// detected as empty leaves the form and the chip as they are.
QCoro::Task<> SongEditScreen::applyImport(QString text, ChartImportOptions options) {
  const DetectedFormat format = options.forced ? *options.forced : detectImport(text);
  if (format == DetectedFormat::empty) co_return;
  if (isLinkFormat(format)) {
    QCoro::Task<> importing = applyLinkImport(format, std::move(text));
    co_await std::move(importing);
    co_return;
  }
  applyChartImport(format, std::move(text), std::move(options));
}

// Runs without suspending: it converts the text, records the undo, builds the chip's actions and
// only then writes to the form.
void SongEditScreen::applyChartImport(DetectedFormat format, QString text, ChartImportOptions options) {
  QString source = text;
  bool standardSource = false;
  bool bareB = false;
  ChordReading reading = ChordReading::german;
  if (notation_ == ChordNotation::german) {
    standardSource = options.standardSource || isOwnClipboardExport(text);
    // An explicitly chosen reading wins; otherwise a standard source, such as the app's own
    // export, is read as standard and everything else as German.
    reading = options.reading ? *options.reading : (standardSource ? ChordReading::standard : ChordReading::german);
    const ImportSourceReading read = readImportSource(text, reading == ChordReading::standard);
    source = read.text;
    bareB = read.hasBareB;
    // The rewritten text may be detected differently from the raw text, so the format is taken
    // again unless it was forced.
    if (!options.forced) format = detectFormat(source);
  }
  const SongDraft draft = buildChartDraft(format, source);
  const QString body = displayChart(draft.chordPro, notation_);
  // The first import is noted when it holds a bare B. A re-import that carries a chosen reading is
  // noted as well, whatever its bareB says, so the user can switch back.
  const bool noted = notation_ == ChordNotation::german && !standardSource && (options.reading.has_value() || bareB);
  // A re-import can hand over the undo of the first import, so that Undo returns to the form
  // before both. Otherwise the form is recorded here, before any field changes.
  const ImportUndo undo = options.undo ? *options.undo : importUndo();
  // A re-import passes the origin on by itself: the record still counts as auto-filled, while the
  // message no longer says that the text came from the clipboard.
  const bool autofill = options.autofillOrigin.value_or(options.silentAutofill);
  QString message = pdfSource_ ? u"Converted from PDF"_s : conversionMessage(format, draft, options);

  std::optional<StatusAction> status;
  if (!message.isEmpty() || noted) {
    QStringList parts;
    if (!message.isEmpty()) parts << message;
    if (noted) parts << readingNote(reading);
    StatusAction action;
    action.message = parts.join(u" · "_s);
    QPointer<SongEditScreen> self(this);
    action.undo = [self, undo] {
      if (self) self->restoreImportUndo(undo);
    };
    const bool sourceStandard = options.standardSource;
    const std::optional<DetectedFormat> forced = options.forced;
    // Converts the raw text again, not the chart it became. It goes through applyImport because
    // the chosen format may be a link.
    action.changeFormat = [self, text, autofill, sourceStandard, noted, reading, undo](DetectedFormat chosen) {
      if (!self) return;
      ChartImportOptions again;
      again.forced = chosen;
      again.autofillOrigin = autofill;
      again.standardSource = sourceStandard;
      if (noted) {
        again.reading = reading;
        again.undo = undo;
      }
      self->run(u"Change format"_s, self->applyImport(text, std::move(again)));
    };
    if (pdfSource_) {
      action.keepAsPdf = [self] {
        if (self) self->keepAsPdf();
      };
    }
    if (noted) {
      // Flips the reading and keeps the first undo. The forced format is handed on too; when there
      // is none, the text is detected again under the new reading.
      action.changeReading = [self, format, text, forced, autofill, reading, undo] {
        if (!self) return;
        ChartImportOptions again;
        again.forced = forced;
        again.autofillOrigin = autofill;
        again.reading = reading == ChordReading::german ? ChordReading::standard : ChordReading::german;
        again.undo = undo;
        self->applyChartImport(format, text, std::move(again));
      };
    }
    status = std::move(action);
  }

  const bool newSong = isNewSong();
  refreshing_ = true;
  // In a new song the draft's title and artist replace what is there; in an existing song they
  // only fill blank fields.
  if (!draft.title.isEmpty() && (newSong || title().trimmed().isEmpty())) titleField_->setText(draft.title);
  if (!draft.artist.isEmpty() && (newSong || artist().trimmed().isEmpty())) artistField_->setText(draft.artist);
  refreshing_ = false;
  putChart(body);
  // A kept key beats the draft's key, and a draft without a key leaves the current one.
  if (options.keptKey) {
    songKey_ = options.keptKey;
  } else if (draft.key) {
    songKey_ = draft.key;
  }
  if (draft.tempo) tempo_ = draft.tempo;
  takeDraftLink(spotifyUrl_, draft.spotifyUrl, newSong);
  takeDraftLink(youtubeUrl_, draft.youtubeUrl, newSong);
  if (draft.audioUrl && !audioUrlRejection(*draft.audioUrl)) takeDraftLink(audioUrl_, draft.audioUrl, newSong);
  chartEmpty_ = body.trimmed().isEmpty();
  // body is the chart as displayed, which handleChartChanged compares with later edits. Callers
  // that give no clipboardRaw have either set it in importRecord_ beforehand or want the earlier
  // one kept.
  importRecord_ = {body, options.clipboardRaw ? options.clipboardRaw : importRecord_.clipboardRaw, autofill};
  if (titleError_ && !title().trimmed().isEmpty()) titleError_.reset();
  setStatus(std::move(status));
}

// Works in two stages: the link and its chip appear at once, then a lookup fills in title and
// artist. Unlike takeDraftLink, it replaces a link that is already there.
QCoro::Task<> SongEditScreen::applyLinkImport(DetectedFormat format, QString text, bool clearBody) {
  const SongDraft draft = buildChartDraft(format, text);
  struct Kept {
    std::optional<QString> spotify, youtube;
    QString title, artist, chart;
    ImportRecord record;
  };
  const Kept kept{spotifyUrl_, youtubeUrl_, title(), artist(), chartText(), importRecord_};
  if (draft.spotifyUrl) spotifyUrl_ = draft.spotifyUrl;
  if (draft.youtubeUrl) youtubeUrl_ = draft.youtubeUrl;
  if (clearBody) {
    putChart(QString());
    chartEmpty_ = true;
  }
  StatusAction action;
  action.message = format == DetectedFormat::youtubePlaylist ? u"Playlist link added - no title or artwork"_s
                   : format == DetectedFormat::spotifyLink   ? u"Spotify track added to chart"_s
                                                             : u"YouTube video added to chart"_s;
  QPointer<SongEditScreen> self(this);
  // Title and artist are put back too, because the lookup may have filled them after the chip
  // appeared.
  action.undo = [self, kept, clearBody] {
    if (!self) return;
    self->spotifyUrl_ = kept.spotify;
    self->youtubeUrl_ = kept.youtube;
    self->refreshing_ = true;
    self->titleField_->setText(kept.title);
    self->artistField_->setText(kept.artist);
    self->refreshing_ = false;
    if (clearBody) self->restoreChartBody(kept.chart, kept.record);
    self->setStatus(std::nullopt);
  };
  setStatus(std::move(action));
  if (format == DetectedFormat::youtubePlaylist) co_return;

  // saveNow refuses to start while this is set, so a song is not saved before the lookup has had
  // its chance to supply the title.
  resolvingLink_ = true;
  refresh();
  // Held for the lookup: the services outlive its wait.
  spotifyMetadata();
  youtubeMetadata();
  // The two calls above are made to fill the members. These copies live in the coroutine's frame
  // and keep the services alive even if the screen is destroyed during the wait.
  const std::shared_ptr<SpotifyMetadataService> spotify = spotifyMetadata_;
  const std::shared_ptr<YoutubeMetadataService> youtube = youtubeMetadata_;
  SongDraft resolved;
  QCoro::Task<SongDraft> resolving = resolveChartDraft(format, text, *spotify, *youtube);
  try {
    resolved = co_await std::move(resolving);
  } catch (...) {
    // The services never fail; a lookup that did anyway finds nothing.
  }
  if (!self) co_return;
  resolvingLink_ = false;
  refreshing_ = true;
  // The fields are read after the wait, so a title typed during the lookup stays, even in a new
  // song.
  if (!resolved.title.isEmpty() && title().trimmed().isEmpty()) titleField_->setText(resolved.title);
  if (!resolved.artist.isEmpty() && artist().trimmed().isEmpty()) artistField_->setText(resolved.artist);
  refreshing_ = false;
  if (format == DetectedFormat::spotifyLink && resolved.suggestYoutubeSearch) showYoutubeSearchHint_ = true;
  refresh();
}

SpotifyMetadataService& SongEditScreen::spotifyMetadata() {
  if (!spotifyMetadata_) spotifyMetadata_ = SpotifyMetadataScope::resolve(this, args_.repositories->oembedCache());
  return *spotifyMetadata_;
}

YoutubeMetadataService& SongEditScreen::youtubeMetadata() {
  if (!youtubeMetadata_) youtubeMetadata_ = YoutubeMetadataScope::resolve(this);
  return *youtubeMetadata_;
}

// --- The form's chart and the import record ---

void SongEditScreen::putChart(const QString& text) {
  setChartBody(text);
  // Leaves the cursor after the last character, so that typing continues at the end of the chart.
  QTextCursor cursor = chartField_->textCursor();
  cursor.movePosition(QTextCursor::End);
  chartField_->setTextCursor(cursor);
}

// The record is set after the text, so that nothing the text change does to importRecord_
// survives.
void SongEditScreen::restoreChartBody(const QString& text, ImportRecord record) {
  putChart(text);
  importRecord_ = std::move(record);
}

// clipboardRaw stays: the paste guard on the title field still asks for it after the chart was
// edited.
void SongEditScreen::clearImportedBody() {
  importRecord_.body.reset();
  importRecord_.wasAutofill = false;
}

ImportUndo SongEditScreen::importUndo() const {
  return {title(), artist(), chartText(), importRecord_, songKey_, tempo_, spotifyUrl_, youtubeUrl_, audioUrl_};
}

void SongEditScreen::restoreImportUndo(const ImportUndo& undo) {
  refreshing_ = true;
  titleField_->setText(undo.title);
  artistField_->setText(undo.artist);
  refreshing_ = false;
  restoreChartBody(undo.chart, undo.record);
  previewing_ = false;
  songKey_ = undo.songKey;
  tempo_ = undo.tempo;
  spotifyUrl_ = undo.spotifyUrl;
  youtubeUrl_ = undo.youtubeUrl;
  audioUrl_ = undo.audioUrl;
  chartEmpty_ = undo.chart.trimmed().isEmpty();
  // Comes last, because it drops the stored action whose callback holds the undo being read here.
  setStatus(std::nullopt);
}

void SongEditScreen::setStatus(std::optional<StatusAction> status) {
  status_ = std::move(status);
  // This can be reached from the chip's own Undo, so the old chip is hidden now and deleted only
  // when control is back in the event loop.
  if (statusChip_) {
    statusChip_->hide();
    statusChip_->deleteLater();
    statusChip_ = nullptr;
  }
  if (status_) {
    statusChip_ = new StatusChip(*status_, statusHost_);
    statusChip_->setObjectName(u"song-status-chip"_s);
    statusHost_->layout()->addWidget(statusChip_);
  }
  statusHost_->setVisible(status_.has_value());
  refresh();
}

// --- The chart field's edits ---

void SongEditScreen::handleChartChanged(const QString& text) {
  // Typing and pasting both arrive here, and comparing the old text with the new tells them apart.
  // The cases go from narrow to general: a repeated paste, a paste over an auto-filled chart, then
  // an edit that may be an import.
  const QString before = chartBeforeEdit_;
  // The program put this text in meanwhile.
  if (text == before) return;
  chartBeforeEdit_ = text;
  const ImportRecord record = importRecord_;
  // The size test spares the search when both texts cannot fit: with a body of 200 characters and
  // a raw text of 150, anything under 350 is no repeated paste.
  if (record.body && record.clipboardRaw && !record.clipboardRaw->isEmpty() &&
      text.size() >= record.body->size() + record.clipboardRaw->size()) {
    const qsizetype at = text.indexOf(*record.clipboardRaw);
    if (at >= 0 && QString(text).remove(at, record.clipboardRaw->size()) == *record.body) {
      // The same text pasted again into the chart it was converted into.
      restoreChartBody(*record.body, record);
      return;
    }
  }
  // A hand edit ends the PDF origin, so a later import is not announced as converted from PDF.
  pdfSource_.reset();
  const bool wasEmpty = before.trimmed().isEmpty();
  chartEmpty_ = text.trimmed().isEmpty();
  const bool newSong = isNewSong();
  if (newSong && !wasEmpty && importRecord_.wasAutofill && importRecord_.body) {
    const std::optional<QString> fresh =
        freshImportFromEdit(*importRecord_.body, text, chartField_->textCursor().position());
    if (fresh) {
      // Back to the auto-filled chart first, so that the undo holds it.
      const ImportRecord autofill = importRecord_;
      putChart(*autofill.body);
      ChartImportOptions options;
      // The undo takes the record copied before putChart, whatever that call left in
      // importRecord_.
      options.undo = importUndo();
      options.undo->record = autofill;
      options.replacesAutofill = true;
      options.clipboardRaw = *fresh;
      applyChartImport(detectImport(*fresh), *fresh, std::move(options));
      return;
    }
  }
  // The chip's Undo would put back the whole earlier chart and lose this edit, so the chip goes.
  if (status_) setStatus(std::nullopt);
  clearImportedBody();
  // A new song imports only into a chart that was empty; later edits are left as typed.
  if (newSong && !wasEmpty) return;
  const DetectedFormat format = detectImport(text);
  if (format == DetectedFormat::empty) return;
  // In an existing song a single typed character is too little to count as a paste, and a text
  // whose format stays the same is not converted again.
  if (!newSong && (insertedCharacterCount(before, text) < 2 || format == detectImport(before))) return;
  if (format == DetectedFormat::plainText && !text.contains(u'\n')) return;
  if (!newSong && (!isConfidentlyDetected(format) || isLinkFormat(format) || format == DetectedFormat::chordPro)) {
    return;
  }
  // Must be set before the import, which keeps this value when its options carry none. Undo
  // returns to the text as pasted, since the field already holds it.
  importRecord_.clipboardRaw = text;
  run(u"Pasted chart import"_s, applyImport(text));
}

// --- The clipboard ---

QCoro::Task<std::optional<QString>> SongEditScreen::readClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // A clipboard that cannot be read gives "" and counts as empty.
  if (!clipboard) co_return std::nullopt;
  QString text = clipboard->text();
  if (text.isEmpty()) co_return std::nullopt;
  co_return text;
}

bool SongEditScreen::clipboardCheckMayRun() const {
  // Asked before and after the clipboard is read, because the screen may be covered or a file
  // import may start in between.
  return mounted_ && isVisible() && isRouteCurrent(this) && !importInProgress_;
}

QCoro::Task<> SongEditScreen::recheckClipboardOnResume() {
  if (!clipboardCheckMayRun()) co_return;
  QPointer<SongEditScreen> self(this);
  QCoro::Task<std::optional<QString>> reading = readClipboardText();
  const std::optional<QString> raw = co_await std::move(reading);
  if (!self || !clipboardCheckMayRun() || !raw) co_return;
  const QString trimmed = trimUnicode(*raw);
  // Remembering the last auto-filled text keeps an undone import from coming back on the next
  // resume while the clipboard is unchanged.
  if (trimmed.isEmpty() || trimmed == lastAutofilledClipboard_ || trimmed == clipboardAtPick_ ||
      isOwnClipboardExport(trimmed)) {
    co_return;
  }
  const DetectedFormat format = detectImport(trimmed);
  if (isLinkFormat(format)) {
    const std::optional<QString>& field = format == DetectedFormat::spotifyLink ? spotifyUrl_ : youtubeUrl_;
    if (field && !field->trimmed().isEmpty()) co_return;
    // Recorded before the wait, so that a second resume during the lookup does not import the same
    // link again.
    lastAutofilledClipboard_ = trimmed;
    importRecord_.clipboardRaw = *raw;
    // The link never went into the chart, so the chart is not cleared.
    QCoro::Task<> importing = applyLinkImport(format, trimmed, false);
    co_await std::move(importing);
    co_return;
  }
  // Chart text has stricter terms than a link: only a new song with an empty, unfocused chart
  // takes it, so that it never lands where the user is typing.
  if (!isNewSong() || !chartEmpty_ || chartField_->hasFocus() || !isConfidentlyDetected(format)) co_return;
  lastAutofilledClipboard_ = trimmed;
  importRecord_.clipboardRaw = *raw;
  pdfSource_.reset();
  ChartImportOptions options;
  options.silentAutofill = true;
  QCoro::Task<> importing = applyImport(*raw, std::move(options));
  co_await std::move(importing);
}

void SongEditScreen::installClipboardWatch() {
  // The guard gets a function instead of a text, so it asks for the latest import's raw text when
  // it needs it.
  new SameClipboardPasteGuard(titleField_, [this] { return importRecord_.clipboardRaw; });
  clipboardResume_ =
      std::make_unique<ClipboardAutofillOnResume>([this] { run(u"Clipboard check"_s, recheckClipboardOnResume()); });
  clipboardResume_->startClipboardAutofillOnResume();
}

}  // namespace qv
