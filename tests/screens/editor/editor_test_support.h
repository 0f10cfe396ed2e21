#pragma once

// What the song editor's tests share: a real library database in a
// temporary folder, the menu tests' root (window, navigator, message bar,
// app-wide keys), a recording file dialog, and given-helpers that store
// songs and open the editor as the program pushes it.

#include "core/stream.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/library_fixture.h"
#include "menu/menu_test_support.h"
#include "menu/test_root.h"
#include "reference/spotify_metadata_service.h"
#include "reference/youtube_metadata_service.h"
#include "repositories/drift_repositories.h"
#include "screens/editor/song_edit_screen.h"
#include "settings/table_setting_controllers.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace qv {
class QvDialog;
}

namespace qv::test {

// Metadata services that know only what a test tells them; with `hold`
// set each lookup waits until release().
class FakeSpotifyMetadata final : public SpotifyMetadataService {
 public:
  QHash<QString, SpotifyOEmbedMetadata> known;
  bool hold = false;
  int lookups = 0;
  QCoro::Task<std::optional<SpotifyOEmbedMetadata>> resolve(QString link) override;
  void release();
  void prefetch(const QStringList&) override {}
  Stream<QSet<QString>> resolvedUrls() const override { return resolved_.stream(); }
  void sweep() override {}
  void dispose() override {}

 private:
  StreamController<QSet<QString>> resolved_;
  std::shared_ptr<bool> released_ = std::make_shared<bool>(false);
};

class FakeYoutubeMetadata final : public YoutubeMetadataService {
 public:
  QHash<QString, YoutubeOEmbedMetadata> known;
  bool hold = false;
  int lookups = 0;
  QCoro::Task<std::optional<YoutubeOEmbedMetadata>> resolve(QString link) override;
  void release() { *released_ = true; }

 private:
  std::shared_ptr<bool> released_ = std::make_shared<bool>(false);
};

class EditorTestRoot final : public MenuTestRoot {
 public:
  void TestBody() override {}
};

class EditorTest : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A stored song of the local band.
  Song givenSong(const QString& title, const QString& chart = QString(), QStringList tags = {});
  // Pushes the editor for `song` (none: a new song) and lets it open.
  SongEditScreen* openEditor(std::optional<Song> song = std::nullopt,
                             std::function<void(SongEditScreenArgs&)> adjust = {});
  // Under German notation from now on (before openEditor).
  void givenGermanNotation();
  // A song of the synced band as another member wrote it, stored as the
  // pull stores it.
  Song givenServerSong(const QString& title, const QString& chart, QStringList tags = {});
  // Another member's change of the song arriving through sync; the row as
  // stored afterwards.
  Song changeOnOtherDevice(const Song& song, const SongChanges& changes);
  Song stored(const QString& id);
  qint64 liveSongs();

  // The dialog on top once it shows, or null; its texts; a press of one of
  // its buttons by text.
  QvDialog* dialog();
  QStringList dialogTexts();
  void press(const QString& buttonText);
  // The message at the bottom of the window.
  QString message() const;
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { root.key(k, modifiers); }
  // The editor drawn into a PNG under test-images/screens_editor.
  void snapshot(const QString& name, QWidget* view = nullptr);

  // The clipboard's text from now on.
  static void givenClipboard(const QString& text);

  EditorTestRoot root;
  std::shared_ptr<FakeSpotifyMetadata> spotify = std::make_shared<FakeSpotifyMetadata>();
  std::shared_ptr<FakeYoutubeMetadata> youtube = std::make_shared<FakeYoutubeMetadata>();
  std::shared_ptr<DriftRepositories> repositories;
  FakeFileDialogFacility files;
  std::unique_ptr<ChordNotationController> notation;
  QPointer<SongEditScreen> editor;
};

}  // namespace qv::test
