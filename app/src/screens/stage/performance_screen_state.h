#pragma once

// The stage view's state: what it shows, the display toggles, and the
// companions it carries (in this order: the frame ticker of its page
// turns, the play-through, the metronome host, the row watcher, the PDF
// chart host and the auto-fit host), whose hooks it answers.
//
// Thread: the UI thread. Every wait checks that the screen is still there.

#include "chordpro/chart_model.h"
#include "keyboard/chart_scroll_keys.h"
#include "metronome/chart_autoscroller.h"
#include "reading/pdf_chart_host.h"
#include "reading/setlist_playthrough.h"
#include "reading/song_row_watcher.h"
#include "screens/reading/metronome_host.h"
#include "screens/reading/reading_autoscroller.h"
#include "screens/reading/scroll_area_position.h"
#include "screens/stage/performance_screen.h"
#include "ui/chart/text_fit.h"

#include <QObject>
#include <memory>
#include <optional>

class QKeyEvent;

namespace qv {

class ScreenAwake;

namespace detail {

// What a stage key does (the rules of the stage's key handler, in order).
enum class StageKeyAction {
  passOn,
  nothing,
  previousSong,
  nextSong,
  highlightNext,
  highlightPrevious,
  turnForward,
  turnBack,
  scrollKey,
  jumpToHighlight,
  leave,
  help,
  enlarge,
  shrink,
  resetSize,
  toggleSidebar,
  toggleChords,
  toggleComments,
  togglePaperStage,
  toggleMetronome,
  switchBeatFlash,
  toggleFlash,
  toggleAutoscroll,
  slower,
  faster,
};

// What the key rules depend on besides the key.
struct StageKeyContext {
  bool hasPlayContext = false;
  bool sidebarShown = false;
  std::optional<int> sidebarCursor{};
  int currentIndex = 0;
  bool chartLaidOut = false;
  bool chartFits = false;
};

// The action of a key-down or key-repeat; key-ups are always passed on.
StageKeyAction decideStageKey(const QKeyEvent& event, const StageKeyContext& context);

// The twenty help rows, for a text chart or a PDF chart.
std::vector<ShortcutEntry> performanceShortcutEntries(bool pdfShown);

inline const QString kPerformanceScreenName = QStringLiteral("Performance");

class PerformanceScreenState final : public QObject,
                                     public PlaythroughHost,
                                     public SongRowWatcherHost,
                                     public MetronomeHostHooks,
                                     public PdfChartHostHooks,
                                     public ChartAutoFitHooks {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPageTurnDuration{220};

  PerformanceScreenState(PerformanceScreen& screen, PerformanceScreenInputs inputs, PerformanceScreenServices services);
  ~PerformanceScreenState() override;

  // The creation steps, before the first frame.
  void start();
  // Keeps the screen on until dispose; once, when first shown.
  void acquireScreenAwake(ScreenAwake* awake);
  // The dispose steps, in order.
  void dispose();

  // What is shown.
  const Song& song() const { return song_; }
  const ChordProSongPtr& originalParsed() const { return originalParsed_; }
  const ChordProSongPtr& parsed() const { return parsed_; }
  int capo() const { return capo_; }
  bool showComments() const { return showComments_; }
  bool showChords() const { return showChords_; }
  bool paperStage() const { return paperStage_; }
  bool paperStageChosen() const { return paperStageChosen_; }
  bool chromeVisible() const { return chromeVisible_; }
  bool sidebarHidden() const { return sidebarHidden_; }
  bool sidebarShown() const { return sidebarShown_; }
  void setSidebarShown(bool shown) { sidebarShown_ = shown; }
  const std::optional<int>& sidebarCursor() const { return sidebarCursor_; }
  bool chartFitsViewport() const { return chartFitsViewport_; }
  void setChartFitsViewport(bool fits);
  const PerformanceScreenInputs& inputs() const { return inputs_; }
  const PerformanceScreenServices& services() const { return services_; }
  int deriveCount() const { return deriveCount_; }
  // The theme says light: paper stage while nothing chose it.
  void followTheme(bool lightTheme);

  // The strip's facts.
  std::optional<QString> displayedKey() const;
  bool keyMarked() const;
  bool capoMarked() const;
  std::optional<qint64> displayedTempo() const;
  bool tempoMarked() const;
  const SetlistPlayContext* playContext() const { return playthrough_->currentContext(); }
  const SetlistEntry* currentEntry() const { return playthrough_->currentEntry(); }
  // A PDF chart is shown.
  bool pdfShown() const;
  bool chartBlank() const;
  bool hasChordsToggle() const;

  // Companions.
  SetlistPlaythrough& playthrough() const { return *playthrough_; }
  MetronomeHost& metronome() const { return *metronome_; }
  SongRowWatcher& rowWatcher() const { return *rowWatcher_; }
  PdfChartHost& pdfHost() const { return *pdfHost_; }
  ChartAutoFitHost& autoFit() const { return *autoFit_; }
  ChartAutoscroller& autoscroller() { return autoscroller_.get(); }
  ScrollAreaPosition& scrollPosition() { return scrollPosition_; }
  FrameTicker& pageTurnTicker() const { return *pageTurnTicker_; }

  // Actions.
  bool handleKey(const QKeyEvent& event);
  StageKeyContext keyContext() const;
  void pageTurn(PageTurnDirection direction, bool isRepeat = false);
  void handleChartTap(double x, double width);
  void toggleChrome();
  void toggleSidebar();
  void toggleChords();
  void toggleComments();
  void togglePaperStage();
  void enlargeChart(int steps);
  void resetToAutoFit();
  void jumpToIndex(int position);
  void navigateSidebarHighlight(int step);
  int sidebarCursorIndex() const;
  void leave();
  void showHelp();

  // PlaythroughHost.
  void enterSong(const Song& song, const std::optional<SetlistEntry>& entry) override;
  void didChangePlayEntry(const SetlistPlayEntry& playEntry) override;
  bool isMounted() const override;
  // SongRowWatcherHost.
  Song watchedSong() const override { return song_; }
  const SongRepository& watchedSongs() const override;
  void applySongRowUpdate(const Song& song) override;
  void handleSongRowPurged() override {}
  // MetronomeHostHooks.
  std::optional<qint64> effectiveTempo() const override;
  int beatsPerBar() const override;
  std::shared_ptr<const SettingsRepository> metronomeSettings() const override;
  bool isMetronomeHostMounted() const override { return isMounted(); }
  QWidget* metronomeHostView() const override;
  void rebuildMetronomeHost() override;
  // PdfChartHostHooks.
  QString pdfChartSongId() const override { return song_.id; }
  const SettingsRepository& pdfChartSettings() const override;
  DriftPdfChartRepository pdfChartRepository() const override;
  std::vector<ShortcutEntry> buildShortcutEntries() const override;
  QString pdfChartShortcutScreenName() const override { return kPerformanceScreenName; }
  bool isPdfChartHostMounted() const override { return isMounted(); }
  void rebuildPdfChart() override;
  // ChartAutoFitHooks.
  QString autoFitLayoutFingerprint() const override;
  bool autoFitSuspended() const override;
  void rebuildForAutoFit() override;
  std::unique_ptr<AutoFitProbe> buildAutoFitProbe() override;

 Q_SIGNALS:
  // Something shown changed: the screen lays out again.
  void changed();
  // Only whether the whole chart fits changed: the corner's pill follows,
  // nothing else is rebuilt (a rebuild can flip the report back).
  void fitsChanged();

 private:
  void deriveChart(const Song& song, const SetlistEntry* entry);
  QCoro::Task<> readDisplaySettings();
  void storeToggle(const QString& key, bool value);
  void animateTo(double target);

  PerformanceScreen& screen_;
  PerformanceScreenInputs inputs_;
  PerformanceScreenServices services_;
  std::shared_ptr<const SettingsRepository> settings_;

  std::unique_ptr<FrameTicker> pageTurnTicker_;
  std::unique_ptr<SetlistPlaythrough> playthrough_;
  std::unique_ptr<MetronomeHost> metronome_;
  std::unique_ptr<SongRowWatcher> rowWatcher_;
  std::unique_ptr<PdfChartHost> pdfHost_;
  std::unique_ptr<ChartAutoFitHost> autoFit_;

  Song song_;
  ChordProSongPtr originalParsed_;
  ChordProSongPtr parsed_;
  int capo_ = 0;
  bool showComments_ = false;
  bool showChords_ = true;
  bool paperStage_ = false;
  bool paperStageChosen_ = false;
  bool chromeVisible_ = true;
  bool sidebarHidden_ = false;
  bool sidebarShown_ = false;
  std::optional<int> sidebarCursor_;
  bool chartFitsViewport_ = false;
  ScrollAreaPosition scrollPosition_;
  ReadingAutoscroller autoscroller_;
  double turnFrom_ = 0;
  double turnTo_ = 0;
  bool disposed_ = false;
  ScreenAwake* awakeLock_ = nullptr;
  int deriveCount_ = 0;
  bool toggleWriteFailureLogged_ = false;
};

}  // namespace detail
}  // namespace qv
