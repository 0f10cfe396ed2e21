// The chart view and the reference players: a player of another song stops
// after the first frame, and a playing recording's length fills a missing
// duration only when the rules allow it.

#include "art/pdf_chart_store.h"
#include "records/entity_limits.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/scripted_audio_facility.h"
#include "reference/cloud_players.h"
#include "repositories/local_audio_repository.h"
#include "screens/chart_view/chart_view_fixture.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"

#include <gtest/gtest.h>
#include <QScrollBar>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// A player the test loads and whose progress it reports; it records the
// positions it is asked to seek to.
template <class Base>
class ChartTestPlayer : public Base {
 public:
  // Puts a song in the player directly, without a task to wait for. The tests use this one, and
  // the overload below passes its song id on to it.
  void load(QString songId) { songId_ = std::move(songId); }
  QCoro::Task<> load(QString, QString songId, QString, QString) override {
    load(std::move(songId));
    co_return;
  }
  // Each report moves the position, as a playing track does.
  void report(std::chrono::milliseconds length) { this->progress_.publish({position_ += 1000us, length}); }
  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return songId_; }
  // Being loaded and being set to play are both needed. The flag starts as true, so a player with
  // no song still has to answer no.
  bool isPlaying() const override { return songId_.has_value() && playing; }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  // Notes the target first, then publishes it as the new position with the length unchanged. A
  // second relative seek therefore starts from where the first one landed.
  QCoro::Task<> seek(std::chrono::microseconds to) override {
    seeks.push_back(to);
    // It reports where it landed, as a real player does.
    position_ = to;
    this->progress_.publish({position_, this->duration()});
    co_return;
  }
  // Unloads the song as well as counting the call, so the player stops being a target for seeking
  // and no longer counts as playing.
  QCoro::Task<> stop() override {
    ++stops;
    songId_.reset();
    co_return;
  }
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}

  bool playing = true;
  int stops = 0;
  // Targets are kept in the order they were asked for and in microseconds, so the tests can
  // compare exact positions.
  std::vector<std::chrono::microseconds> seeks;

 protected:
  std::optional<QString> songId_;
  std::chrono::microseconds position_{0};
};

// The video follows from the loaded song: its id is the song id, and there is a video as long as a
// song is loaded.
class ChartTestYoutube final : public ChartTestPlayer<YoutubePlayerController> {
 public:
  using ChartTestPlayer::load;
  std::optional<QString> videoId() const override { return songId_; }
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return songId_.has_value(); }
};

// The dock surface is likewise there while a song is loaded. The hooks are accepted and dropped,
// so no sign-in or failure handling runs in these tests.
class ChartTestSpotify final : public ChartTestPlayer<SpotifyPlayerController> {
 public:
  using ChartTestPlayer::load;
  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)>) override {}
  void setForgetSignInHook(std::function<void()>) override {}
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)>) override {}
  bool hasDockSurface() const override { return songId_.has_value(); }
  void openLogin() override {}
};

class ChartViewPlayers : public ChartViewFixture {
 protected:
  // The base has to be set up first, since both scopes are attached to its window. They put the
  // two players within reach of a chart opened in that window.
  void SetUp() override {
    ChartViewFixture::SetUp();
    new YoutubePlayerScope(root.window.get(), youtube);
    new SpotifyPlayerScope(root.window.get(), spotify);
  }
  // Two reports of `length` from the player, the fill given its turn.
  void reportTwice(std::chrono::milliseconds length) {
    // Four reports, of which only the last two agree. For 120'000 ms they are 119'999, 120'000,
    // 120'001 and 120'001, so the length offered for a fill is the given one plus 1 ms.
    youtube.report(length - 1ms);
    youtube.report(length);
    youtube.report(length + 1ms);
    youtube.report(length + 1ms);
    drainEvents();
  }
  ChartTestYoutube youtube;
  ChartTestSpotify spotify;
};

// Opens the same song twice, with a foreign song in the player and then with its own. The stop
// count must reach 1 in the first round and stay there in the second.
TEST_F(ChartViewPlayers, APlayerOfAnotherSongStopsAfterTheFirstFrame) {
  const Song song = givenSong(QStringLiteral("Shown"), QStringLiteral("[C]One"));
  youtube.load(QStringLiteral("another-song"));
  openSong(song);
  pumpUntil([&] { return youtube.stops == 1; });
  delete screen.data();
  // Stopping emptied the player, so it has to be loaded again. The count is not reset, which is
  // why 1 is still the expected value below.
  youtube.load(song.id);
  openSong(song);
  // A stop that should not come cannot be waited for, so the events run for a fixed time before
  // the count is checked.
  pumpFor(50ms);
  EXPECT_EQ(youtube.stops, 1) << "a player of this song keeps playing";
  EXPECT_EQ(youtube.songId(), song.id);
}

// A length is trusted only when two reports in a row agree. 185'000 stands alone, 185'400 differs
// from it, and the second 185'400 matches the one before and starts the fill.
TEST_F(ChartViewPlayers, TwoEqualLengthsOfThePlayingSongFillItsDuration) {
  const Song song = givenSong(QStringLiteral("Fill"), QStringLiteral("[C]One"));
  youtube.load(song.id);
  openSong(song);
  // Reports are held back until the screen has settled whether the song has a PDF, because a song
  // with a PDF gets no fill.
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  youtube.report(185'000ms);
  drainEvents();
  EXPECT_FALSE(stored(song.id).durationSeconds.has_value()) << "one report is not enough";
  youtube.report(185'400ms);
  youtube.report(185'400ms);
  // 185.4 seconds are stored as 185 whole seconds.
  pumpUntil([&] { return state().song().durationSeconds == 185; });
  EXPECT_EQ(stored(song.id).durationSeconds, 185);
  EXPECT_FALSE(state().fillingDuration());
}

// Runs one screen for each reason to refuse a length. The reports are the same kind that fill a
// duration elsewhere, so a refusal comes from the case and not from the way of reporting.
TEST_F(ChartViewPlayers, NoDurationIsWrittenWhenTheRulesSayNo) {
  struct Case {
    const char* name;
    std::chrono::milliseconds length;
    bool canEdit;
    bool hasDuration;
  };
  // The first two lengths are refused for themselves: 300 ms is less than one second, and 86'401
  // seconds is one more than a day has. The 120 seconds of the other two would be acceptable, so
  // only the missing right or the existing duration can stop them.
  const Case cases[] = {
      {"zero seconds", 300ms, true, false},
      {"over a day", 86'401'000ms, true, false},
      {"a user who may not edit", 120'000ms, false, false},
      {"a song with a duration", 120'000ms, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in each round before the screen opens, so the refusal in the third case does not carry
    // over to the fourth.
    band->setRights(BandRights{.canEdit = c.canEdit});
    Song song = givenSong(QStringLiteral("Rules"), QStringLiteral("[C]One"));
    if (c.hasDuration) {
      // 60 differs from the 120 seconds reported later, so an overwritten duration would show.
      song.durationSeconds = 60;
      song = runTask(repositories->songs().update(song));
    }
    youtube.load(song.id);
    openSong(song);
    pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
    reportTwice(c.length);
    pumpFor(50ms);
    EXPECT_EQ(stored(song.id).durationSeconds, c.hasDuration ? std::optional<qint64>(60) : std::nullopt);
    // The screen is closed and its events run out before the next round, so it cannot react to the
    // reports meant for the next song.
    delete screen.data();
    drainEvents();
  }
}

// The player holds the right song, is playing and reports a valid length, so the PDF is the only
// thing left to prevent a fill.
TEST_F(ChartViewPlayers, APdfSongFillsNothing) {
  // Declared before the restoring object and so destroyed after it: the provider is put back
  // first, and only then does the folder it pointed to go away.
  TempDir pdfFolder;
  struct ProviderRestored {
    // The provider is shared beyond this test. It is saved here and put back by the destructor,
    // which also runs when the test is left early.
    SongScopedFileStore::DirectoryProvider saved = pdfChartDataDirectoryProvider();
    ~ProviderRestored() { pdfChartDataDirectoryProvider() = saved; }
  } restored;
  pdfChartDataDirectoryProvider() = [path = pdfFolder.path()]() -> QCoro::Task<QString> { co_return path; };
  const Song song = givenSong(QStringLiteral("Pdf"), QStringLiteral("[C]One"));
  // The store and its repository are temporaries that live until the end of this statement.
  // runTask completes the attaching within it, so the PDF is in place before the chart opens.
  runTask(PdfChartStore(DriftPdfChartRepository(db()))
              .attach(writeTestPdf({testPdfPageOfLines({QStringLiteral("Page one")})}), QStringLiteral("Set.pdf"),
                      song.id));
  youtube.load(song.id);
  openSong(song);
  pumpUntil([&] { return state().pdfShown(); });
  reportTwice(120'000ms);
  EXPECT_FALSE(state().fillingDuration());
  pumpFor(50ms);
  EXPECT_FALSE(stored(song.id).durationSeconds.has_value());
}

// A chart with no room left for the {duration} line: the refused fill is
// not tried again while the chart text stays the same.
TEST_F(ChartViewPlayers, AFillTheChartLimitRefusesIsNotTriedAgainForThatChart) {
  // Starts with 7 characters and grows by 9 at a time until the limit is reached or passed;
  // truncating then makes the text exactly as long as allowed. One more character would be too
  // many.
  QString full = QStringLiteral("[C]One\n");
  while (full.size() < kSongChartLimit) full += QStringLiteral("la la la\n");
  full.truncate(kSongChartLimit);
  const Song song = givenSong(QStringLiteral("Full"), full);
  youtube.load(song.id);
  openSong(song);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  youtube.report(120'000ms);
  youtube.report(120'000ms);
  // Read without running events after the second report, while the fill is under way. A little
  // later it will already have been refused.
  EXPECT_TRUE(state().fillingDuration()) << "two equal reports start the fill";
  pumpUntil([&] { return !state().fillingDuration(); });
  // What is remembered is the text of the refused chart. That is what the next pair of reports is
  // checked against.
  EXPECT_EQ(state().durationCheckedChart(), std::optional<QString>(full));
  EXPECT_FALSE(stored(song.id).durationSeconds.has_value());
  EXPECT_EQ(stored(song.id).chordproBody, full);
  // The two lengths are equal again and would start a fill by themselves. The position moves on
  // with each report, so these are new reports and not repeats.
  youtube.report(120'000ms);
  youtube.report(120'000ms);
  EXPECT_FALSE(state().fillingDuration()) << "the same chart is not tried again";
  // The refusal is kept quiet: the user did not ask for the fill and gets no message about it.
  EXPECT_TRUE(message().isEmpty()) << message().toStdString();
}

TEST_F(ChartViewPlayers, APausedPlayerFillsNothing) {
  const Song song = givenSong(QStringLiteral("Paused"), QStringLiteral("[C]One"));
  youtube.load(song.id);
  // Paused before the screen opens, with the right song loaded and a valid length to come, so the
  // pause alone decides the outcome.
  youtube.playing = false;
  openSong(song);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  reportTwice(120'000ms);
  pumpFor(50ms);
  EXPECT_FALSE(stored(song.id).durationSeconds.has_value());
}

TEST_F(ChartViewPlayers, SeekingMovesOnlyTheFirstLoadedPlayerAndNothingWithoutOne) {
  const Song song = givenSong(QStringLiteral("Seek"), QStringLiteral("[C]One"));
  openSong(song);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  // With no song in either player, a request to seek must pass without effect.
  state().seekReferenceBy(5);
  drainEvents();
  EXPECT_TRUE(youtube.seeks.empty());
  EXPECT_TRUE(spotify.seeks.empty());

  // Both players now hold the shown song, so the order between them decides which one is moved.
  youtube.load(song.id);
  spotify.load(song.id);
  youtube.report(200'000ms);
  spotify.report(200'000ms);
  drainEvents();
  state().seekReferenceBy(5);
  pumpUntil([&] { return !youtube.seeks.empty(); });
  // The single report moved the position from 0 to 1000 microseconds, and the step adds 5 seconds
  // to that: 5.001 seconds, not 5.
  EXPECT_EQ(youtube.seeks, (std::vector<std::chrono::microseconds>{1000us + 5s}));
  EXPECT_TRUE(spotify.seeks.empty()) << "only the video moves";
}

// Through the window, as the user presses them: the chart's scroll area
// holds the focus and must leave the arrows to the screen's rows.
TEST_F(ChartViewPlayers, LeftAndRightThroughTheWindowSeekTheFirstLoadedPlayer) {
  const Song song = givenSong(QStringLiteral("Keys"), QStringLiteral("[C]One"));
  openSong(song);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  youtube.load(song.id);
  spotify.load(song.id);
  youtube.report(200'000ms);
  spotify.report(200'000ms);
  drainEvents();
  // Without this focus the key presses below would not show that the scroll area lets the arrows
  // through.
  ASSERT_EQ(root.focus(), layout().chordProView()->scrollArea());
  root.key(Qt::Key_Right);
  // The first seek must have landed before Left is pressed, because Left counts from the position
  // the player reports.
  pumpUntil([&] { return youtube.seeks.size() == 1; });
  root.key(Qt::Key_Left);
  pumpUntil([&] { return youtube.seeks.size() == 2; });
  // Right goes from 1 ms to 5.001 seconds, and Left takes 5 seconds off again and ends at 1 ms.
  EXPECT_EQ(youtube.seeks, (std::vector<std::chrono::microseconds>{1000us + 5s, 1000us}));
  EXPECT_TRUE(spotify.seeks.empty()) << "only the video moves";
}

TEST_F(ChartViewPlayers, RightThroughTheWindowSeeksTheVideoBeforeTheLocalFile) {
  // The steps and the log are handed to the facility and used through it, so they are declared
  // first and outlive the controller that owns it.
  HeldSteps steps;
  QStringList audioLog;
  auto facility = std::make_unique<ScriptedAudioFacility>(steps, audioLog);
  // The controller takes ownership of the facility on the next line. This plain pointer is kept so
  // that the test can still emit the player's signals.
  ScriptedAudioFacility* scripted = facility.get();
  LocalAudioPlayerController local{std::make_shared<HeldSettings>(steps), std::move(facility),
                                   [](const PlaybackFailure&) {}, root.timers};
  new AudioPlayerScope(root.window.get(), local);
  const Song song = givenSong(QStringLiteral("Both"), QStringLiteral("[C]One"));
  openSong(song);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  runTask(local.play(QStringLiteral("/music/take.wav"), song.id, QStringLiteral("Take")));
  Q_EMIT scripted->player->durationChanged(200s);
  // The local file stands at 10 seconds, so a step of 5 must ask for 15000 ms. That is the log
  // entry expected once the video is gone.
  Q_EMIT scripted->player->positionChanged(10s);
  youtube.load(song.id);
  youtube.report(200'000ms);
  drainEvents();
  root.key(Qt::Key_Right);
  pumpUntil([&] { return youtube.seeks.size() == 1; });
  EXPECT_EQ(youtube.seeks, (std::vector<std::chrono::microseconds>{1000us + 5s}));
  EXPECT_FALSE(audioLog.join(u'\n').contains(u"seek"_qs)) << "the local file stays where it is";

  // Stopping unloads the video, and the same key now falls through to the local file.
  runTask(youtube.stop());
  root.key(Qt::Key_Right);
  pumpUntil([&] { return audioLog.contains(u"seek 15000 ms"_qs); });
  EXPECT_TRUE(audioLog.contains(u"seek 15000 ms"_qs)) << "without the video the local file moves";
  EXPECT_EQ(youtube.seeks.size(), 1u);
}

// With nothing to seek, plain Left and Right must do nothing here: no scrolling, no change of song
// and no seek. Down still scrolls, and Alt+Right still goes to the next song.
TEST_F(ChartViewPlayers, WithoutALoadedPlayerTheArrowsKeepTheirOtherRows) {
  QString body;
  for (int line = 1; line <= 200; ++line) body += QStringLiteral("[C]Line %1 of a chart too long to fit\n").arg(line);
  const Song first = givenSong(QStringLiteral("First"), body);
  const Song second = givenSong(QStringLiteral("Second"), QStringLiteral("[G]Two"));
  ChartViewInputs inputs;
  inputs.song = first;
  // The first song is at index 0 of the sequence and the second comes after it, which gives
  // Alt+Right somewhere to go.
  inputs.librarySequence = LibrarySongSequence({first.id, second.id}, 0);
  openChart(std::move(inputs), 400);
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  QScrollBar* bar = layout().chordProView()->scrollArea()->verticalScrollBar();
  pumpUntil([&] { return bar->maximum() > 160; });
  // One press of Down moves 80. A range of more than 160 leaves plenty of room after it, so the 80
  // checked below is the step itself and not the end of the range.
  ASSERT_GT(bar->maximum(), 160);
  root.key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 80) << "the chart keeps its scroll keys";
  root.key(Qt::Key_Right);
  root.key(Qt::Key_Left);
  // Time for a wrong reaction to show itself before the scroll position, the song and the seeks
  // are checked.
  pumpFor(50ms);
  EXPECT_EQ(bar->value(), 80);
  EXPECT_EQ(state().song().id, first.id);
  EXPECT_TRUE(youtube.seeks.empty());
  EXPECT_TRUE(spotify.seeks.empty());
  root.key(Qt::Key_Right, Qt::AltModifier);
  pumpUntil([&] { return state().song().id == second.id; });
  EXPECT_EQ(state().song().id, second.id) << "Alt+Right is the next song in the library";
}

// Gives one song a local file, a Spotify link and a YouTube link, then reads the key shown on each
// menu row.
TEST_F(ChartViewPlayers, ReferenceRowsShowTheKeysOfTheirTargets) {
  HeldSteps steps;
  QStringList audioLog;
  LocalAudioPlayerController local{std::make_shared<HeldSettings>(steps),
                                   std::make_unique<ScriptedAudioFacility>(steps, audioLog),
                                   [](const PlaybackFailure&) {}, root.timers};
  new AudioPlayerScope(root.window.get(), local);
  Song song = givenSong(QStringLiteral("Three ways"), QStringLiteral("[C]One"));
  song.spotifyUrl = QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
  song.youtubeUrl = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  song = runTask(repositories->songs().update(song));
  runTask(repositories->localAudio().setPath(song.id, QStringLiteral("/music/take.wav"), QStringLiteral("take.wav")));
  openSong(song, 400);
  // The local file is read after the screen opens. The rows are looked at only once it is known.
  pumpUntil([&] { return state().localAudio().has_value(); });
  const auto keysOf = [&](const QString& label) {
    for (const GlobalMenuItem& item : state().menuItems()) {
      if (item.label == label) return item.keysLabel.value_or(QString());
    }
    // A missing row gives this text and a row without a key gives an empty string, so the YouTube
    // check at the end also proves that its row exists.
    return u"(no row)"_qs;
  };
  EXPECT_EQ(keysOf(u"Play/pause reference track"_qs), u"Space"_qs);
  EXPECT_EQ(keysOf(u"Play on Spotify"_qs), u"Shift+Space"_qs);
  EXPECT_EQ(keysOf(u"Play YouTube video"_qs), QString());
}

}  // namespace
}  // namespace qv::test
