#pragma once

// SongEditScreen: the one screen on which a song of a band is created or
// changed. It holds the form (title, artist, tags and the chart in the
// user's chord notation), the link fields, the staged and cleared
// attachments and the stored song the form stands on; it follows changes
// of the stored row while open, saves through the local-edit merge, and
// asks before unsaved changes are lost.
//
// States: new (no base song, no row watch) or existing (a base song, its
// row watched until the screen goes). Beside that: idle, saving (Save does
// nothing and rows are ignored) and, for an existing song, holding an
// incoming row (the banner shows until Reload or leaving).
//
// Thread: the UI thread. Every operation that waits checks afterwards that
// the screen is still there and stops without a change when it is not.

#include "art/song_file_refs.h"
#include "chordpro/notation.h"
#include "reading/song_row_watcher.h"
#include "records/local_audio_ref.h"
#include "records/song.h"
#include "records/tag_color_map.h"
#include "repositories/song_repository.h"
#include "screens/editor/chart_lookup.h"
#include "screens/editor/song_edit_import.h"
#include "screens/editor/song_edit_seams.h"
#include "screens/editor/status_chip.h"
#include "screens/editor/tempo_dialog.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

class QStackedWidget;

namespace qv {

class ChartTextField;
class ClipboardAutofillOnResume;
class PdfEngine;
class SameClipboardPasteGuard;
class ChordProEditingController;
class ChordProIntellisense;
class ChordProView;
class EarlyKeyHandlerRegistration;
class IconView;
class MetadataPill;
class Repositories;
class ScreenShortcuts;
class SongArtStore;
class SpotifyMetadataService;
class YoutubeMetadataService;
struct GlobalMenuItem;
struct ScreenShortcutsSpec;

// What the editor is opened with.
struct SongEditScreenArgs {
  std::shared_ptr<const Repositories> repositories;
  QString bandId;
  // None: a new song.
  std::optional<Song> song;
  // Open the chart-file dialog as soon as the screen is shown.
  bool openFilePicker = false;
  // A local file to import as soon as the screen is shown.
  std::optional<QString> importFile;
  // Told the id of the song a save of a new song wrote.
  std::function<void(const QString& songId)> onCreated;
  SongEditSeams seams;
  // The chart lookup's client, manifest and preferences.
  ChartLookupOptions lookup{};
  SongEditWrites writes = SongEditWrites::real();
  // The tempo dialog's clock and timers (tests).
  TempoDialogOptions tempoDialog{};
  // The PDF worker of chart-file imports; none: the editor makes its own
  // at the first PDF.
  std::shared_ptr<PdfEngine> pdfEngine;
  // Scores an imported PDF's text; empty: scoreChartLikeness.
  ChartLikenessScorer scoreLikeness;
};

// A staged file: bytes and the name they came with.
struct StagedSongFile {
  QByteArray bytes;
  QString name;
};

// The answer to the title-collision question.
enum class ImportCollision { keepBoth, replace };

class SongEditScreen : public QWidget, private SongRowWatcherHost {
  Q_OBJECT
 public:
  explicit SongEditScreen(SongEditScreenArgs args, QWidget* parent = nullptr);
  ~SongEditScreen() override;

  // --- State (read by the views and tests) ---
  bool isDirty() const;
  // The chart as it is stored: the stored bytes while a German-notation
  // chart is untouched, else the text in standard notation.
  QString storageText() const;
  std::optional<QString> storageKey() const;
  QString title() const;
  QString artist() const;
  const QString& tags() const { return tags_; }
  QString chartText() const;
  ChordNotation notation() const { return notation_; }
  bool isNewSong() const { return !baseSong_ && !savedSong_; }
  bool saving() const { return saving_; }
  bool previewing() const { return previewing_; }
  int songCapo() const { return songCapo_; }
  const std::optional<Song>& baseSong() const { return baseSong_; }
  const std::optional<Song>& savedSong() const { return savedSong_; }
  const std::optional<Song>& incomingSong() const { return incomingSong_; }
  const std::optional<QString>& spotifyUrl() const { return spotifyUrl_; }
  const std::optional<QString>& youtubeUrl() const { return youtubeUrl_; }
  const std::optional<QString>& audioUrl() const { return audioUrl_; }
  const std::optional<QString>& titleError() const { return titleError_; }
  const std::optional<QString>& chartLimitError() const { return chartLimitError_; }
  const std::optional<StagedSongFile>& stagedArt() const { return stagedArt_; }
  const std::optional<StagedSongFile>& stagedPdf() const { return stagedPdf_; }
  const std::optional<LocalAudioRef>& localAudio() const { return localAudio_; }
  bool localAudioLoaded() const { return localAudioLoaded_; }
  bool pdfCleared() const { return pdfCleared_; }
  bool artCleared() const { return artCleared_; }

  // --- Form changes (the pills, imports and tests go through them) ---
  void setTitle(const QString& title);
  void setArtist(const QString& artist);
  void setTags(const QString& tags);
  // Replaces the chart text and forgets the import record.
  void setChartBody(const QString& text);
  void setSpotifyUrl(std::optional<QString> url);
  void setYoutubeUrl(std::optional<QString> url);
  void setAudioUrl(std::optional<QString> url);
  void setImportedFromFile(bool imported) { importedFromFile_ = imported; }
  void setPreviewing(bool previewing);

  // --- Commands ---
  void save();
  QCoro::Task<> saveNow();
  // Esc, Back and "Discard and close".
  void handleEscape();
  QCoro::Task<bool> confirmLeave(QWidget* context);
  // The banner's Reload.
  QCoro::Task<> reloadIncomingSong();
  void rebaseOnto(const Song& row, bool keepEdits);
  // A row the watcher hands over; rows during a save, deleted rows and rows
  // of another song are ignored.
  void handleSongRowChange(const Song& row);

  QCoro::Task<> openKeyDialog();
  QCoro::Task<> openTempoDialog();
  QCoro::Task<> openCapoDialog();
  QCoro::Task<> editTags();
  QCoro::Task<> editSpotifyLink();
  QCoro::Task<> editYoutubeLink();
  QCoro::Task<> editAudioUrl();
  QCoro::Task<> findOnYoutube();
  QCoro::Task<> findOnSpotify();
  QCoro::Task<> findYoutubeWithDialog();
  QCoro::Task<> findSpotifyWithDialog();
  QCoro::Task<> openChordProGuide();
  QCoro::Task<> pickSongArt();
  void clearSongArt();
  // Re-encodes off the UI thread; only the newest staging is kept.
  QCoro::Task<> stageArt(QString name, QByteArray bytes);
  QCoro::Task<> pickPdfChart();
  void stagePdf(QString name, QByteArray bytes);
  void clearPdfChart();
  QCoro::Task<> pickLocalAudio();
  QCoro::Task<> clearLocalAudio();

  // The search both link searches use; shows "Enter a title or artist
  // first" and answers false when it is empty.
  QString linkSearchQuery() const;
  // The chart's {tempo} (none when empty), else the song's tempo.
  std::optional<QString> tempoText() const;
  bool hasLinkSearchQuery();

  // --- Imports (song_edit_import.cpp, song_edit_file_import.cpp) ---
  // The format of an arriving text, read the German way under German
  // notation.
  DetectedFormat detectImport(const QString& text) const;
  // A pasted, clipboard or file text into the form: a link or a chart.
  QCoro::Task<> applyImport(QString text, ChartImportOptions options = {});
  void applyChartImport(DetectedFormat format, QString text, ChartImportOptions options = {});
  QCoro::Task<> applyLinkImport(DetectedFormat format, QString text, bool clearBody = true);
  const ImportRecord& importRecord() const { return importRecord_; }
  const std::optional<StatusAction>& status() const { return status_; }
  StatusChip* statusChip() const { return statusChip_; }
  bool resolvingLink() const { return resolvingLink_; }
  bool showsYoutubeSearchHint() const { return showYoutubeSearchHint_; }
  // The clipboard check: after a new song's first frame and on every
  // return of the application to the foreground.
  QCoro::Task<> recheckClipboardOnResume();
  // The chart-file dialog and its import; with popOnCancel a cancelled
  // dialog closes an untouched editor. Nothing for an existing song.
  QCoro::Task<> pickChartFile(bool popOnCancel = false);
  // A file handed to the program. Nothing for an existing song.
  QCoro::Task<> importFromUri(QString path);
  QCoro::Task<> importFileBytes(QByteArray bytes, QString name, std::optional<QString> path, FormSnapshot snapshot);
  // The chip's "Keep as PDF": the PDF the chart came from becomes the chart.
  void keepAsPdf();
  void keepPdfOverConversion();
  const std::optional<PdfSource>& pdfSource() const { return pdfSource_; }
  bool importInProgress() const { return importInProgress_; }
  FormSnapshot formSnapshot() const;
  void restoreFormIfChanged(const FormSnapshot& snapshot);

  // --- Views (tests) ---
  QLineEdit* titleField() const { return titleField_; }
  QLineEdit* artistField() const { return artistField_; }
  ChartTextField* chartField() const { return chartField_; }
  ChordProEditingController* chartController() const { return controller_; }
  ChordProIntellisense* chartSuggestions() const { return intellisense_; }
  ChartLookup* chartLookup() const { return lookup_; }
  MetadataPill* pill(const QString& name) const;
  QWidget* banner() const { return banner_; }
  QWidget* detailsBar() const { return detailsBar_; }
  QWidget* pillsRow() const { return pillsRow_; }
  QWidget* titleRow() const { return titleRowView_; }
  QWidget* preview() const { return previewHost_; }
  QLabel* chartErrorLabel() const { return chartError_; }
  QLabel* titleErrorLabel() const { return titleErrorView_; }
  QString topBarTitle() const;
  ScreenShortcuts* shortcuts() const { return shortcuts_; }
  // The focus order of the body: title, artist, chart, pills, guide, art.
  QList<QWidget*> focusOrder() const;
  // The bottom inset the on-screen keyboard takes (tests inject it; the
  // desktop has none).
  void setKeyboardInset(int inset);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // SongRowWatcherHost
  Song watchedSong() const override;
  const SongRepository& watchedSongs() const override;
  void applySongRowUpdate(const Song& song) override;
  void handleSongRowPurged() override {}
  bool isMounted() const override { return mounted_; }
  bool acceptsSongRow(const Song& row) override;

  // Fills the form once the screen stands where the notation scope is.
  void openForm(QWidget* context);
  void buildViews();
  ScreenShortcutsSpec shortcutsSpec();
  std::vector<GlobalMenuItem> menuItems();
  void unregisterShortcuts();
  void refreshArt();
  void applyFocusOrder();
  void refocusChip(const QString& name);
  QCoro::Task<> editLink(SongLinkKind kind);
  QWidget* buildTopBar();
  QWidget* buildPills();
  void refresh();
  void refreshPills();
  void refreshPreview();
  void onChartTextChanged();
  void refreshSongCapo();
  void recheckChartLimit();
  QString chartAsSaved() const;
  void registerShortcuts();
  // The command's labels after the chart-service switch was read.
  void refreshLookupLabels();
  bool handleF8(QKeyEvent& event);
  void loadAttachments();
  void afterOpened();
  void takeFocusAway();
  void closePage();
  void run(const QString& what, QCoro::Task<> task);
  void showMessage(const QString& text) const;

  // Imports
  void handleChartChanged(const QString& text);
  // The chart field takes `text` with the cursor at its end, never seen
  // as the user's edit.
  void putChart(const QString& text);
  void restoreChartBody(const QString& text, ImportRecord record);
  void clearImportedBody();
  ImportUndo importUndo() const;
  void restoreImportUndo(const ImportUndo& undo);
  void setStatus(std::optional<StatusAction> status);
  QCoro::Task<std::optional<QString>> readClipboardText();
  bool clipboardCheckMayRun() const;
  void keepPdfWithoutText(const PdfSource& pdf, const FormSnapshot& snapshot);
  QCoro::Task<std::optional<PdfImportDefault>> askConvertOrKeepPdf(QByteArray bytes, QString text);
  std::shared_ptr<PdfEngine> pdfEngine();
  SpotifyMetadataService& spotifyMetadata();
  YoutubeMetadataService& youtubeMetadata();
  // The title field's paste guard and the clipboard check on each resume.
  void installClipboardWatch();

  // Saving
  void harvestReferenceDirectives();
  QCoro::Task<std::optional<Song>> findTitleMatch(QString title);
  QCoro::Task<std::optional<ImportCollision>> askImportCollision(QString foundTitle);
  QCoro::Task<> persistPdfChart(QString songId);
  QCoro::Task<> persistSongArt(QString songId);
  void reportSaveFailure(std::exception_ptr error);

  QString updatingIdentity() const;
  std::optional<QString> keyText() const;

  SongEditScreenArgs args_;
  ChordNotation notation_ = ChordNotation::standard;

  // Form
  QString tags_;
  QString storedBodyAtLoad_;
  QString chartBeforeEdit_;
  struct InitialTexts {
    QString title, artist, tags, chart;
  } initial_;
  std::optional<QString> songKey_;
  std::optional<qint64> tempo_;
  std::optional<QString> spotifyUrl_, audioUrl_, youtubeUrl_;
  std::optional<QString> initialSpotifyUrl_, initialAudioUrl_, initialYoutubeUrl_;
  int songCapo_ = 0;
  QString songCapoSource_;
  bool songCapoDerived_ = false;
  bool chartEmpty_ = true;

  // Stored song and saving
  std::optional<Song> baseSong_;
  std::optional<Song> savedSong_;
  std::optional<Song> incomingSong_;
  bool saving_ = false;
  bool resolvingLink_ = false;
  std::optional<QString> titleError_;
  std::optional<QString> chartLimitError_;
  QString chartLimitCheckedText_;
  bool importedFromFile_ = false;

  // Imports
  ImportRecord importRecord_;
  std::optional<StatusAction> status_;
  std::optional<PdfSource> pdfSource_;
  bool importInProgress_ = false;
  std::optional<QString> clipboardAtPick_;
  std::optional<QString> lastAutofilledClipboard_;
  bool puttingChart_ = false;
  bool chartEditPending_ = false;
  std::unique_ptr<ClipboardAutofillOnResume> clipboardResume_;
  std::shared_ptr<PdfEngine> ownPdfEngine_;
  std::shared_ptr<YoutubeMetadataService> youtubeMetadata_;

  // Attachments
  std::optional<LocalAudioRef> localAudio_;
  bool localAudioLoaded_ = false;
  std::optional<PdfChartRef> storedPdfChart_;
  bool pdfChartLoaded_ = false;
  std::optional<StagedSongFile> stagedPdf_;
  bool pdfCleared_ = false;
  std::optional<SongArtRef> storedSongArt_;
  bool songArtLoaded_ = false;
  std::optional<StagedSongFile> stagedArt_;
  bool artCleared_ = false;
  int artStageGeneration_ = 0;

  // Tag colours
  TagColorMap pendingTagColors_;
  bool tagColorsEdited_ = false;
  std::optional<QStringList> tagsBeforeColorSync_;

  bool previewing_ = false;
  bool mounted_ = true;
  int keyboardInset_ = 0;

  SongRowWatcher* watcher_ = nullptr;
  std::unique_ptr<EarlyKeyHandlerRegistration> f8Handler_;

  // Views
  ScreenShortcuts* shortcuts_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* topTitle_ = nullptr;
  QWidget* saveButton_ = nullptr;
  QWidget* previewButton_ = nullptr;
  IconView* saveIcon_ = nullptr;
  IconView* previewIcon_ = nullptr;
  QStackedWidget* bodyStack_ = nullptr;
  QWidget* editBody_ = nullptr;
  QWidget* previewHost_ = nullptr;
  ChordProView* previewView_ = nullptr;
  QWidget* detailsBar_ = nullptr;
  QWidget* pillsRow_ = nullptr;
  QHash<QString, MetadataPill*> pills_;
  QWidget* guideButton_ = nullptr;
  QWidget* artHost_ = nullptr;
  QWidget* artTile_ = nullptr;
  QLabel* youtubeHint_ = nullptr;
  QWidget* titleRowView_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QLineEdit* artistField_ = nullptr;
  QLabel* titleErrorView_ = nullptr;
  QWidget* banner_ = nullptr;
  QWidget* statusHost_ = nullptr;
  StatusChip* statusChip_ = nullptr;
  ChartTextField* chartField_ = nullptr;
  ChordProEditingController* controller_ = nullptr;
  ChordProIntellisense* intellisense_ = nullptr;
  ChartLookup* lookup_ = nullptr;
  QLabel* chartError_ = nullptr;
  QWidget* pillsLine_ = nullptr;
  QWidget* backTarget_ = nullptr;
  // Resolved from its scope the first time the stored artwork is shown.
  std::shared_ptr<SpotifyMetadataService> spotifyMetadata_;
  bool refreshing_ = false;
  bool formOpened_ = false;
  bool showYoutubeSearchHint_ = false;
};

}  // namespace qv
