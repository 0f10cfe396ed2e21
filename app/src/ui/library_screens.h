#pragma once

// The library's screens as the tab shell and the home view build them. Each
// belongs to its own later work (the song list and trash, the setlists, the
// song editor, batch import); until one exists the shell shows its stand-in
// or offers nothing.

#include "reading/library_song_sequence.h"
#include "reading/play_context.h"
#include "records/song.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/band_chip_data.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class Repositories;

// What the song editor is built with: a song to edit, or none for a new
// one; a file to import or the chart-file dialog to open at once.
struct SongEditScreenInputs {
  std::shared_ptr<const Repositories> repositories;
  QString bandId;
  // None: a new song of the band.
  std::optional<Song> song;
  // The local file to import when it opens.
  std::optional<QString> importFile;
  bool openFilePicker = false;
  // Told the id of the song a save of a new song wrote.
  std::function<void(const QString& songId)> onCreated;
};

// SongEditScreen; the caller owns the screen.
using SongEditScreenBuilder = std::function<QWidget*(SongEditScreenInputs)>;

// Adds `songs` to a setlist of the band the user picks (or, with
// `canCreate`, a new one): the picker, the write and the confirmation are
// its own. Filled by the setlist screens; empty: no way to add.
using AddSongsToSetlist =
    std::function<QCoro::Task<>(QWidget* context, QString bandId, std::shared_ptr<const Repositories> repositories,
                                QList<SongSummary> songs, bool canCreate)>;

// What the chart view is opened with. The song list passes the song,
// onSongDeleted, memberStoreFactory and the listed songs as a sequence; the
// setlist screen the current song, its play context and memberStoreFactory;
// the song information the song and memberStoreFactory only.
struct ChartViewInputs {
  std::shared_ptr<const Repositories> repositories;
  Song song;
  // Told the song's id after the user deleted it from the chart view, just
  // before it closes.
  std::function<void(const QString& songId)> onSongDeleted;
  std::optional<SetlistPlayContext> playContext;
  // None without the cloud.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;
  std::optional<LibrarySongSequence> librarySequence;
};

// Pushes the chart view on the navigator nearest `context`; completes once
// it has left.
using ChartViewOpener = std::function<QCoro::Task<>(QWidget* context, ChartViewInputs inputs)>;

// What the Songs and the Setlists tab are built with.
struct TabScreenInputs {
  std::shared_ptr<const Repositories> repositories;
  QString bandId;
  // 0: Songs, 1: Setlists.
  int selectedTab = 0;
  // Selects a tab by its index.
  std::function<void(int tab)> selectTab;
  BandChipData bandChip;
  // None without the cloud.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStoreFactory;
  // The song editor the song list and the chart view open; empty: none.
  SongEditScreenBuilder songEditScreen;
  // The chart view the song list and the setlist screens open; empty: none.
  ChartViewOpener openChartView;
};

// A Songs or Setlists screen. It lives as long as its band's shell: what
// changes meanwhile is handed to it in place, so that its scroll position,
// focus and state survive.
class TabScreen : public QWidget {
 public:
  explicit TabScreen(QWidget* parent = nullptr) : QWidget(parent) {}
  // The band chip changed (a sign-in or sign-out, the band's flags, its
  // sync status controller).
  virtual void setBandChip(BandChipData chip) = 0;
  // The shell now shows `tab` (0: Songs, 1: Setlists).
  virtual void setSelectedTab(int tab) = 0;
};

// SongListScreen and SetlistListScreen; the caller owns the screen.
using TabScreenBuilder = std::function<TabScreen*(TabScreenInputs)>;

// What the trash of a band is built with.
struct TrashScreenInputs {
  std::shared_ptr<const Repositories> repositories;
  QString bandId;
  // Erases a trashed song or setlist from the cloud; empty without it.
  std::function<QCoro::Task<EraseOutcome>(QString bandId, ErasableCollection collection, QString docId)> remoteErase;
};

// TrashScreen; the caller owns the screen.
using TrashScreenBuilder = std::function<QWidget*(TrashScreenInputs)>;

// showBatchImportDialog over an OpenedFilesImportFolder of `files`: imports
// them into the band; completes when the dialog closes.
using BatchImportOfOpenedFiles =
    std::function<QCoro::Task<>(QWidget* context, QString bandId, QString bandName,
                                std::shared_ptr<const Repositories> repositories, QString authorId, QStringList files)>;

}  // namespace qv
