/*
 * Checks the buttons, marks and menu entries offered for a song's recordings: which appear, what
 * they say and which key each one shows. A test sets links on the song, builds the widget with
 * controls() or the rows with menu(), and compares the texts. Both read the same fake players, so
 * loading a song into one of them changes the labels and moves the Space key. Buttons already on
 * screen update after changed(), while menu rows are built afresh on each call.
 */
#include "ui/playback/reference_controls.h"

#include "dock_test_players.h"
#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/scripted_audio_facility.h"
#include "repositories/local_audio_repository.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/library/library_popup_menu.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kControlsSpotifyLink = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
const QString kControlsYoutubeLink = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

class ReferenceControlsTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    // The scopes are put on the window before any controls are made, so that these can find the
    // theme and the players from their parent.
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::warmUp));
    new AudioPlayerScope(&window, local);
    new YoutubePlayerScope(&window, youtube);
    new SpotifyPlayerScope(&window, spotify);
    window.setFont(testFont(14));
    new QHBoxLayout(&window);
    window.resize(300, 120);
    window.show();
    song.id = QStringLiteral("song-1");
    song.title = QStringLiteral("Take");
    // Made here and not as a plain member, because the database is ready only after the base
    // SetUp().
    repository = std::make_unique<DriftLocalAudioRepository>(db());
  }
  ReferenceControls& controls(bool hasFile, Qt::Orientation direction = Qt::Horizontal) {
    // Replaces the controls of an earlier call, so the window never shows two sets. On the first
    // call the pointer is null and the delete does nothing.
    delete shown;
    shown = new ReferenceControls(
        {.song = song, .hasLocalFile = hasFile, .localAudio = repository.get(), .direction = direction}, &window);
    window.layout()->addWidget(shown);
    drainEvents();
    return *shown;
  }
  // The tooltip of the button for `target`: message and keys.
  QString tip(ReferenceTarget target) const {
    // A missing button and a button without a tooltip give different texts, so a failed comparison
    // tells which it was.
    PlaybackButton* button = shown->button(target);
    if (!button) return u"<none>"_s;
    const std::optional<ShortcutTooltipSpec> spec = shortcutTooltipOf(button);
    return spec ? spec->message + u" | "_s + spec->shortcut : u"<no tooltip>"_s;
  }
  // Returns label and key for each row, and checks on the way that each row is 48 high.
  std::vector<std::pair<QString, QString>> menu(bool hasFile) {
    std::vector<std::pair<QString, QString>> rows;
    for (const LibraryMenuEntry& entry : referencePlayMenuItems(&window, local, hasFile, *repository, song)) {
      rows.emplace_back(entry.label, entry.keysLabel);
      EXPECT_EQ(entry.height, 48);
    }
    return rows;
  }

  QStringList log;
  HeldSteps steps;
  QStringList audioLog;
  FakeTimers timers;
  LocalAudioPlayerController local{std::make_shared<HeldSettings>(steps),
                                   std::make_unique<ScriptedAudioFacility>(steps, audioLog),
                                   [](const PlaybackFailure&) {}, timers};
  DockYoutube youtube{log, u"youtube"_s};
  DockSpotify spotify{log, u"spotify"_s};
  std::unique_ptr<DriftLocalAudioRepository> repository;
  // Declared after the players and the repository, so the window and the controls in it are
  // destroyed before what they use.
  QWidget window;
  ReferenceControls* shown = nullptr;
  SongSummary song;
};

using Rows = std::vector<std::pair<QString, QString>>;

}  // namespace

// A song with one source has no second choice, so Space is the one key on offer.
TEST_F(ReferenceControlsTest, AYoutubeLinkAloneGetsSpaceAndNoShiftSpace) {
  song.youtubeUrl = kControlsYoutubeLink;
  controls(false);
  EXPECT_EQ(tip(ReferenceTarget::youtube), u"Play YouTube video | Space"_s);
  EXPECT_EQ(shown->button(ReferenceTarget::spotify), nullptr);
  EXPECT_EQ(shown->button(ReferenceTarget::localAudio), nullptr);
  EXPECT_EQ(menu(false), (Rows{{u"Play YouTube video"_s, u"Space"_s}}));
}

TEST_F(ReferenceControlsTest, AFileAndSpotifySwapTheirKeysWhenSpotifyHoldsTheSong) {
  song.spotifyUrl = kControlsSpotifyLink;
  controls(true);
  EXPECT_EQ(tip(ReferenceTarget::localAudio), u"Play reference track | Space"_s);
  EXPECT_EQ(tip(ReferenceTarget::spotify), u"Play on Spotify | Shift+Space"_s);
  // Spotify comes first in the menu even while Space belongs to the file. Below, the keys change
  // places but the rows don't.
  EXPECT_EQ(menu(true), (Rows{{u"Play on Spotify"_s, u"Shift+Space"_s}, {u"Play reference track"_s, u"Space"_s}}));
  writeTestImage(window.grab().toImage(), u"ui/playback", u"reference_controls_horizontal");

  runTask(spotify.load(kControlsSpotifyLink, song.id, song.title, u"t"_s));
  // The fake's load() doesn't emit this, and the buttons already on screen would keep their old
  // texts.
  Q_EMIT spotify.changed();
  drainEvents();
  EXPECT_EQ(tip(ReferenceTarget::spotify), u"Pause Spotify track | Space"_s);
  EXPECT_EQ(tip(ReferenceTarget::localAudio), u"Play reference track | Shift+Space"_s);
  // The menu goes on saying "Play on Spotify" where the button now says "Pause Spotify track"; in
  // the menu only the keys follow the player.
  EXPECT_EQ(menu(true), (Rows{{u"Play on Spotify"_s, u"Space"_s}, {u"Play reference track"_s, u"Shift+Space"_s}}));
}

TEST_F(ReferenceControlsTest, APlayingVideoShowsPauseInTheSecondaryColour) {
  song.youtubeUrl = kControlsYoutubeLink;
  song.spotifyUrl = kControlsSpotifyLink;
  song.audioUrl = u"https://example.com/take.mp3"_s;
  // Loaded before the controls are built, so this checks the state they read at the start and not
  // an update by signal.
  runTask(youtube.load(kControlsYoutubeLink, song.id, song.title, u"vid"_s));
  Q_EMIT youtube.changed();
  controls(false, Qt::Vertical);
  PlaybackButton* video = shown->button(ReferenceTarget::youtube);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(tip(ReferenceTarget::youtube), u"Pause YouTube video | Space"_s);
  EXPECT_EQ(video->glyph(), PlaybackGlyph::pause);
  // Taken from the same theme the window was given, so the test follows the palette and repeats no
  // colour value.
  const QColor secondary = buildAppTheme(AppThemeChoice::warmUp).scheme.secondary;
  EXPECT_EQ(video->resolvedForeground(), secondary);
  EXPECT_NE(shown->button(ReferenceTarget::spotify)->resolvedForeground(), secondary);
  EXPECT_NE(shown->button(ReferenceTarget::localAudio)->resolvedForeground(), secondary);
  EXPECT_GT(shown->height(), shown->width()) << "lined up vertically";
  writeTestImage(window.grab().toImage(), u"ui/playback", u"reference_controls_vertical");
}

TEST_F(ReferenceControlsTest, NoRecordingMeansNoButtonsMarksOrEntries) {
  controls(false);
  // An empty size hint means that a song without recordings takes up no room in a row.
  EXPECT_EQ(shown->sizeHint(), QSize(0, 0));
  EXPECT_EQ(ReferenceMarks(song, false).sizeHint(), QSize(0, 0));
  EXPECT_TRUE(menu(false).empty());
}

TEST_F(ReferenceControlsTest, MarksShowSpotifyYoutubeAndLocalInSlots) {
  song.youtubeUrl = kControlsYoutubeLink;
  song.spotifyUrl = kControlsSpotifyLink;
  ReferenceMarks marks(song, true);
  EXPECT_EQ(marks.markCount(), 3);
  // Three slots of 24 plus 4 make 76 across, and 18 plus 4 make 22 down.
  EXPECT_EQ(marks.size(), QSize(3 * 24 + 4, 18 + 4));
  EXPECT_TRUE(marks.testAttribute(Qt::WA_TransparentForMouseEvents));
  // Drawn at four times the size, 304 by 88, so the small marks can be made out in the saved
  // image.
  QImage image(marks.size() * 4, QImage::Format_ARGB32);
  image.fill(QColor(0x30, 0x70, 0xB0));
  QPainter painter(&image);
  painter.scale(4, 4);
  // DrawChildren alone leaves out the widget's window background, so the blue fill stays visible
  // behind the marks.
  marks.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  // The painter has to be finished before the image is saved and searched.
  painter.end();
  writeTestImage(image, u"ui/playback", u"reference_marks");
  EXPECT_TRUE(showsColor(image, Qt::white, 30));

  song.youtubeUrl.reset();
  // The YouTube link is gone and no file is claimed, so only the Spotify mark is left.
  EXPECT_EQ(ReferenceMarks(song, false).markCount(), 1);
}

TEST_F(ReferenceControlsTest, ThePlayMenuShowsItsEntriesWithKeys) {
  song.youtubeUrl = kControlsYoutubeLink;
  song.spotifyUrl = kControlsSpotifyLink;
  window.resize(500, 360);
  QWidget* surface = showLibraryPopupMenu(&window, window.mapToGlobal(QPoint(20, 20)),
                                          referencePlayMenuItems(&window, local, true, *repository, song));
  ASSERT_NE(surface, nullptr);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"ui/playback", u"reference_play_menu");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the popup itself, so it arrives there whichever widget has the focus.
  QCoreApplication::sendEvent(surface, &escape);
  drainEvents();
}
