#pragma once

// The chart view's state: the song shown, its chart as stored, transposed
// and as drawn, the transposition and capo with their save rules, the
// display switches, chord help, and the companions it carries (in this
// order: the play-through, the metronome host, the autoscroll ticker, the
// row watcher, the PDF chart host and the auto-fit host), whose hooks it
// answers. Commands of the menu and the notes layer reach it through the
// declared members; their bodies belong to those commands.
//
// Thread: the UI thread. Every wait checks that the screen is still there,
// and results bound to a song that the same song is still shown.

#include "chordpro/chart_model.h"
#include "menu/commands.h"
#include "menu/global_menu_controller.h"
#include "metronome/chart_autoscroller.h"
#include "print/print_document.h"
#include "reading/pdf_chart_host.h"
#include "reading/setlist_playthrough.h"
#include "reading/song_row_watcher.h"
#include "records/band_tags.h"
#include "records/local_audio_ref.h"
#include "review/review_prompt.h"
#include "screens/chart_view/chart_capo_help.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/notes_resolution.h"
#include "screens/reading/metronome_host.h"
#include "screens/reading/reading_autoscroller.h"
#include "screens/reading/scroll_area_position.h"
#include "ui/chart/chart_row_views.h"
#include "ui/chart/text_fit.h"
#include "ui/chord_help/chord_diagram_instrument.h"
#include "ui/foundation/route_observer.h"
#include "ui/players/player_scopes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class MessageBarHost;
class ReferencePlayerController;

namespace detail {

inline const QString kChartViewScreenName = QStringLiteral("Chart View");

// Counts a practice day once the screen has been open for two minutes.
class PracticeDayTimer {
 public:
  static constexpr std::chrono::seconds kThreshold{120};
  PracticeDayTimer(ReviewPrompt& prompt, OneShotTimers& timers) : prompt_(prompt), timers_(timers) {}
  void start();
  void cancel() { timer_.reset(); }
  bool running() const { return timer_ != nullptr; }

 private:
  ReviewPrompt& prompt_;
  OneShotTimers& timers_;
  std::unique_ptr<OneShotTimer> timer_;
};

class ChartViewScreenState final : public QObject,
                                   public RouteAwareSubscriber,
                                   public PlaythroughHost,
                                   public MetronomeHostHooks,
                                   public SongRowWatcherHost,
                                   public PdfChartHostHooks,
                                   public ChartAutoFitHooks {
  Q_OBJECT
 public:
  ChartViewScreenState(ChartViewScreen& screen, ChartViewInputs inputs, ChartViewServices services);
  ~ChartViewScreenState() override;

  // The creation steps, before the first frame.
  void start();
  // On every dependency change (shown, re-parented, a scope changed); the
  // first also stops, after the next frame, a reference player of another
  // song.
  void dependenciesChanged();
  // The dispose steps, in order.
  void dispose();

  // --- What is shown ---
  const Song& song() const { return song_; }
  const ChordProSongPtr& originalParsed() const { return originalParsed_; }
  const ChordProSongPtr& parsed() const { return parsed_; }
  const ChordProSongPtr& displayParsed() const { return displayParsed_; }
  const std::optional<QString>& soundingKey() const { return soundingKey_; }
  int transposeSemitones() const { return transposeSemitones_; }
  int capoFret() const { return capoFret_; }
  bool capoChosen() const { return capoChosen_; }
  const std::map<ChordDiagramInstrument, int>& instrumentCapos() const { return instrumentCapos_; }
  bool showChords() const { return showChords_; }
  bool showComments() const { return showComments_; }
  bool showNotes() const { return showNotes_; }
  bool chordHelpVisible() const { return chordHelpVisible_; }
  const std::vector<Chord>& chordHelpChords() const { return chordHelpChords_; }
  ChordDiagramInstrument chordHelpInstrument() const { return chordHelpInstrument_; }
  const ChordDiagramInstrumentSet& chordHelpInstruments() const { return chordHelpInstruments_; }
  bool chordHelpInstrumentChosen() const { return chordHelpInstrumentChosen_; }
  bool chartFitsViewport() const { return chartFitsViewport_; }
  void setChartFitsViewport(bool fits);
  const std::optional<LocalAudioRef>& localAudio() const { return localAudio_; }
  bool metronomePaused() const { return metronomePaused_; }
  bool saving() const { return saving_; }
  bool purgeHandled() const { return purgeHandled_; }
  bool fillingDuration() const { return fillingDuration_; }
  const std::optional<QString>& durationCheckedChart() const { return durationCheckedChart_; }
  const SongTagDisplay& tagDisplay() const { return tagDisplay_; }
  const BandTags& bandTags() const { return *bandTags_; }
  bool canEdit() const { return canEdit_; }
  void setCanEdit(bool canEdit) { canEdit_ = canEdit; }
  const QSet<QString>& inlineActions() const { return inlineActions_; }
  void setInlineActions(QSet<QString> actions) { inlineActions_ = std::move(actions); }
  PracticeDayTimer& practiceDayTimer() { return practiceDayTimer_; }
  const ChartViewInputs& inputs() const { return inputs_; }
  const ChartViewServices& services() const { return services_; }
  ChartViewScreen& screen() const { return screen_; }

  // --- Derived values ---
  std::optional<QString> effectiveKey() const;
  QString timeSignature() const;
  int declaredCapo() const;
  // The instrument chord help shows; guitar while it is hidden.
  ChordDiagramInstrument displayedInstrument() const;
  int displayCapo() const;
  const SetlistPlayContext* playContext() const { return playthrough_->currentContext(); }
  bool pdfShown() const;
  bool chartBlank() const;

  // --- Companions ---
  SetlistPlaythrough& playthrough() const { return *playthrough_; }
  MetronomeHost& metronome() const { return *metronome_; }
  SongRowWatcher& rowWatcher() const { return *rowWatcher_; }
  PdfChartHost& pdfHost() const { return *pdfHost_; }
  ChartAutoFitHost& autoFit() const { return *autoFit_; }
  ChartAutoscroller& autoscroller() { return autoscroller_.get(); }
  ScrollAreaPosition& chartScroll() { return chartScroll_; }
  ScrollAreaPosition& chordHelpScroll() { return chordHelpScroll_; }
  SpotifyMetadataService* spotifyMetadata() const { return spotify_.spotifyMetadataService(); }

  // --- Transposition and capo ---
  void transpose(int step);
  void changeCapo(int step);
  bool capoEnabled() const;
  bool transposeCapoDirty() const;
  bool canSaveTransposeCapo() const;
  QString saveTransposeCapoTooltip() const;
  QCoro::Task<> saveTransposeCapo();
  QCoro::Task<> saveTransposeCapoToSong();
  void rememberLiveValues();
  QCoro::Task<> openKeyDialog();
  QCoro::Task<> openTempoDialog();
  QCoro::Task<> openSongTempoDialog();
  QCoro::Task<std::optional<Song>> tryUpdateSong(Song changed);
  void capoMessage(const QString& text) const;
  QCoro::Task<> openCapoHelp();
  std::optional<QString> shapeKey() const;
  ChartCapoHelpTexts capoHelpTexts() const;

  // --- Chord help and display ---
  void toggleChordHelp();
  void cycleChordHelpInstrument();
  void setChordHelpInstrument(ChordDiagramInstrument instrument);
  void explainInstrumentCapo(ChordDiagramInstrument before, int displayCapoBefore);
  void scrollChordHelp(int direction);
  void toggleChords();
  void toggleComments();
  void resetToAutoFit();
  void enlargeChart(int step);
  void jumpToChartTop();
  void jumpToChartBottom();
  QCoro::Task<> reloadAfterSettingsClosed();
  void togglePauseMetronome();

  // --- Commands (chart_view_shortcuts.cpp, chart_view_menu.cpp,
  // chart_view_share.cpp, chart_view_commands.cpp) ---
  std::vector<GlobalMenuItem> menuItems();
  // The size stepper's value: the PDF zoom in percent, else the chart's
  // text size in points.
  QString chartSizeText() const;
  // The print command "chart.print", built anew on every use.
  Command printCommand();
  bool printEnabled() const;
  void printChart(QWidget* context);
  std::optional<QString> printedKey() const;
  QCoro::Task<> exportAsFile();
  QCoro::Task<> exportPdfChart(QPointer<MessageBarHost> messages);
  QCoro::Task<> copyToClipboard();
  QCoro::Task<> deleteSong();
  void perform();
  // Runs editing() guarded, with the screen as owner.
  void edit();
  QCoro::Task<> editing();
  void addCurrentSongToSetlist();
  void invokePlayer();
  void invokeSecondaryPlayer();
  void toggleLocalAudio();
  void playYoutube();
  void playSpotify();
  void seekReferenceBy(int seconds);
  void showSongInfo();
  QCoro::Task<> showingSongInfo();
  void finishChartCoachStop();
  // The library sequence or the play context that Alt+Left / Alt+Right
  // step through, fixed when the rows are registered.
  bool steps() const;

  // --- The notes layer (chart_view_notes.cpp) ---
  // What the renderer gets: the resolved notes while the layer is shown.
  const std::vector<ResolvedNote>& resolvedNotes() const { return resolvedNotes_; }
  const QList<Note>& notes() const { return notes_; }
  int notesRevision() const { return notesRevision_; }
  const QHash<QString, QString>& authorNames() const { return authorNames_; }
  bool notesRefreshPending() const { return notesRefreshPending_; }
  const std::optional<ChartLineRange>& highlightedLines() const { return highlightedLines_; }
  const std::optional<NoteRevealRequest>& noteReveal() const { return noteReveal_; }
  // How many notes lost their line: the notes toggle's badge.
  int orphanNoteCount() const;
  // "Show/Hide notes", with " - N unanchored" while some lost their line.
  QString notesToggleTooltip() const;
  // Shows or hides the layer and stores the choice; on a song without
  // notes, `explainEmpty` tells how notes are added.
  void toggleNotes(bool explainEmpty = true);
  // Replaces every message at the bottom by `text` for 4 seconds.
  void showEmptyToggleMessage(const QString& text) const;
  // The user's own note on the line (or the lines through `last`), the most
  // recently updated; none.
  std::optional<ResolvedNote> ownNoteAtLine(int first, std::optional<int> last = std::nullopt) const;
  // The first name of another member's note, or none.
  std::optional<QString> authorLabelOf(const ResolvedNote& note) const;
  // The note operations, each one guarded action (the menu's "Add song
  // note" calls addSongNote; the renderer's open-note calls editNote).
  QCoro::Task<> addSongNote();
  QCoro::Task<> addNoteForLine(int lineIndex);
  QCoro::Task<> editNote(ResolvedNote note);
  void revealNotesLayer();
  void revealOrphanNotes();

  // --- Lines and sections (chart_view_annotations.cpp) ---
  // The renderer's right-click on a line or a section heading.
  QCoro::Task<> onLineInteract(LinePtr line, int lineIndex, QPointF globalPosition);
  QCoro::Task<> onSectionInteract(int sectionIndex, QPointF globalPosition);
  // Adds a comment above the line, or at the very start of the text
  // without one (the menu's "Add general comment").
  QCoro::Task<> authorComment(std::optional<int> beforeLineIndex = std::nullopt);
  // The line pick that moves a note: pending while reanchorPending().
  bool reanchorPending() const { return reanchorNote_.has_value(); }
  void startReanchorPick(const ResolvedNote& note);
  QCoro::Task<> pickReanchorLine(int lineIndex);
  void cancelReanchorPick();

  // --- Lifecycle steps other parts call ---
  void recomputeChordHelp();
  void loadReferenceLinks();
  void stopStaleReference(const QString& songId);
  void savedOverridesChanged();
  QCoro::Task<> reloadChordHelpInstrumentsEnabled();
  void watchReferenceLengths();
  void onReferenceLength(ReferencePlayerController* player);
  QCoro::Task<> fillMissingDuration(QString songId, qint64 seconds);
  // Runs `action` with the song's row updates held.
  QCoro::Task<> guardLocalEdit(std::function<QCoro::Task<>()> action);
  // RouteAwareSubscriber; the screen subscribes once it has a route.
  void subscribeRoute() { subscribeToRoute(&screen_); }
  void didPushNext() override;
  void didPopNext() override;

  // PlaythroughHost.
  void enterSong(const Song& song, const std::optional<SetlistEntry>& entry) override;
  void didChangePlayEntry(const SetlistPlayEntry& playEntry) override;
  bool isMounted() const override { return !disposed_; }
  // MetronomeHostHooks.
  std::optional<qint64> effectiveTempo() const override;
  int beatsPerBar() const override;
  std::shared_ptr<const SettingsRepository> metronomeSettings() const override { return settings_; }
  void onMetronomeToggled() override { metronomePaused_ = false; }
  bool isMetronomeHostMounted() const override { return isMounted(); }
  QWidget* metronomeHostView() const override;
  void rebuildMetronomeHost() override { Q_EMIT changed(); }
  // SongRowWatcherHost.
  Song watchedSong() const override { return song_; }
  const SongRepository& watchedSongs() const override;
  void applySongRowUpdate(const Song& song) override { applySongUpdate(song); }
  void handleSongRowPurged() override;
  bool holdsSongRowUpdates() const override { return reanchorNote_.has_value(); }

  // PdfChartHostHooks.
  QString pdfChartSongId() const override { return song_.id; }
  const SettingsRepository& pdfChartSettings() const override { return *settings_; }
  DriftPdfChartRepository pdfChartRepository() const override;
  std::vector<ShortcutEntry> buildShortcutEntries() const override;
  QString pdfChartShortcutScreenName() const override { return kChartViewScreenName; }
  bool isPdfChartHostMounted() const override { return isMounted(); }
  void rebuildPdfChart() override { Q_EMIT changed(); }
  // ChartAutoFitHooks.
  QString autoFitLayoutFingerprint() const override;
  bool autoFitSuspended() const override { return pdfShown() || chartBlank(); }
  void rebuildForAutoFit() override { Q_EMIT changed(); }
  std::unique_ptr<AutoFitProbe> buildAutoFitProbe() override;

 Q_SIGNALS:
  // Something shown changed: the screen lays out again.
  void changed();
  // Only whether the whole chart fits changed: the pill follows, nothing
  // else is rebuilt (a rebuild can flip the report back, and would loop).
  void fitsChanged();

 private:
  void watchSongRow(const QString& songId);
  void applySongUpdate(const Song& song);
  void retranspose();
  void watchBandTags();
  QCoro::Task<> loadDisplaySettings();
  QCoro::Task<> loadChordHelpInstrumentState();
  QCoro::Task<> loadLocalAudio(QString songId);
  void storeSetting(const QString& key, const QString& value);
  void unwatchReferenceLengths();
  std::vector<ReferencePlayerController*> presentReferencePlayers() const;
  // The notes layer's steps.
  QString notesUserId() const;
  bool notesSharingAllowed() const;
  QCoro::Task<> loadNotes();
  void watchNotes(const QString& songId);
  void onNotesChanged(const QString& songId, const QList<Note>& notes);
  static bool notesEqual(const QList<Note>& a, const QList<Note>& b);
  void recomputeResolvedNotes();
  QCoro::Task<> maybeLoadAuthorNames();
  QCoro::Task<> explainEmptyNotes(int serial);
  void maybeShowOrphanDeltaSnackbar(int before);
  void showOrphanDeltaSnackbar(int delta);
  NoteRevealRequest nextReveal(const QString& noteId);
  void setHighlightedLines(std::optional<ChartLineRange> lines);
  // The annotations' steps.
  QCoro::Task<> editComment(std::shared_ptr<const CommentLine> line, int lineIndex);
  QCoro::Task<> editSection(int sectionIndex);
  QCoro::Task<> createSection(int lineIndex);
  QCoro::Task<> persistSource(QString chordpro);
  int tabBlockLastLineIndex(int lineIndex) const;
  // Esc cancels a pending line pick.
  void bindReanchorCancel();

  ChartViewScreen& screen_;
  ChartViewInputs inputs_;
  ChartViewServices services_;
  std::shared_ptr<const SettingsRepository> settings_;

  std::unique_ptr<SetlistPlaythrough> playthrough_;
  std::unique_ptr<MetronomeHost> metronome_;
  std::unique_ptr<SongRowWatcher> rowWatcher_;
  std::unique_ptr<PdfChartHost> pdfHost_;
  std::unique_ptr<ChartAutoFitHost> autoFit_;
  ReadingAutoscroller autoscroller_;
  SpotifyMetadataResolver spotify_;

  Song song_;
  ChordProSongPtr originalParsed_;
  // The chart parsed with the state is the opening song's, until entered.
  bool openingParsed_ = true;
  ChordProSongPtr parsed_;
  ChordProSongPtr displayParsed_;
  std::optional<QString> soundingKey_;
  int transposeSemitones_ = 0;
  int capoFret_ = 0;
  std::map<ChordDiagramInstrument, int> instrumentCapos_;
  bool capoChosen_ = false;
  bool showChords_ = true;
  bool showComments_ = true;
  bool showNotes_ = true;
  // The notes layer's fields.
  QList<Note> notes_;
  std::vector<ResolvedNote> resolvedNotes_;
  int notesRevision_ = 0;
  QHash<QString, QString> authorNames_;
  Subscription notesSubscription_;
  int notesToggleSerial_ = 0;
  bool notesRefreshPending_ = false;
  std::optional<ResolvedNote> reanchorNote_;
  std::optional<ChartLineRange> highlightedLines_;
  std::optional<NoteRevealRequest> noteReveal_;
  qint64 revealSerial_ = 0;
  int guardDepth_ = 0;
  bool chordHelpVisible_ = false;
  std::vector<Chord> chordHelpChords_;
  ChordDiagramInstrument chordHelpInstrument_ = ChordDiagramInstrument::guitar;
  ChordDiagramInstrumentSet chordHelpInstruments_ = defaultChordDiagramInstruments();
  bool chordHelpInstrumentChosen_ = false;
  ScrollAreaPosition chordHelpScroll_;
  ScrollAreaPosition chartScroll_;
  bool chartFitsViewport_ = false;
  std::optional<LocalAudioRef> localAudio_;
  bool metronomePaused_ = false;
  bool purgeHandled_ = false;
  bool dependenciesReady_ = false;
  PracticeDayTimer practiceDayTimer_;
  bool saving_ = false;
  QSet<QString> inlineActions_;
  std::vector<std::pair<QPointer<ReferencePlayerController>, QMetaObject::Connection>> referenceLengthListeners_;
  qint64 lastReferenceLengthMs_ = 0;
  QPointer<ReferencePlayerController> lastReferencePlayer_;
  bool fillingDuration_ = false;
  std::optional<QString> durationCheckedChart_;
  std::shared_ptr<const BandTags> bandTags_ = BandTags::empty();
  SongTagDisplay tagDisplay_ = SongTagDisplay::empty();
  Subscription bandTagsSubscription_;
  bool canEdit_ = true;
  bool disposed_ = false;
  bool settingWriteFailureLogged_ = false;
};

}  // namespace detail
}  // namespace qv
