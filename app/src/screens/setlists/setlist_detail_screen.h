#pragma once

// The setlist detail screen: one setlist's entries (songs and breaks) in
// ordered columns, edited on screen and written 300 ms after the last
// change (the editing state in setlist_detail_state.h); the plain and the
// selection top bar, the empty state, the row menus, the commands and
// keys, printing and export, and opening an entry in the chart view or the
// whole set on the stage view with a play context.
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "menu/global_menu_controller.h"
#include "records/band_tags.h"
#include "records/setlist.h"
#include "records/song.h"
#include "screens/setlists/setlist_detail_state.h"
#include "screens/setlists/setlist_song_index.h"
#include "screens/stage/performance_screen.h"
#include "setlist/setlist_durations.h"
#include "settings/shared_preferences.h"
#include "ui/library_screens.h"

#include <QColor>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct Command;
class FocusNode;
class KeyboardListNavigatorState;
class LibraryArtSizeController;
class LibraryArtSizePinchArea;
class EarlyKeyHandlerRegistration;
class ScreenShortcuts;
class SpotifyMetadataService;

// What the detail screen is opened with.
struct SetlistDetailInputs {
  std::shared_ptr<const Repositories> repositories;
  Setlist setlist;
  // Handed unchanged to the chart view; none without the cloud.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;
  // Empty: entries open nothing.
  ChartViewOpener openChartView;
  // Empty: pushPerformanceScreen.
  PerformanceScreenOpener openStageView;
  // The band's songs as the opener holds them: the rows stand at the first
  // show and the songs watch replaces them; none: the rows wait for the
  // watch.
  std::optional<SetlistSongIndex> songs;
  // Where the art size is kept; empty: the list size, not stored.
  PreferencesSource preferences;
  OneShotTimers* timers = nullptr;
};

class SetlistDetailScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit SetlistDetailScreen(SetlistDetailInputs inputs, QWidget* parent = nullptr);
  ~SetlistDetailScreen() override;

  detail::SetlistDetailScreenState& state() const { return *state_; }
  KeyboardListNavigatorState* list() const { return list_; }
  QWidget* topBar() const { return topBar_; }
  QWidget* emptyState() const { return empty_; }
  // The body's pinch area; null without a stored art size.
  LibraryArtSizePinchArea* pinchArea() const { return pinch_; }
  // The commands as they are now.
  std::vector<Command> commands();
  bool compact() const;
  // The subtitle of the plain top bar as shown now.
  QString subtitleText() const { return subtitle_; }
  // "2 songs, 1 break selected".
  QString selectionLabel() const;

  // The operations behind the commands (public for the tests).
  QCoro::Task<> addSongs();
  QCoro::Task<> insertBreak();
  QCoro::Task<> editOverrideForSelected();
  QCoro::Task<> openEntryAt(int index);
  QCoro::Task<> perform();
  void removeSelection();
  QCoro::Task<> printSetlist();
  QCoro::Task<> printChartsOfSetlist();
  QCoro::Task<> exportSetlist();
  // The export's (prefix, song id) pairs, in running order.
  QList<std::pair<QString, QString>> exportNumbering() const;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int selected() const;
  void selectAfterBuild(int index);
  void claimFocusOverNextFrames(int frames);
  void rebuild();
  // What the top bar shows; the bar is built again only when it changed.
  struct TopBarFacts {
    bool canEdit = true;
    qsizetype selected = 0;
    QString selection;
    QString name;
    QString count;
    QString full;
    std::optional<QString> tooltip;
    QColor nameColor;
    QColor subtitleColor;
    bool addButtons = false;
    bool operator==(const TopBarFacts&) const = default;
  };
  TopBarFacts topBarFacts();
  void rebuildTopBar();
  void rebuildBody();
  QWidget* plainTopBar(const TopBarFacts& facts);
  QWidget* selectionTopBar();
  QWidget* entryTile(QWidget* existing, int index, bool highlighted);
  void songsArrived(const SetlistSongIndex& songs);
  void registerShortcuts();
  bool readCanEdit();
  void removeRows(const QList<ListItemId>& ids);
  QCoro::Task<> editOverride(QString rowId, SongSummary song);
  void openRowMenu(int index, QPoint global);
  std::vector<GlobalMenuItem> menuItems();
  bool handleArtSizeKey(QKeyEvent& event);

  SetlistDetailInputs inputs_;
  std::unique_ptr<detail::SetlistDetailScreenState> state_;
  ScreenShortcuts* shortcuts_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  LibraryArtSizePinchArea* pinch_ = nullptr;
  QPointer<KeyboardListNavigatorState> list_;
  QPointer<QWidget> empty_;
  FocusNode* listFocus_ = nullptr;
  std::unique_ptr<LibraryArtSizeController> artSize_;
  std::shared_ptr<SpotifyMetadataService> metadata_;
  SetlistDurations durations_;
  std::shared_ptr<const BandTags> bandTags_ = BandTags::empty();
  QString subtitle_;
  std::optional<TopBarFacts> shownTopBar_;
  bool canEdit_ = true;
  bool performing_ = false;
  // The songs stream delivered: the rows are built from then on.
  bool songsArrived_ = false;
  std::vector<std::unique_ptr<EarlyKeyHandlerRegistration>> handlers_;
};

}  // namespace qv
