/*
 * Sets up and takes down what an editor test runs in, and stands in for what reaches the editor
 * from outside: metadata lookups, the clipboard and songs arriving through sync. SetUp builds the
 * database, the window root and the repositories in that order, and openEditor hands the screen
 * the same repositories the song helpers write to, so both work on one database. Repository tasks
 * are run to their end with runTask, while changes on screen are awaited by pumping events for up
 * to five seconds.
 */
#include "editor_test_support.h"

#include "keyboard/early_key_handlers.h"
#include "records/local_identity.h"
#include "records/song_fields.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/merge.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorotimer.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qv::test {

void EditorTest::SetUp() {
  LibraryFixture::SetUp();
  installEarlyKeyDispatcher();
  root.SetUp();
  repositories = std::make_shared<DriftRepositories>(db());
  setFileDialogFacility(&files);
  // No text of an earlier test may be taken over by a new song.
  givenClipboard(QString());
  // Each lambda holds its own shared pointer to the fake, so a test can set answers on the
  // fixture's member and the editor's lookups find them.
  new SpotifyMetadataScope(root.window.get(), [service = spotify] { return service; });
  new YoutubeMetadataScope(root.window.get(), [service = youtube] { return service; });
}

void EditorTest::givenClipboard(const QString& text) {
  if (text.isEmpty()) {
    QGuiApplication::clipboard()->clear();
  } else {
    QGuiApplication::clipboard()->setText(text);
  }
}

namespace {

// Waits while `hold` is set and the test has not released it.
QCoro::Task<> waitForRelease(const bool& hold, std::shared_ptr<bool> released) {
  while (hold && !*released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

}  // namespace

QCoro::Task<std::optional<SpotifyOEmbedMetadata>> FakeSpotifyMetadata::resolve(QString link) {
  // Counted before the wait, so a test can see that a held lookup has begun.
  ++lookups;
  co_await waitForRelease(hold, released_);
  // Read only after the wait: an answer added to `known` while the lookup is held is still found.
  const auto at = known.constFind(link);
  if (at == known.constEnd()) co_return std::nullopt;
  const SpotifyOEmbedMetadata found = *at;
  co_return found;
}

// Lets go of every waiting lookup at once. The flag is not set back, so later lookups no longer
// wait even with `hold` set.
void FakeSpotifyMetadata::release() { *released_ = true; }

QCoro::Task<std::optional<YoutubeOEmbedMetadata>> FakeYoutubeMetadata::resolve(QString link) {
  ++lookups;
  co_await waitForRelease(hold, released_);
  const auto at = known.constFind(link);
  if (at == known.constEnd()) co_return std::nullopt;
  const YoutubeOEmbedMetadata found = *at;
  co_return found;
}

void EditorTest::TearDown() {
  // The pointer is null if the screen is already gone. The editor goes before the root because it
  // uses the root's timers and navigator, and the drain runs leftover events while both still
  // exist.
  if (editor) delete editor.data();
  drainEvents();
  root.TearDown();
  // The facility is a member of this fixture, so the global pointer to it must not outlive the
  // test.
  setFileDialogFacility(nullptr);
  LibraryFixture::TearDown();
}

Song EditorTest::givenSong(const QString& title, const QString& chart, QStringList tags) {
  NewSong song;
  song.bandId = kLocalBand;
  song.title = title;
  song.artist = QStringLiteral("Band");
  song.updatedBy = LocalIdentity::instance().updatedBy();
  song.chordproBody = chart;
  song.tags = std::move(tags);
  return runTask(repositories->songs().create(song));
}

void EditorTest::givenGermanNotation() {
  notation = std::make_unique<ChordNotationController>(nullptr, ChordNotation::german);
  new ChordNotationScope(root.window.get(), *notation);
}

SongEditScreen* EditorTest::openEditor(std::optional<Song> song, std::function<void(SongEditScreenArgs&)> adjust) {
  SongEditScreenArgs args;
  args.repositories = repositories;
  // Read before `song` is moved from on the next line.
  args.bandId = song ? song->bandId : kLocalBand;
  args.song = std::move(song);
  args.tempoDialog.timers = &root.timers;
  // Runs last, so a test can replace anything set above.
  if (adjust) adjust(args);
  editor = new SongEditScreen(std::move(args));
  root.navigator->push(editor);
  pumpUntil([this] { return editor && editor->isVisible(); }, std::chrono::seconds(5));
  drainEvents();
  if (editor && editor->baseSong()) {
    pumpUntil([this] { return editor->localAudioLoaded(); }, std::chrono::seconds(5));
  }
  return editor;
}

namespace {

void syncIn(DriftRepositories& repositories, const Song& song) {
  // For a song not stored yet there is no state, and both the old base and expectedLocal stay
  // empty. Otherwise expectedLocal names the fields just read as those the write expects to
  // replace.
  const std::optional<SongSyncState> state = runTask(repositories.songSync().stateOf(song.id));
  const ValueMap fields = songToFields(song);
  const MergedWrite write{.id = song.id,
                          .fields = fields,
                          .base = advanceMergeBase(state ? state->base : std::nullopt, fields, fields),
                          .pendingSync = false,
                          .expectedLocal = state ? std::optional(state->fields) : std::nullopt};
  // A failure here leaves only this function; the callers still go on to read the stored row.
  ASSERT_TRUE(runTask(repositories.songSync().applyMerged(kSyncedBand, write)));
}

}  // namespace

Song EditorTest::givenServerSong(const QString& title, const QString& chart, QStringList tags) {
  // The id is fixed, so a second call in one test addresses the same song.
  Song song{.id = QStringLiteral("server-song"),
            .bandId = kSyncedBand,
            .title = title,
            .artist = QStringLiteral("Band"),
            .tags = std::move(tags),
            .chordproBody = chart,
            .updatedAt = now(),
            .updatedBy = QStringLiteral("other-member"),
            .createdAt = now(),
            .createdBy = QStringLiteral("other-member")};
  syncIn(*repositories, song);
  return stored(song.id);
}

// Fields not named in `changes` come from the `song` passed in, not from the stored row, so pass
// the latest one. Author and time in `changes` are overwritten; the clock moves on one minute
// first, which makes this change the newer one.
Song EditorTest::changeOnOtherDevice(const Song& song, const SongChanges& changes) {
  SongChanges stamped = changes;
  stamped.updatedBy = QStringLiteral("third-member");
  clock.advanceMs(60'000);
  stamped.updatedAt = now();
  syncIn(*repositories, song.copyWith(stamped));
  return stored(song.id);
}

Song EditorTest::stored(const QString& id) {
  std::optional<Song> song = runTask(repositories->songs().getById(id));
  EXPECT_TRUE(song.has_value());
  // The expectation above doesn't stop the test, so a missing row yields a blank song.
  return song.value_or(Song{});
}

qint64 EditorTest::liveSongs() { return count(QStringLiteral("songs"), QStringLiteral("deleted = 0")); }

QvDialog* EditorTest::dialog() {
  QvDialog* shown = nullptr;
  // The route is looked up afresh each round, as it may be pushed only after some events. Without
  // a dialog the caller waits out the whole limit.
  pumpUntil(
      [&] {
        auto* route = qobject_cast<DialogRoute*>(root.navigator->currentRoute());
        shown = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
        return shown && shown->isVisible();
      },
      std::chrono::seconds(5));
  return shown;
}

QStringList EditorTest::dialogTexts() {
  QStringList texts;
  QvDialog* shown = dialog();
  if (!shown) return texts;
  for (QLabel* label : shown->surface()->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  return texts;
}

void EditorTest::press(const QString& buttonText) {
  QvDialog* shown = dialog();
  ASSERT_TRUE(shown);
  for (QPushButton* button : shown->surface()->findChildren<QPushButton*>()) {
    if (button->isVisible() && button->text() == buttonText) {
      QTest::mouseClick(button, Qt::LeftButton);
      drainEvents();
      // Leaves at once, since the click may have closed the dialog and deleted the buttons in this
      // list.
      return;
    }
  }
  ADD_FAILURE() << "no button " << buttonText.toStdString();
}

QString EditorTest::message() const { return root.bars->currentMessage(); }

void EditorTest::snapshot(const QString& name, QWidget* view) {
  drainEvents();
  QWidget* shown = view ? view : root.window.get();
  writeTestImage(shown->grab().toImage(), u"screens_editor", name + QStringLiteral("_dark"));
  auto* themes = scopeOf<ThemeScope>(root.window.get());
  if (!themes) return;
  const AppTheme dark = themes->theme();
  // Takes the first theme choice that isn't dark for a second image. The starting theme is put
  // back afterwards, so a snapshot in mid-test doesn't change what follows.
  for (AppThemeChoice choice : kAppThemeChoices) {
    AppTheme light = buildAppTheme(choice);
    if (light.isDark()) continue;
    themes->setTheme(light);
    drainEvents();
    writeTestImage(shown->grab().toImage(), u"screens_editor", name + QStringLiteral("_light"));
    break;
  }
  themes->setTheme(dark);
  drainEvents();
}

}  // namespace qv::test
