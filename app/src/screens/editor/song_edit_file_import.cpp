// The song editor's chart-file import: the "Import chart file" dialog and
// a file handed to the program, text files through the import core, PDFs
// converted from their text layer or kept as the chart, and the artwork
// lying beside the file.

#include "chordpro/notation.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "import/batch_import_scan.h"
#include "import/chart_draft.h"
#include "import/chart_likeness.h"
#include "pdf/pdf_engine.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/pdf_convert_dialog.h"
#include "screens/editor/sibling_art.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/editor/song_edit_texts.h"
#include "ui/file_dialogs.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr std::chrono::milliseconds kNotTextDuration{4000};
// Both limits are inclusive: a score of 0.7 converts, 0.55 and 0.4 ask the user, and 0.39 keeps
// the PDF.
constexpr double kConvertScore = 0.7;
constexpr double kChooseScore = 0.4;

bool isPdfName(const QString& name) { return name.endsWith(u".pdf"_s, Qt::CaseInsensitive); }

// The file's bytes up to the batch import's cap for its kind (so that one
// file cannot hold the loop); none when it cannot be read or is larger.
QCoro::Task<std::optional<QByteArray>> readCappedFile(QString path, bool pdf) {
  const qint64 cap = pdf ? kMaxImportPdfBytes : kMaxImportTextBytes;
  auto reading = runOnWorker([path, cap]() -> std::optional<QByteArray> {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte over the cap tells a file that just fits from one that is too big
    // without reading the rest: cap + 1 bytes back means refusal. An empty file gives an empty
    // array, which counts as read.
    QByteArray bytes = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > cap) return std::nullopt;
    return bytes;
  });
  std::optional<QByteArray> bytes = co_await reading;
  co_return bytes;
}

// Clears the in-progress mark however the import ends.
struct ImportInProgress {
  QPointer<SongEditScreen> screen;
  bool* flag;
  ~ImportInProgress() {
    if (screen) *flag = false;
  }
};

}  // namespace

// The values follow FormSnapshot's order. The staged PDF and pdfSource_ are not part of it, so an
// undo that needs them gone resets them itself.
FormSnapshot SongEditScreen::formSnapshot() const {
  return {title(), artist(), chartText(), songKey_, tempo_, importRecord_, chartEmpty_};
}

// Puts the form back as it was at the snapshot. The import record and chartEmpty_ are restored
// with the rest, but a difference in those two alone does not start a restore.
void SongEditScreen::restoreFormIfChanged(const FormSnapshot& snapshot) {
  if (!mounted_) return;
  if (title() == snapshot.title && artist() == snapshot.artist && chartText() == snapshot.chart &&
      songKey_ == snapshot.songKey && tempo_ == snapshot.tempo) {
    return;
  }
  // setText() emits textChanged when the text differs, so refreshing_ is raised around just these
  // two calls to mark them as the program's own. refresh() then runs at the end, when the other
  // values are back too.
  refreshing_ = true;
  titleField_->setText(snapshot.title);
  artistField_->setText(snapshot.artist);
  refreshing_ = false;
  restoreChartBody(snapshot.chart, snapshot.record);
  chartEmpty_ = snapshot.chartEmpty;
  songKey_ = snapshot.songKey;
  tempo_ = snapshot.tempo;
  refresh();
}

// Reads the clipboard, shows the file dialog, reads the chosen file and passes it to
// importFileBytes(). With popOnCancel a dismissed dialog also closes the page, unless the form is
// dirty. The screen may be destroyed during a wait, so self is tested after each one before a
// member is touched.
QCoro::Task<> SongEditScreen::pickChartFile(bool popOnCancel) {
  if (!isNewSong() || importInProgress_) co_return;
  QPointer<SongEditScreen> self(this);
  // Taken before the first wait, so that a cancel or a failed read also takes back changes made to
  // the form in the meantime.
  const FormSnapshot snapshot = formSnapshot();
  importInProgress_ = true;
  // Lives in the coroutine frame until the awaited import below has ended, so the flag keeps a
  // second import out for the whole time.
  const ImportInProgress mark{self, &importInProgress_};
  QCoro::Task<std::optional<QString>> reading = readClipboardText();
  const std::optional<QString> clipboard = co_await std::move(reading);
  if (self && clipboard) clipboardAtPick_ = clipboard->trimmed();
  if (!self) co_return;
  const QStringList extensions{u"cho"_s, u"chopro"_s, u"chordpro"_s, u"crd"_s,
                               u"pro"_s, u"onsong"_s, u"txt"_s,      u"pdf"_s};
  QCoro::Task<std::optional<PickedFile>> picking =
      pickFile(this, u"Import chart file"_s, FileTypeFilter::custom, extensions);
  const std::optional<PickedFile> file = co_await std::move(picking);
  if (!self) co_return;
  std::optional<QByteArray> bytes;
  if (file) {
    QCoro::Task<std::optional<QByteArray>> fileReading = readCappedFile(file->path, isPdfName(file->name));
    bytes = co_await std::move(fileReading);
    if (!self) co_return;
    if (!bytes) showMessage(u"Import failed: Couldn't read \""_s + file->name + u"\"."_s);
  }
  if (!bytes) {
    restoreFormIfChanged(snapshot);
    // Missing bytes mean either a dismissed dialog or a failed read; only the first, where file is
    // empty, may close the page. isDirty() is asked after the form has been restored.
    if (!file && popOnCancel && !isDirty()) {
      takeFocusAway();
      closePage();
    }
    co_return;
  }
  QCoro::Task<> importing = importFileBytes(*bytes, file->name, file->path, snapshot);
  co_await std::move(importing);
}

// Follows the same steps as pickChartFile() for a path already known, without the dialog. A failed
// read goes to the log only, with no message on screen.
QCoro::Task<> SongEditScreen::importFromUri(QString path) {
  if (!isNewSong() || importInProgress_) co_return;
  QPointer<SongEditScreen> self(this);
  const FormSnapshot snapshot = formSnapshot();
  importInProgress_ = true;
  const ImportInProgress mark{self, &importInProgress_};
  QCoro::Task<std::optional<QString>> reading = readClipboardText();
  const std::optional<QString> clipboard = co_await std::move(reading);
  if (self && clipboard) clipboardAtPick_ = clipboard->trimmed();
  if (!self) co_return;
  const QString name = QFileInfo(path).fileName();
  QCoro::Task<std::optional<QByteArray>> fileReading = readCappedFile(path, isPdfName(name));
  const std::optional<QByteArray> bytes = co_await std::move(fileReading);
  if (!self) co_return;
  if (!bytes) {
    debugLog(u"SongEditScreen: _importFromUri read failed: Couldn't read "_s + path + u"\n"_s);
    restoreFormIfChanged(snapshot);
    co_return;
  }
  QCoro::Task<> importing = importFileBytes(*bytes, name, path, snapshot);
  co_await std::move(importing);
}

// Turns the bytes into the chart or keeps them as a PDF, judging the kind by the name's ending.
// The arguments are taken by value because they must outlast the waits. Artwork is looked up first
// but staged last, so an import given up on the way stages none.
QCoro::Task<> SongEditScreen::importFileBytes(QByteArray bytes, QString name, std::optional<QString> path,
                                              FormSnapshot snapshot) {
  QPointer<SongEditScreen> self(this);
  std::optional<SiblingArt> art;
  if (path) {
    QCoro::Task<std::optional<SiblingArt>> finding = findSiblingArt(*path);
    art = co_await std::move(finding);
    if (!self) co_return;
  }
  std::optional<PdfImportDefault> decision;
  QString text;
  if (isPdfName(name)) {
    PdfTextExtraction extraction;
    // Held for the wait: the engine outlives its jobs.
    const std::shared_ptr<PdfEngine> engine = pdfEngine();
    // C++ allows no co_await in a catch handler, and the branch without a text layer awaits
    // stageArt(), so the handlers only note the failure.
    enum class Failure { none, unreadable, noTextLayer } failure = Failure::none;
    QCoro::Task<PdfTextExtraction> extracting = extractPdfText(*engine, bytes);
    try {
      extraction = co_await std::move(extracting);
    } catch (const PdfUnreadableException&) {
      failure = Failure::unreadable;
    } catch (const PdfNoTextLayerException&) {
      failure = Failure::noTextLayer;
    }
    if (!self) co_return;
    if (failure == Failure::unreadable) {
      // Bytes that are no PDF at all are never kept as the chart.
      restoreFormIfChanged(snapshot);
      showMessage(u"Couldn't read \""_s + name + u"\" as a PDF - chart unchanged."_s);
      co_return;
    }
    if (failure == Failure::noTextLayer) {
      restoreFormIfChanged(snapshot);
      keepPdfWithoutText({bytes, name}, snapshot);
      importedFromFile_ = true;
      // Artwork already staged wins over the image found beside the file.
      if (art && !stagedArt_) {
        QCoro::Task<> staging = stageArt(art->fileName, art->bytes);
        co_await std::move(staging);
      }
      co_return;
    }
    const double score = args_.scoreLikeness ? args_.scoreLikeness(extraction.text, extraction.pageCount)
                                             : scoreChartLikeness(extraction.text, extraction.pageCount).score;
    decision = score >= kConvertScore  ? PdfImportDefault::convert
               : score >= kChooseScore ? PdfImportDefault::choose
                                       : PdfImportDefault::keepPdf;
    if (*decision == PdfImportDefault::choose) {
      QCoro::Task<std::optional<PdfImportDefault>> asking = askConvertOrKeepPdf(bytes, extraction.text);
      const std::optional<PdfImportDefault> answer = co_await std::move(asking);
      if (!self) co_return;
      // A dismissed question drops the import before this PDF has been stored in pdfSource_.
      if (!answer) {
        restoreFormIfChanged(snapshot);
        co_return;
      }
      decision = answer;
    }
    // keepAsPdf() gives up without a source, so it is set before the steps that may lead there.
    pdfSource_ = PdfSource{bytes, name};
    text = extraction.text;
  } else {
    text = QString::fromUtf8(bytes);
    if (looksBinary(text)) {
      restoreFormIfChanged(snapshot);
      if (MessageBarHost* host = MessageBarHost::of(this)) host->showMessage(u"Not a text file"_s, kNotTextDuration);
      co_return;
    }
    pdfSource_.reset();
  }
  QCoro::Task<> importing = applyImport(text);
  co_await std::move(importing);
  if (!self) co_return;
  // The conversion runs even when the PDF is to be kept, so that the converted text can be brought
  // back from the status.
  if (decision == PdfImportDefault::keepPdf) keepPdfOverConversion();
  importedFromFile_ = true;
  if (art && !stagedArt_) {
    QCoro::Task<> staging = stageArt(art->fileName, art->bytes);
    co_await std::move(staging);
  }
}

// Makes the PDF the chart when there is no text to convert. A blank title is filled from the file
// name; the undo restores the snapshot first and then sets that title again, so it survives.
void SongEditScreen::keepPdfWithoutText(const PdfSource& pdf, const FormSnapshot& snapshot) {
  pdfSource_ = pdf;
  stagedPdf_ = StagedSongFile{pdf.bytes, pdf.name};
  pdfCleared_ = false;
  if (title().trimmed().isEmpty()) setTitle(titleFromFileName(pdf.name));
  const QString titleAfter = title();
  StatusAction action;
  action.message = u"Kept as PDF - stays on this device"_s;
  action.detail =
      u"No text layer to convert, so the PDF itself is the chart. PDF charts stay on this device and don't sync to "
      u"your band."_s;
  QPointer<SongEditScreen> self(this);
  action.undo = [self, snapshot, titleAfter] {
    if (!self) return;
    self->stagedPdf_.reset();
    self->pdfSource_.reset();
    self->restoreFormIfChanged(snapshot);
    self->setTitle(titleAfter);
    self->setStatus(std::nullopt);
  };
  setStatus(std::move(action));
}

// Swaps the converted chart for its PDF, after saving the text, import record, status and
// pdfCleared_ that restoreConversion puts back. The title is saved only once it has been filled
// in, so going back keeps it.
void SongEditScreen::keepAsPdf() {
  if (!pdfSource_) return;
  const QString chart = chartText();
  const ImportRecord record = importRecord_;
  const std::optional<StatusAction> kept = status_;
  const bool pdfClearedBefore = pdfCleared_;
  if (title().trimmed().isEmpty()) setTitle(titleFromFileName(pdfSource_->name));
  const QString titleKept = title();
  stagedPdf_ = StagedSongFile{pdfSource_->bytes, pdfSource_->name};
  pdfCleared_ = false;
  // Copied before restoreChartBody() and put back after it, so the source stays whatever that call
  // does to pdfSource_.
  const PdfSource source = *pdfSource_;
  restoreChartBody(QString(), ImportRecord{});
  pdfSource_ = source;
  chartEmpty_ = true;
  QPointer<SongEditScreen> self(this);
  auto restoreConversion = [self, chart, record, kept, pdfClearedBefore, titleKept] {
    if (!self) return;
    self->stagedPdf_.reset();
    self->pdfCleared_ = pdfClearedBefore;
    self->setTitle(titleKept);
    self->restoreChartBody(chart, record);
    self->chartEmpty_ = chart.trimmed().isEmpty();
    self->setStatus(kept);
  };
  StatusAction action;
  action.message = u"Kept as PDF - stays on this device"_s;
  action.detail = u"The PDF is this song's chart. PDF charts stay on this device and don't sync to your band."_s;
  action.undo = restoreConversion;
  // The way back to text is offered only if the earlier status offered keepAsPdf;
  // keepPdfOverConversion() tests the same thing first and builds its undo on this closure.
  if (kept && kept->keepAsPdf) action.convertText = restoreConversion;
  setStatus(std::move(action));
}

// Runs after applyImport() and does nothing unless the status offers keepAsPdf. The two ways back
// differ: convertText goes one step, to the converted chart, while undo goes two, first to that
// chart and then through the conversion's own undo.
void SongEditScreen::keepPdfOverConversion() {
  if (!status_ || !status_->keepAsPdf) return;
  const StatusAction conversion = *status_;
  keepAsPdf();
  StatusAction action = *status_;
  const std::function<void()> restoreConversion = action.convertText;
  action.detail =
      u"This PDF doesn't read like a chord chart, so the PDF itself is the chart. PDF charts stay on this device and "
      u"don't sync to your band."_s;
  action.undo = [restoreConversion, conversionUndo = conversion.undo] {
    // Copied first: restoring replaces the status that holds this action.
    const std::function<void()> restore = restoreConversion;
    const std::function<void()> undo = conversionUndo;
    restore();
    if (undo) undo();
  };
  setStatus(std::move(action));
}

// Builds a draft only to show in the dialog how the converted chart would look; the form is not
// touched. An empty answer makes importFileBytes() drop the import.
QCoro::Task<std::optional<PdfImportDefault>> SongEditScreen::askConvertOrKeepPdf(QByteArray bytes, QString text) {
  const SongDraft draft = buildChartDraft(detectImport(text), text);
  QCoro::Task<std::optional<PdfImportDefault>> asking =
      askConvertOrKeepPdfDialog(this, pdfEngine(), bytes, displayChart(draft.chordPro, notation_));
  std::optional<PdfImportDefault> answer = co_await std::move(asking);
  co_return answer;
}

// An engine passed in wins. Otherwise one is made on the first call and kept, so later imports in
// this screen reuse it.
std::shared_ptr<PdfEngine> SongEditScreen::pdfEngine() {
  if (args_.pdfEngine) return args_.pdfEngine;
  if (!ownPdfEngine_) ownPdfEngine_ = std::make_shared<PdfEngine>();
  return ownPdfEngine_;
}

}  // namespace qv
