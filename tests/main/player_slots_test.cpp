// The players' slot sends the playback failures of local audio and of the
// process metronome engine to the desktop diagnostics.
#include "main/startup/player_slots.h"

#include "analytics/desktop_diagnostics.h"
#include "analytics/reporting_fixture.h"
#include "audio_output/qt_local_audio_facility.h"
#include "core/plain_value.h"
#include "main/startup/startup_context.h"
#include "metronome/metronome_click_engine.h"
#include "reference/audio/local_audio_player_controller.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The filled players' slot run over a context, with diagnostics recording.
class PlayerSlotDiagnostics : public ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    initDesktopDiagnostics();
    clearDesktopDiagnostics();
    StartupSlots hooks;
    fillPlayerSlots(hooks);
    context.settingsRepository = std::make_shared<InMemorySettingsRepository>();
    runTask(hooks.localAudioPlayer(context));
  }

  QStringList entries() const {
    QStringList out;
    for (const Value& entry : desktopDiagnosticsBuffer().entries()) out << writeJson(entry);
    return out;
  }

  StartupContext context;
};

// The process engine opens the audio module's output at its first click;
// the open's failure is the next click's.
TEST_F(PlayerSlotDiagnostics, MetronomeSinkFailsToOpen_OneEntryAtTheClickAfterIt) {
  if (hasAudioOutputDevice()) GTEST_SKIP() << "an audio output device is present";
  MetronomeClickEngine& engine = metronomeClickEngine();
  runTask(engine.prepare());
  engine.play(MetronomeClickSound::beep, true);
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(entries(), QStringList{});
  engine.play(MetronomeClickSound::beep, true);
  EXPECT_EQ(
      entries(),
      QStringList{u"{\"kind\":\"playback\",\"backend\":\"metronome\",\"type\":\"AudioOutputError\",\"count\":1}"_s});
}

// Without an output device the load fails before decoding; either way the
// player fails with its own error type.
TEST_F(PlayerSlotDiagnostics, LocalAudioFileThatIsNoAudio_OneEntryAndThePlayerStopped) {
  TempDir dir;
  const QString path = dir.write(u"notes.mp3"_s, QByteArray("these bytes are no audio at all"));
  LocalAudioPlayerController& player = *context.localAudioPlayer;
  runTask(player.play(path, u"song"_s, u"Notes"_s));
  pumpUntil([] { return !desktopDiagnosticsBuffer().entries().empty(); });
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(
      entries(),
      QStringList{u"{\"kind\":\"playback\",\"backend\":\"localAudio\",\"type\":\"AudioPlaybackError\",\"count\":1}"_s});
  EXPECT_FALSE(player.hasTrackLoaded());
  EXPECT_FALSE(player.isPlaying());
}

}  // namespace
