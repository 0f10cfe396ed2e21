#pragma once

// The Setlists tab: the band's live setlists in the library browser,
// sorted by title or by last change, filtered by the search text, each
// with its first song's art (or generated art), its song count and the
// unread dot; creating, renaming, duplicating and deleting with undo; a
// setlist opens in the setlist detail screen (setlist_list_commands.cpp
// holds the commands and actions).
//
// Thread: the UI thread.

#include "records/setlist.h"
#include "records/song.h"
#include "screens/browser/library_browser_scaffold.h"
#include "screens/browser/library_row_menu.h"
#include "screens/setlists/setlist_song_index.h"
#include "screens/stage/performance_screen.h"
#include "settings/setlist_read_state.h"
#include "settings/shared_preferences.h"
#include "ui/library/library_sort.h"
#include "ui/library_screens.h"

#include <QHash>
#include <QPointer>
#include <optional>
#include <vector>

class QAbstractButton;

namespace qv {

struct Command;
class SpotifyMetadataService;

// What the Setlists tab reaches beyond its inputs; empty fields take the
// defaults (the stage view through pushPerformanceScreen, the art size not
// stored).
struct SetlistListNeighbours {
  PerformanceScreenOpener openStageView;
  PreferencesSource preferences;
};

class SetlistListScreen : public TabScreen, private LibraryBrowserHost {
  Q_OBJECT
 public:
  SetlistListScreen(TabScreenInputs inputs, SetlistListNeighbours neighbours = {}, QWidget* parent = nullptr);
  ~SetlistListScreen() override;

  void setBandChip(BandChipData chip) override;
  void setSelectedTab(int tab) override;

  LibraryBrowserScaffold* scaffold() const { return scaffold_; }
  const std::vector<Setlist>& visibleSetlists() const { return visible_; }
  const SetlistReadState& readState() const { return readState_; }
  bool isUnread(const Setlist& setlist) const { return readState_.isUnread(setlist); }
  // The first song of a setlist (lowest order) when the library holds it.
  std::optional<SongSummary> firstSong(const Setlist& setlist);
  std::vector<Command> commands();
  QString sortLabel() const { return sorts_.current().label; }

  // The operations behind the commands (public for the tests).
  QCoro::Task<> createSetlist();
  QCoro::Task<> renameSetlist(Setlist setlist);
  QCoro::Task<> duplicateSetlist(Setlist setlist);
  QCoro::Task<> confirmAndDelete(Setlist setlist);
  QCoro::Task<> openDetail(Setlist setlist);
  void cycleSort();

 private:
  QWidget* buildBody(LibraryBrowser& browser, QWidget* existing);
  QWidget* itemWidget(int index, bool highlighted, std::optional<qreal> tileWidth, bool compact);
  std::vector<LibraryMenuEntry> setlistMenuEntries(const Setlist& setlist);
  void setlistsArrived(const QList<Setlist>& setlists);
  void songsArrived(const SetlistSongIndex& songs);
  const std::vector<Setlist>& sorted();
  void rebuild();
  bool readPermissions();
  void registerShortcuts();
  std::optional<Setlist> highlightedSetlist() const;
  QCoro::Task<> loadReadState();
  QCoro::Task<> deleteSelection(QList<ListItemId> ids);
  QCoro::Task<> deleteOne(Setlist setlist);
  QCoro::Task<> restoreSetlist(Setlist setlist);
  void showHighlightedActionsMenu();
  void openMenu(const Setlist& setlist, QPoint global);

  TabScreenInputs inputs_;
  SetlistListNeighbours neighbours_;
  LibraryBrowserScaffold* scaffold_ = nullptr;
  LibraryBrowser* browser_ = nullptr;
  bool canEdit_ = true;
  std::optional<QList<Setlist>> setlists_;
  // Handed on to the detail screens opened from here.
  SetlistSongIndex songs_;
  // Setlist id to its first song, for the song list it was filled from.
  QHash<QString, std::optional<SongSummary>> firstSongs_;
  // Sorted copies per sort index, for the setlist list they were made from.
  QHash<int, std::vector<Setlist>> sortedCache_;
  SortCycler<Setlist> sorts_;
  std::vector<Setlist> visible_;
  SetlistReadState readState_;
  // The songs stream delivered, and the read state was read (or failed).
  bool songsArrived_ = false;
  bool readStateLoaded_ = false;
  // Counts the views recorded anywhere in the process while this screen lives.
  quint64 readStateRecords_ = 0;
  std::shared_ptr<SpotifyMetadataService> metadata_;
  QPointer<QAbstractButton> highlightedMenuButton_;
};

}  // namespace qv
