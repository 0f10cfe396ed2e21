/*
 * Turns the chart files of a folder, or a list of opened files, into rows that a batch import can
 * offer for choosing. `scanFolderForImport` lists the entries, sorts charts and pictures by name,
 * and reads the library titles once. Then it handles one chart at a time: the bytes are read on a
 * worker, turned into a draft and checked against the field limits. The result is compared with
 * the library and with the titles met earlier in the scan. A file that cannot be read becomes an
 * unreadable row, while a failed listing or library read fails the whole task.
 */
#include "import/batch_import_scan.h"

#include "core/file_system.h"
#include "core/first_value.h"
#include "core/text.h"
#include "core/worker_run.h"
#include "import/chord_line.h"
#include "import/detect.h"
#include "import/import_text.h"
#include "import/pdf_import.h"
#include "records/entity_limits.h"
#include "records/field_utils.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"

#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// Compared with the lower-cased result of `extensionOf`. Of these only "pdf" takes the PDF path;
// the others are read as text.
const QStringList kChartExtensions{u"cho"_s, u"chopro"_s, u"chordpro"_s, u"crd"_s,
                                   u"pro"_s, u"onsong"_s, u"txt"_s,      u"pdf"_s};
// In the order of preference among images of one base name.
const QStringList kArtExtensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};

// Stands in for the actual read error, which the row does not carry.
const QString kUnreadableFile = u"Couldn't read this file"_s;
const QString kPdfLabel = u"PDF"_s;
const QString kPlainTextLabel = u"Plain text"_s;

// ---- Reading files ----

[[noreturn]] void refuseRead(const QString& path, const QString& why) {
  throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, why));
}

// A file of exactly `maxBytes` passes. With no limit only the file type is checked.
void checkRegularFile(const QString& path, const struct stat& status, std::optional<qint64> maxBytes) {
  if (!S_ISREG(status.st_mode)) refuseRead(path, QStringLiteral("not a regular file"));
  if (maxBytes && status.st_size > *maxBytes) refuseRead(path, QStringLiteral("larger than %1 bytes").arg(*maxBytes));
}

// Owns an open descriptor and closes it on each way out of the reader, including when `refuseRead`
// throws. It must be given a valid descriptor. Copying is deleted because two owners would close
// the same number twice, and by then it could belong to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole of a regular file of at most `maxBytes`. The type is checked
// before the file is opened, so that a FIFO is never opened and cannot
// block, and again on the open file (non-blocking), in case the path was
// swapped meanwhile; a file that grows past the limit while it is read is
// refused too.
QByteArray readRegularFile(const QString& path, std::optional<qint64> maxBytes) {
  const QByteArray native = QFile::encodeName(path);
  struct stat status {};
  if (::stat(native.constData(), &status) != 0) refuseRead(path, qt_error_string(errno));
  checkRegularFile(path, status, maxBytes);
  // O_NOCTTY keeps a terminal swapped in at this path from becoming the controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) refuseRead(path, qt_error_string(errno));
  const FileDescriptor file(fd);
  if (::fstat(file.get(), &status) != 0) refuseRead(path, qt_error_string(errno));
  checkRegularFile(path, status, maxBytes);

  const qint64 limit = maxBytes.value_or(std::numeric_limits<qint64>::max() - 1);
  // The spare byte lets the end of the file show without growing the buffer. For a 10-byte file
  // the buffer holds 11: one read fills 10, and the next asks for 1 and gets 0.
  QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
  qint64 filled = 0;
  for (;;) {
    // A full buffer must grow before the next read, since a request for 0 bytes returns 0 and
    // would pass for the end of the file. It grows by half, or by at least 64 KiB: a full 11-byte
    // buffer becomes 65547 bytes.
    if (filled == bytes.size()) bytes.resize(bytes.size() + std::max<qsizetype>(bytes.size() / 2, 64 * 1024));
    const ssize_t read = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
    // A signal arrived before anything was read; `filled` is unchanged, so the same read is simply
    // tried again.
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) refuseRead(path, qt_error_string(errno));
    if (read == 0) break;
    filled += read;
    if (filled > limit) refuseRead(path, QStringLiteral("larger than %1 bytes").arg(limit));
  }
  bytes.truncate(qsizetype(filled));
  return bytes;
}

// Lists one level only: subfolders are not entered. The order is whatever the file system gives,
// so callers that need an order must sort.
ImportFolderListing listDirectory(const QString& path) {
  namespace fs = std::filesystem;
  const auto fail = [&path](const std::error_code& error) {
    throw FileSystemError(
        QStringLiteral("Cannot list %1: %2").arg(path, QString::fromLocal8Bit(error.message().c_str())));
  };
  std::error_code error;
  fs::directory_iterator it(fs::path(QFile::encodeName(path).toStdString()), error);
  if (error) fail(error);
  ImportFolderListing listing;
  // `cleanPath` drops a trailing slash, which would otherwise leave an empty file name:
  // "/music/Set/" gives "Set".
  listing.folderName = QFileInfo(QDir::cleanPath(path)).fileName();
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // Set before the file test, so a folder holding only subfolders still counts as having listed
    // something.
    listing.listedAnything = true;
    std::error_code statusError;
    // Follows links: a loop or a dangling link is no file.
    if (!it->is_regular_file(statusError)) continue;
    const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
    listing.entries.append(std::make_shared<IoImportFolderEntry>(joinPath(path, name)));
  }
  // A failed `increment` turns the iterator into the end iterator, so the loop stops as if it were
  // done. Only this check tells a broken listing from a complete one.
  if (error) fail(error);
  return listing;
}

// ---- Names ----

// The position of the dot before the extension; none for a name without
// one or one that only starts with a dot ('.notes').
qsizetype extensionDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > 0 ? dot : -1;
}

// Lower-cased so that "Song.PDF" matches the extension lists. A name without an extension gives an
// empty string, which is in neither list.
QString extensionOf(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString stemOf(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

// The length of the position prefix "^(\d{2,}) - (?=\S)" of `name`, 0 when
// it has none; its digits in `digits`.
qsizetype positionPrefixLength(const QString& name, QStringView* digits = nullptr) {
  qsizetype count = 0;
  while (count < name.size() && name[count] >= u'0' && name[count] <= u'9') ++count;
  // At least two digits are needed: "01 - Song.txt" gives a length of 5, "1 - Song.txt" gives 0.
  if (count < 2 || !QStringView(name).mid(count).startsWith(u" - ")) return 0;
  const qsizetype length = count + 3;
  // Something other than a space must follow, so a name that is only a prefix keeps it and
  // removing a prefix never leaves an empty name.
  if (length >= name.size() || isPatternSpace(name[length])) return 0;
  // The view points into `name` and must not outlive it. When the result is 0, `digits` is left
  // untouched.
  if (digits) *digits = QStringView(name).left(count);
  return length;
}

// By name compared case-insensitively, names equal but for case by exact
// comparison.
bool nameLess(const QString& a, const QString& b) {
  // The exact comparison settles names such as "Song.txt" and "song.txt", so their order does not
  // depend on how the folder was listed.
  const int folded = QString::compare(a.toLower(), b.toLower());
  return folded != 0 ? folded < 0 : QString::compare(a, b) < 0;
}

// Opened files can come from different folders and share a name; the stable sort keeps those in
// their listed order.
void sortByName(QList<std::shared_ptr<const ImportFolderEntry>>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return nameLess(a->name(), b->name()); });
}

struct TitleArtist {
  QString title;
  QString artist;
};

// 'Song Name - Artist' gives both; a stem ending " -" is a title; a stem
// without " - " after its first character is all title. Untrimmed.
TitleArtist titleArtistFromPdfStem(const QString& stem) {
  if (stem.endsWith(u" -")) return {stem.chopped(2), QString()};
  // Splits at the last separator, so "A - B - C" gives the title "A - B" and the artist "C".
  const qsizetype at = stem.lastIndexOf(u" - ");
  if (at <= 0) return {stem, QString()};
  return {stem.left(at), stem.mid(at + 3)};
}

// A name holding a bracketed chord is chart text, not a name.
QString withoutChartContent(const QString& text) { return hasInlineChordBracket(text) ? QString() : text; }

// ---- One file ----

QString formatLabel(DetectedFormat format) {
  switch (format) {
    case DetectedFormat::chordPro: return u"ChordPro"_s;
    case DetectedFormat::onSong: return u"OnSong"_s;
    case DetectedFormat::ultimateGuitar: return u"Ultimate Guitar"_s;
    case DetectedFormat::genius: return u"Genius"_s;
    case DetectedFormat::plainText:
    case DetectedFormat::spotifyLink:
    case DetectedFormat::youtubeLink:
    case DetectedFormat::youtubePlaylist:
    case DetectedFormat::empty: return kPlainTextLabel;
  }
  return kPlainTextLabel;
}

// Text files of these formats are refused, while PDF text of these formats is kept as a plain
// chart by `pdfChartDraft`.
bool isLinkFormat(DetectedFormat format) {
  return format == DetectedFormat::spotifyLink || format == DetectedFormat::youtubeLink ||
         format == DetectedFormat::youtubePlaylist;
}

// The trimmed text matches "^(https?://|www\.)\S+$", letter case ignored.
bool isBareLink(const QString& text) {
  // Catches links that `detectFormat` puts under another format. One space or line break inside
  // the trimmed text is enough to make it more than a link.
  const QString trimmed = trimUnicode(text);
  qsizetype prefix = 0;
  for (const QStringView start : {u"https://", u"http://", u"www."}) {
    if (trimmed.startsWith(start, Qt::CaseInsensitive)) {
      prefix = start.size();
      break;
    }
  }
  if (prefix == 0 || trimmed.size() == prefix) return false;
  return std::none_of(trimmed.cbegin(), trimmed.cend(), isPatternSpace);
}

// What a file's name gives its row: the name without its position prefix
// when the folder is numbered, and the stem of that.
struct FileNames {
  // Still holds the position prefix when the folder is not numbered.
  QString stem;
  // The listed name starts with a position prefix.
  bool prefixed = false;
  // The verdict on the whole folder, the same for each file of a scan.
  bool numbered = false;
};

// "01 - Song.txt" gives the stem "Song" in a numbered folder and "01 - Song" in any other;
// `prefixed` is true in both cases.
FileNames namesOf(const QString& name, bool numbered) {
  const qsizetype prefix = positionPrefixLength(name);
  return FileNames{.stem = stemOf(numbered ? name.mid(prefix) : name), .prefixed = prefix > 0, .numbered = numbered};
}

BatchImportRow unreadableRow(bool isPdf, QString label, QString title, QString artist, QString reason) {
  BatchImportRow row;
  row.isPdf = isPdf;
  row.formatLabel = std::move(label);
  row.title = std::move(title);
  row.artist = std::move(artist);
  row.kind = BatchImportRowKind::unreadable;
  row.reason = std::move(reason);
  return row;
}

// The row of a readable draft, or the unreadable row of the field limit
// that refuses it.
BatchImportRow draftRow(bool isPdf, QString label, QString title, QString artist, const SongDraft& draft) {
  try {
    // Checked before the strings are moved into a row, so the refusal can still show the title and
    // artist.
    validateSongFields(title, artist, {}, draft.chordPro);
  } catch (const InputLimitException& refusal) {
    BatchImportRow row = unreadableRow(isPdf, std::move(label), std::move(title), std::move(artist), refusal.message());
    // A text row keeps no chart; a PDF row keeps what it read.
    if (isPdf) row.chordproBody = draft.chordPro;
    return row;
  }
  BatchImportRow row;
  row.isPdf = isPdf;
  row.formatLabel = std::move(label);
  row.title = std::move(title);
  row.artist = std::move(artist);
  row.chordproBody = draft.chordPro;
  // From a PDF only the title, artist and chart body are taken; the key, tempo, duration and links
  // keep their defaults.
  if (!isPdf) {
    row.songKey = draft.key;
    row.tempo = draft.tempo;
    row.durationSeconds = draft.durationSeconds;
    row.spotifyUrl = draft.spotifyUrl;
    row.audioUrl = draft.audioUrl;
    row.youtubeUrl = draft.youtubeUrl;
  }
  return row;
}

// A text file's row from its bytes (classification aside). Runs on a worker.
BatchImportRow scanTextBytes(const QByteArray& bytes, const FileNames& names, ChordNotation notation) {
  // Drops a leading byte-order mark; every malformed sequence, a cut one at
  // the end included, becomes U+FFFD.
  QString text = QString::fromUtf8(bytes);
  // Comes before format detection, so that control bytes never reach the chart parsers.
  if (looksBinary(text)) return unreadableRow(false, kPlainTextLabel, names.stem, {}, u"Not a text file"_s);
  const DetectedFormat detected = detectFormat(text);
  if (detected == DetectedFormat::empty) return unreadableRow(false, kPlainTextLabel, names.stem, {}, u"Empty file"_s);
  if (isLinkFormat(detected) || isBareLink(text)) {
    return unreadableRow(false, kPlainTextLabel, names.stem, {}, u"Just a link, not a chart"_s);
  }
  DetectedFormat format = detected;
  bool readAsGerman = false;
  if (notation == ChordNotation::german) {
    ImportSourceReading reading = readImportSource(text);
    // Asking for German notation is not enough to mark the row: the reading must also report
    // `hasH` or `hasBareB`.
    readAsGerman = reading.hasH || reading.hasBareB;
    text = std::move(reading.text);
    // Detected again because the reading may have changed the text. The draft is built with this
    // format, while the row's label keeps the one found in the text as the file held it.
    format = detectFormat(text);
  }
  const SongDraft draft = buildChartDraft(format, text);
  QString title = withoutChartContent(draft.title);
  if (title.isEmpty()) {
    title = !names.numbered && names.prefixed ? titleArtistFromPdfStem(names.stem).title : names.stem;
  }
  BatchImportRow row = draftRow(false, formatLabel(detected), normalizeSingleLineText(title),
                                normalizeSingleLineText(withoutChartContent(draft.artist)), draft);
  // A row refused by the field limits leaves here without the German mark.
  if (row.kind == BatchImportRowKind::unreadable) return row;
  row.readAsGerman = readAsGerman;
  return row;
}

// Only a failure to read the bytes becomes an unreadable row here; an exception from the worker's
// parsing goes on to the caller.
QCoro::Task<BatchImportRow> scanTextFile(std::shared_ptr<const ImportFolderEntry> entry, FileNames names,
                                         ChordNotation notation) {
  std::optional<QByteArray> bytes;
  try {
    auto reading = entry->readBytes(kMaxImportTextBytes);
    bytes = co_await reading;
  } catch (const std::exception&) {
  }
  if (!bytes) co_return unreadableRow(false, kPlainTextLabel, names.stem, {}, kUnreadableFile);
  auto scanning =
      runOnWorker([bytes = std::move(*bytes), names, notation] { return scanTextBytes(bytes, names, notation); });
  BatchImportRow row = co_await scanning;
  co_return row;
}

QCoro::Task<BatchImportRow> scanPdfFile(std::shared_ptr<const ImportFolderEntry> entry, FileNames names,
                                        PdfEngine& engine) {
  // Worked out before the file is read, because the unreadable rows need a title and artist too.
  // "Song - Band.pdf" gives "Song" and "Band".
  const TitleArtist fromStem = titleArtistFromPdfStem(names.stem);
  const QString fallbackTitle = normalizeSingleLineText(fromStem.title);
  const QString fallbackArtist = normalizeSingleLineText(fromStem.artist);
  SongDraft draft;
  try {
    auto reading = entry->readBytes(kMaxImportPdfBytes);
    QByteArray bytes = co_await reading;
    auto drafting = detail::pdfDraftOf(std::move(bytes), engine);
    draft = co_await drafting;
  } catch (const PdfUnreadableException&) {
    // No document at all: kept, it would be a song whose chart never shows.
    co_return unreadableRow(true, kPdfLabel, fallbackTitle, fallbackArtist, kUnreadableFile);
  } catch (const PdfNoTextLayerException&) {
    // Scanned: the commit keeps the PDF as the chart.
    draft = SongDraft{};
  } catch (const std::exception&) {
    // Also taken when the file is larger than `kMaxImportPdfBytes`, since the reader refuses it
    // with an exception.
    co_return unreadableRow(true, kPdfLabel, fallbackTitle, fallbackArtist, kUnreadableFile);
  }
  QString title = normalizeSingleLineText(withoutChartContent(draft.title));
  QString artist = normalizeSingleLineText(withoutChartContent(draft.artist));
  // Title and artist fall back separately: a draft with a title but no artist keeps its title and
  // takes the artist from the file name.
  if (title.isEmpty()) title = fallbackTitle;
  if (artist.isEmpty()) artist = fallbackArtist;
  co_return draftRow(true, kPdfLabel, std::move(title), std::move(artist), draft);
}

// The library songs by title key, the one read last winning a shared key.
struct LibraryTitle {
  QString id;
  QString artist;
};

// The library is asked first. With "Hello" in the library, files titled "hello", "New" and "new"
// become a duplicate with a song id, a new song, and a duplicate without one. Rows must come in
// their final order, because the first of equal titles is the new one.
void classify(BatchImportRow& row, const QHash<QString, LibraryTitle>& library, QSet<QString>& seen) {
  const QString key = importTitleKey(row.title);
  const auto found = library.constFind(key);
  if (found != library.constEnd()) {
    row.kind = BatchImportRowKind::duplicate;
    row.existingArtist = found->artist;
    row.existingSongId = found->id;
  } else if (seen.contains(key)) {
    // Repeats a title from this scan only, so there is no library song to point to and
    // `existingSongId` stays unset.
    row.kind = BatchImportRowKind::duplicate;
  } else {
    seen.insert(key);
    row.kind = BatchImportRowKind::newSong;
  }
}

}  // namespace

IoImportFolderEntry::IoImportFolderEntry(QString path) : path_(std::move(path)) {}

// A path without a slash is its own name: `lastIndexOf` gives -1, so the cut starts at 0.
QString IoImportFolderEntry::name() const { return path_.mid(path_.lastIndexOf(u'/') + 1); }

QCoro::Task<QByteArray> IoImportFolderEntry::readBytes(std::optional<qint64> maxBytes) const {
  // The worker gets copies of the path and the limit rather than `this`, so its reading does not
  // depend on the entry staying alive.
  auto reading = runOnWorker([path = path_, maxBytes] { return readRegularFile(path, maxBytes); });
  QByteArray bytes = co_await reading;
  co_return bytes;
}

IoImportFolder::IoImportFolder(QString path) : path_(std::move(path)) {}

QCoro::Task<ImportFolderListing> IoImportFolder::list() const {
  auto listing = runOnWorker([path = path_] { return listDirectory(path); });
  ImportFolderListing listed = co_await listing;
  co_return listed;
}

OpenedFilesImportFolder::OpenedFilesImportFolder(QList<QUrl> uris) : uris_(std::move(uris)) {}

QCoro::Task<ImportFolderListing> OpenedFilesImportFolder::list() const {
  ImportFolderListing listing;
  // No file is touched yet, so a missing one shows only when its bytes are read. A URL that is not
  // a local file gives an empty path; its entry has no extension, and the scan passes over it.
  for (const QUrl& uri : uris_) listing.entries.append(std::make_shared<IoImportFolderEntry>(uri.toLocalFile()));
  listing.listedAnything = !uris_.isEmpty();
  co_return listing;
}

const QStringList& batchImportChartExtensions() { return kChartExtensions; }

// One NUL character settles it. Tab, line feed and carriage return are not counted as controls, as
// ordinary text uses them.
bool looksBinary(const QString& text) {
  qsizetype controls = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0) return true;
    if ((u <= 8) || u == 11 || u == 12 || (u >= 14 && u <= 31) || u == 127) ++controls;
  }
  // Both conditions must hold, so a single stray control never condemns a short text. Two controls
  // in 150 characters are over 1% and count as binary; two in 250 are not.
  return controls >= 2 && double(controls) > double(text.size()) * 0.01;
}

// The position prefix stays in the key even in a numbered folder: "01 - Song.txt" pairs with "01 -
// Song.jpg", not with "Song.jpg".
QString artStemKey(const QString& fileName) { return trimUnicode(stemOf(fileName)).toLower(); }

// Library titles and scanned titles must both go through this key, or equal songs would not meet.
// Spaces inside the title still count.
QString importTitleKey(const QString& title) { return trimUnicode(title).toLower(); }

// The charts must all have prefixes of one width, start at a zero-padded 1 and rise by at most 3
// each. So 01, 02, 05 pass, 01, 06 fail, and a repeated number is allowed.
bool isNumberedChartFolder(const QStringList& chartFileNames) {
  if (chartFileNames.isEmpty()) return false;
  QStringList names = chartFileNames;
  std::stable_sort(names.begin(), names.end(), nameLess);
  std::optional<qsizetype> width;
  // Starting at 1 lets the first number, which must be 1, pass the same step test as the others.
  qint64 previous = 1;
  bool first = true;
  for (const QString& name : names) {
    QStringView digits;
    if (positionPrefixLength(name, &digits) == 0) return false;
    // Equal widths also make the order by name the order by number, on which the step test below
    // relies.
    if (width && digits.size() != *width) return false;
    width = digits.size();
    bool whole = false;
    const qint64 number = digits.toLongLong(&whole);
    // A run of digits too large for 64 bits ends up here and makes the folder unnumbered.
    if (!whole) return false;
    if (first && (number != 1 || !digits.startsWith(u'0'))) return false;
    if (number < previous || number > previous + 3) return false;
    previous = number;
    first = false;
  }
  return true;
}

QCoro::Task<> detail::yieldToEventLoop() {
  // Even a zero-length timer resumes only from the event loop, so events already waiting get their
  // turn first.
  auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await turning;
}

SongDraft detail::pdfChartDraft(const QString& text) {
  const DetectedFormat format = detectFormat(text);
  if (format != DetectedFormat::empty && !isLinkFormat(format)) return buildChartDraft(format, text);
  SongDraft draft;
  // Text with no usable format is kept verbatim inside a tab section, so even a PDF that holds
  // just a link gives a chart.
  draft.chordPro = u"{start_of_tab}\n"_s + text + u"\n{end_of_tab}\n"_s;
  return draft;
}

// Exceptions from the extraction pass through unchanged, because `scanPdfFile` tells an unreadable
// document from one without a text layer by their type.
QCoro::Task<SongDraft> detail::pdfDraftOf(QByteArray bytes, PdfEngine& engine) {
  auto extracting = extractPdfChartText(engine, std::move(bytes));
  const QString text = co_await extracting;
  auto drafting = runOnWorker([text] { return pdfChartDraft(text); });
  SongDraft draft = co_await drafting;
  co_return draft;
}

// The coroutine holds `folder`, `repositories` and `pdfEngine` by reference, so they must outlive
// the task. Cancelling is not an error: the rows finished so far are returned.
QCoro::Task<BatchImportScanResult> scanFolderForImport(QString bandId, const ImportFolder& folder,
                                                       ChordNotation notation, const Repositories& repositories,
                                                       PdfEngine& pdfEngine, std::function<bool()> isCancelled,
                                                       std::function<void(int done, int total)> onProgress) {
  auto listing = folder.list();
  const ImportFolderListing listed = co_await listing;

  QList<std::shared_ptr<const ImportFolderEntry>> charts;
  QList<std::shared_ptr<const ImportFolderEntry>> pictures;
  for (const auto& entry : listed.entries) {
    const QString extension = extensionOf(entry->name());
    if (kChartExtensions.contains(extension)) {
      charts.append(entry);
    } else if (kArtExtensions.contains(extension)) {
      pictures.append(entry);
    }
  }
  // Sorted before scanning because this order decides the order of the rows and which of two equal
  // titles is the new song.
  sortByName(charts);
  QStringList chartNames;
  for (const auto& chart : charts) chartNames.append(chart->name());
  // Judged by the charts alone, so pictures without a prefix do not matter.
  const bool numbered = isNumberedChartFolder(chartNames);
  const int total = int(charts.size());
  if (onProgress) onProgress(0, total);

  sortByName(pictures);
  // The second sort is stable, so names stay in order within each extension.
  std::stable_sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
    return kArtExtensions.indexOf(extensionOf(a->name())) < kArtExtensions.indexOf(extensionOf(b->name()));
  });
  QHash<QString, std::shared_ptr<const ImportFolderEntry>> artByStem;
  for (const auto& picture : pictures) {
    const QString key = artStemKey(picture->name());
    // The first picture of a stem wins: with "song.png" and "song.jpg" present, the earlier sort
    // has put the jpg first.
    if (!artByStem.contains(key)) artByStem.insert(key, picture);
  }

  // Takes a single reading of the watched list; songs added while the scan runs are not seen as
  // duplicates.
  auto reading = firstValueOf(repositories.songs().watchAll(bandId));
  const QList<Song> songs = co_await reading;
  QHash<QString, LibraryTitle> library;
  for (const Song& song : songs) library.insert(importTitleKey(song.title), LibraryTitle{song.id, song.artist});

  QSet<QString> seen;
  BatchImportScanResult result;
  for (const auto& chart : charts) {
    // Asked only between files, so a file already being read is finished first.
    if (isCancelled && isCancelled()) break;
    const FileNames names = namesOf(chart->name(), numbered);
    std::optional<BatchImportRow> scanned;
    if (extensionOf(chart->name()) == u"pdf") {
      // The notation is not passed on: German reading applies to text files only.
      auto scanning = scanPdfFile(chart, names, pdfEngine);
      scanned = co_await scanning;
    } else {
      auto scanning = scanTextFile(chart, names, notation);
      scanned = co_await scanning;
    }
    BatchImportRow row = std::move(*scanned);
    row.entry = chart;
    // Unreadable text rows go without their picture; PDF rows keep it.
    if (row.isPdf || row.kind != BatchImportRowKind::unreadable)
      row.artEntry = artByStem.value(artStemKey(chart->name()));
    // Unreadable rows do not claim their title, so a later readable file of the same title can
    // still be new.
    if (row.kind != BatchImportRowKind::unreadable) classify(row, library, seen);
    result.rows.append(std::move(row));
    // Unreadable rows count too, so the numbers reach `total` unless the scan is cancelled.
    if (onProgress) onProgress(int(result.rows.size()), total);
    auto yielding = detail::yieldToEventLoop();
    co_await yielding;
  }
  result.listedAnything = listed.listedAnything;
  // Only a numbered folder suggests a setlist, since its prefixes give the songs an order. A
  // cancelled scan still carries the name.
  if (numbered) result.setlistName = listed.folderName;
  co_return result;
}

}  // namespace qv
