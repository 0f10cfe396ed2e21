// The click engine over the loading sink: nothing of the audio module loads
// until the first click; a module that is not there is that click's
// failure, and the click after it loads the module once it is there.
#include "metronome/loading_pcm_sink.h"

#include "audio_output/qt_local_audio_facility.h"
#include "core/runtime_module.h"
#include "metronome/metronome_click_engine.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class LoadingPcmSinkEngine : public ::testing::Test {
 protected:
  // The built module, copied where the sink looks for it.
  void installModule() const {
    ASSERT_TRUE(QFile::copy(audioModuleFile().path(), folder.file(u"libquorvella_audio.so"_s)))
        << audioModuleFile().path().toStdString();
  }

  TempDir folder;
  RuntimeModule module{u"libquorvella_audio.so"_s, folder.path()};
  QStringList failures;
  AudioSinkMetronomeClickEngine engine{makeLoadingPcmSink(module), [this](const PlaybackFailure& failure) {
                                         failures << describePlaybackFailure(failure);
                                       }};
};

TEST_F(LoadingPcmSinkEngine, PreparingLoadsNothing_TheFirstClickOfAMissingModuleFails_TheNextLoadsIt) {
  runTask(engine.prepare());
  EXPECT_EQ(engine.state(), MetronomeClickEngine::State::ready);
  EXPECT_FALSE(module.isLoaded());

  engine.play(MetronomeClickSound::beep, true);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures[0],
            u"Couldn't load the audio module: "_s + folder.file(u"libquorvella_audio.so"_s) + u" is missing"_s);
  EXPECT_FALSE(module.isLoaded());

  installModule();
  engine.play(MetronomeClickSound::beep, true);
  EXPECT_TRUE(module.isLoaded());
  EXPECT_EQ(failures.size(), 1) << "the click that loads it opens the module's sink";
  engine.dispose();
  pumpFor(200ms);
}

TEST_F(LoadingPcmSinkEngine, TheLoadedModulesSinkPlaysTheClickOrGivesItsOpenFailureAtTheNextClick) {
  installModule();
  runTask(engine.prepare());
  int holder = 0;
  engine.holdOutput(&holder, true);
  engine.play(MetronomeClickSound::beep, true);
  ASSERT_TRUE(module.isLoaded());
  if (!hasAudioOutputDevice()) {
    pumpFor(500ms);
    engine.play(MetronomeClickSound::beep, true);
    EXPECT_EQ(failures, QStringList{u"no audio output device"_s});
  } else {
    pumpUntil([&] { return engine.mixer().renderedFrames() > kClickSampleRate / 10; }, 5s);
    EXPECT_GT(engine.mixer().renderedFrames(), kClickSampleRate / 10);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u"; "_s).toStdString();
  }
  engine.holdOutput(&holder, false);
  engine.dispose();
  pumpFor(200ms);
}

}  // namespace
