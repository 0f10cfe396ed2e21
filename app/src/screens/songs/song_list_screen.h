#pragma once

// The Songs tab: the band's live songs in the library browser, filtered by
// the search text, the tag filter and (with lyrics search) their chart
// lines, in one of three sorts; the empty states, the welcome card of a new
// band, opening a song in the chart view in the list's order, and the
// commands, menus and actions of the tab (song_list_commands.cpp).
//
// Thread: the UI thread.

#include "screens/browser/library_browser_scaffold.h"
#include "screens/browser/library_row_menu.h"
#include "screens/songs/song_list_filter.h"
#include "screens/songs/song_list_neighbours.h"
#include "ui/library/library_empty_state.h"
#include "ui/library_screens.h"

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

class QAbstractButton;

namespace qv {

struct Command;
class LibraryTileGrid;
class SpotifyMetadataService;
class TagFilterController;

// "Sample songs are already in your library" for none, else "Added <n>
// sample song(s) to <band> - yours to edit or delete".
QString sampleSongsAddedMessage(int added, const QString& bandName);

class SongListScreen : public TabScreen, private LibraryBrowserHost {
  Q_OBJECT
 public:
  SongListScreen(TabScreenInputs inputs, SongListNeighbours neighbours, QWidget* parent = nullptr);
  ~SongListScreen() override;

  void setBandChip(BandChipData chip) override;
  void setSelectedTab(int tab) override;

  LibraryBrowserScaffold* scaffold() const { return scaffold_; }
  SongListFilter* filter() const { return filter_; }
  TagFilterController* tagFilter() const { return tagFilter_; }
  const std::vector<SongSummary>& visibleSongs() const;
  // Where the song of `id` stands among the visible songs.
  std::optional<int> visibleIndexOf(const QString& id) const;
  // The tab's commands as they are now.
  std::vector<Command> commands();
  // The entries of a song's action menu, as a row, a tile or Shift+F10
  // makes them: the select entry reads the selection scope of `row`, or
  // `checked` and `onToggle` when given.
  std::vector<LibraryMenuEntry> songMenuEntries(const SongSummary& song, bool withReferences, QWidget* row = nullptr,
                                                std::optional<bool> checked = std::nullopt,
                                                std::function<void()> onToggle = {});

 private:
  QWidget* buildBody(LibraryBrowser& browser, QWidget* existing);
  QWidget* buildGrid(QWidget* existing);
  QWidget* emptyLibrary(QWidget* existing);
  QWidget* emptyState(QWidget* existing, LibraryEmptyStateInputs inputs);
  QWidget* itemWidget(QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth, bool compact);
  void songsArrived(const QList<SongSummary>& songs);
  void rebuild();
  void markFirstRunDone();
  void warmArtwork();
  bool readPermissions();
  // The reference players' actions over the player scopes, where the
  // neighbours leave them empty.
  void fillPlayerNeighbours();

  QCoro::Task<> openChart(SongSummary song, int index);
  void selectAfterChartDelete(const QString& deletedId, const std::vector<SongSummary>& list);
  void openSongMenu(const SongSummary& song, QPoint global, bool withReferences, QWidget* row);

  // Commands and actions (song_list_commands.cpp).
  bool hasSelection() const;
  bool hasTarget() const;
  std::optional<SongSummary> highlightedSong() const;
  QList<SongSummary> targetSongs();
  QList<SongSummary> rowTargets(const SongSummary& song);
  QString bandName() const;
  QString userId() const;
  void registerShortcuts();
  std::vector<GlobalMenuItem> composeMenu(const LibraryMenuRows& rows);
  void addSong(bool openFilePicker = false);
  QCoro::Task<> exploreSampleSongs();
  QCoro::Task<> importFolder();
  QCoro::Task<> addToSetlist(QList<SongSummary> songs);
  QCoro::Task<> tagSongs(QList<SongSummary> songs);
  QCoro::Task<> confirmAndDelete(SongSummary song);
  QCoro::Task<> deleteSelection(QList<ListItemId> ids);
  QCoro::Task<> printTargetCharts();
  QCoro::Task<> exportAll();
  QCoro::Task<> exportSelected();
  QCoro::Task<> showSongInfo(QString songId);
  // The song info dialog of a stored song, with a conflict copy's original.
  QCoro::Task<> showingSongInfo(QString songId);
  void deleteRow(const SongSummary& song);
  void playHighlighted(bool secondary);
  void cycleSort();
  void showHighlightedActionsMenu();

  TabScreenInputs inputs_;
  SongListNeighbours neighbours_;
  TagFilterController* tagFilter_;
  SongListFilter* filter_;
  LibraryBrowserScaffold* scaffold_ = nullptr;
  LibraryBrowser* browser_ = nullptr;
  bool canEdit_ = true;
  bool canEditSetlists_ = true;
  bool firstRunMarked_ = false;
  bool songsArrived_ = false;
  SongListSnapshot songs_;
  // Counts the changes of what every item shows (the songs, the PDF charts,
  // the local recordings): a built item is kept only within one.
  quint64 itemsGeneration_ = 0;
  std::shared_ptr<const VisibleSongs> visible_;
  QSet<QString> localAudioIds_;
  QSet<QString> pdfChartIds_;
  std::optional<qint64> deletedCount_;
  SongListSnapshot lastWarmed_;
  std::shared_ptr<SpotifyMetadataService> metadata_;
  QPointer<QAbstractButton> highlightedMenuButton_;
  QPointer<LibraryTileGrid> grid_;
};

}  // namespace qv
