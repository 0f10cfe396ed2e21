/*
 * Runs the player controller over the real Qt audio facility, both directly and through the
 * loadable audio module. Tests write a small generated WAV file, or junk bytes, to a temporary
 * folder and play it. What can be checked depends on the machine: tests that need an output device
 * are skipped without one, and one test needs there to be none.
 */
#include "audio_output/qt_local_audio_facility.h"

#include "core/runtime_module.h"
#include "reference/audio/loading_local_audio_facility.h"
#include "reference/audio/local_audio_player_controller.h"
#include "scripted_audio_facility.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QFile>
#include <QtEndian>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// One second of a quiet 440 Hz tone: 8 kHz, 16-bit, mono PCM.
QByteArray oneSecondWav() {
  constexpr int kRate = 8000;
  QByteArray samples;
  for (int i = 0; i < kRate; ++i) {
    // The sign flips every 9 samples, so a period is 18 samples, which at 8000 per second is about
    // 444 Hz.
    const qint16 value = static_cast<qint16>(2000 * ((i / 9) % 2 ? 1 : -1));
    samples.append(reinterpret_cast<const char*>(&value), 2);
  }
  QByteArray wav;
  QDataStream out(&wav, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  // Tags are written raw because streaming a string into QDataStream would put a length in front
  // of it.
  out.writeRawData("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header and then the samples, 16036 in all.
  out << quint32(36 + samples.size());
  out.writeRawData("WAVEfmt ", 8);
  // In order: chunk length 16, format 1 (PCM), one channel, the sample rate, 16000 bytes per
  // second, 2 bytes per frame and 16 bits per sample.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples.size());
  out.writeRawData(samples.constData(), static_cast<int>(samples.size()));
  return wav;
}

// Unlike PlayerRig, this passes no timers, so the controller runs on its default ones. No settings
// step is held, so volume reads pass at once.
struct QtPlayerRig {
  explicit QtPlayerRig(std::unique_ptr<LocalAudioFacility> facility = std::make_unique<QtLocalAudioFacility>()) {
    controller = std::make_unique<LocalAudioPlayerController>(
        settings, std::move(facility),
        [this](const PlaybackFailure& failure) { failures << describePlaybackFailure(failure); });
  }
  HeldSteps steps;
  std::shared_ptr<HeldSettings> settings = std::make_shared<HeldSettings>(steps);
  QStringList failures;
  std::unique_ptr<LocalAudioPlayerController> controller;
  TempDir dir;
};

TEST(QtLocalAudioFacility, WithoutAnOutputDeviceALoadFailsWithoutPlaying) {
  QtPlayerRig rig;
  if (hasAudioOutputDevice()) GTEST_SKIP() << "an audio output device is present";
  const QString wav = rig.dir.write(QStringLiteral("take.wav"), oneSecondWav());
  runTask(rig.controller->play(wav, QStringLiteral("song"), QStringLiteral("Take")));
  EXPECT_EQ(rig.controller->songId(), std::nullopt);
  EXPECT_EQ(rig.failures, QStringList{QStringLiteral("No audio output device")});
}

// The application's facility: the first play loads the audio module; one
// that is not there fails that play on the player's failure path, and the
// next play loads it once it is there.
TEST(LoadingLocalAudioFacility, AMissingModuleFailsThePlay_TheNextPlayLoadsTheModule) {
  TempDir folder;
  // Declared before the rig because the facility works on this very object, which must outlive it.
  RuntimeModule module(QStringLiteral("libquorvella_audio.so"), folder.path());
  QtPlayerRig rig(std::make_unique<LoadingLocalAudioFacility>(module));
  const QString wav = rig.dir.write(QStringLiteral("take.wav"), oneSecondWav());
  runTask(rig.controller->play(wav, QStringLiteral("song"), QStringLiteral("Take")));
  EXPECT_EQ(rig.controller->songId(), std::nullopt);
  EXPECT_EQ(rig.failures, QStringList{QStringLiteral("Couldn't load the audio module: ") + module.path() +
                                      QStringLiteral(" is missing")});
  EXPECT_FALSE(module.isLoaded());

  // The copy is asserted because the second play means nothing unless the module is now in place.
  // The same controller and facility are used again, so the first failure must not stick.
  ASSERT_TRUE(QFile::copy(audioModuleFile().path(), module.path())) << audioModuleFile().path().toStdString();
  runTask(rig.controller->play(wav, QStringLiteral("song"), QStringLiteral("Take")));
  EXPECT_TRUE(module.isLoaded());
  if (hasAudioOutputDevice()) {
    pumpUntil([&] { return rig.controller->isPlaying(); }, 5s);
    EXPECT_TRUE(rig.controller->isPlaying());
    EXPECT_EQ(rig.failures.size(), 1);
  } else {
    // Index 0 holds the missing module failure, so index 1 is what the loaded module itself
    // reported.
    EXPECT_EQ(rig.failures.value(1), QStringLiteral("No audio output device")) << "the module's own failure";
  }
}

TEST(QtLocalAudioFacility, PlaysAWrittenWavForItsSecondToTheEnd) {
  QtPlayerRig rig;
  if (!hasAudioOutputDevice()) GTEST_SKIP() << "no audio output device";
  const QString wav = rig.dir.write(QStringLiteral("take.wav"), oneSecondWav());
  bool played = false;
  bool completed = false;
  // Connected before the play so that the start can't be missed. A failure clears the track, so
  // playing that stops with the track still loaded is taken as the end.
  QObject::connect(rig.controller.get(), &ReferencePlayerController::changed, [&] {
    if (rig.controller->isPlaying()) played = true;
    if (played && !rig.controller->isPlaying() && rig.controller->hasTrackLoaded()) completed = true;
  });
  runTask(rig.controller->play(wav, QStringLiteral("song"), QStringLiteral("Take")));
  ASSERT_EQ(rig.controller->songId(), QStringLiteral("song")) << rig.failures.join(u'\n').toStdString();
  pumpUntil([&] { return completed; }, 10s);
  // 8000 samples at 8000 per second last 1000 ms; the cast drops any fraction of a millisecond.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(rig.controller->duration()), 1000ms);
  EXPECT_EQ(rig.controller->position(), 0us);
  EXPECT_TRUE(rig.failures.isEmpty());
}

TEST(QtLocalAudioFacility, BytesThatAreNoAudioLeaveNoTrackAndOneFailure) {
  QtPlayerRig rig;
  if (!hasAudioOutputDevice()) GTEST_SKIP() << "no audio output device";
  // The name ends in .wav but the content has no RIFF header, so the failure has to come from
  // reading the bytes.
  const QString junk = rig.dir.write(QStringLiteral("take.wav"), QByteArray(4096, '\x5a'));
  runTask(rig.controller->play(junk, QStringLiteral("song"), QStringLiteral("Take")));
  EXPECT_EQ(rig.controller->songId(), std::nullopt);
  EXPECT_EQ(rig.failures.size(), 1);
}

}  // namespace
