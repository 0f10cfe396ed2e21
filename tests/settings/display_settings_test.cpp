/*
 * Checks how display settings are loaded, announced and stored. Some live as text in the settings
 * table, others in a JSON preferences file; a controller is loaded from either and turns the
 * stored text into a value, with a default for text it does not know. Setters change the value and
 * tell listeners first, then store, and a repository that holds writes back makes that order
 * visible. The start-up steps fill one DisplaySettings from both stores, and some tests rely on
 * the order in which the steps are listed.
 */
#include "settings/display_settings.h"
#include "core/errors.h"
#include "keyboard/keyboard_hints.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/inert_settings_controllers.h"
#include "settings/shared_preferences.h"
#include "settings/shortcut_hints_setting.h"
#include "settings_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <functional>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class DisplaySettingsTest : public SettingsStoresTest {
 protected:
  // The value a table-backed setting loads as, by the value's stored text.
  QString loadedText(const QString& key) {
    // Each call loads a fresh controller, so the answer comes from the stored text and not from a
    // value set earlier. Notation is compared by its stored text; shading goes by value name,
    // because there the two differ: soft is stored as "on".
    if (key == u"chart_font_family"_s) return valueName(runTask(ChartFontController::load(settings()))->value());
    if (key == u"chord_notation"_s) return storedText(runTask(ChordNotationController::load(settings()))->value());
    if (key == u"chord_position"_s) return valueName(runTask(ChordPositionController::load(settings()))->value());
    if (key == u"chord_shading"_s) return valueName(runTask(ChordShadingController::load(settings()))->value());
    if (key == u"section_heading_colours"_s) {
      return runTask(SectionColourController::load(settings()))->value() ? u"true"_s : u"false"_s;
    }
    // Whatever key is left is taken to be shortcut_hints. This load returns no controller; it sets
    // a switch shared by the process, which is read back here.
    runTask(loadShortcutHintsSetting(settings()));
    return shortcutHintsOff().value() ? u"off"_s : u"on"_s;
  }
};

// What listeners of a controller heard: one entry per notification, the
// writes the fake had finished by then.
std::shared_ptr<QStringList> listenTo(const SettingNotifier& controller, const GatedSettingsRepository& repository) {
  // The list is shared with the lambda because the connection has no context object and lasts as
  // long as the controller. The repository is held by reference, so it must still exist whenever
  // the controller notifies.
  auto heard = std::make_shared<QStringList>();
  QObject::connect(&controller, &SettingNotifier::changed,
                   [heard, &repository] { *heard << repository.finished.join(u','); });
  return heard;
}

}  // namespace

TEST_F(DisplaySettingsTest, ThemeModeLoadsOlderNamesRewrittenAndOtherTextsAsStored) {
  // Three outcomes are mixed here. The names spotlight, marquee and ballad load as their present
  // themes and the file is rewritten. The texts light, dark and system also choose a theme, but
  // the file keeps them. Unknown text, including "Analog" with a capital, loads as backstage and
  // stays as it was.
  const struct {
    // With nullopt there is no file at all, and loading must not create one.
    std::optional<QByteArray> file;
    AppThemeChoice loaded;
    QByteArray fileAfter;
  } cases[] = {
      {R"({"qv.theme_mode":"spotlight"})", AppThemeChoice::analog, R"({"qv.theme_mode":"analog"})"},
      {R"({"qv.theme_mode":"marquee"})", AppThemeChoice::backstage, R"({"qv.theme_mode":"backstage"})"},
      {R"({"qv.theme_mode":"ballad"})", AppThemeChoice::warmUp, R"({"qv.theme_mode":"warmUp"})"},
      {R"({"qv.theme_mode":"light"})", AppThemeChoice::warmUp, R"({"qv.theme_mode":"light"})"},
      {R"({"qv.theme_mode":"dark"})", AppThemeChoice::backstage, R"({"qv.theme_mode":"dark"})"},
      {R"({"qv.theme_mode":"system"})", AppThemeChoice::backstage, R"({"qv.theme_mode":"system"})"},
      {R"({"qv.theme_mode":"greenRoom"})", AppThemeChoice::greenRoom, R"({"qv.theme_mode":"greenRoom"})"},
      {R"({"qv.theme_mode":"Analog"})", AppThemeChoice::backstage, R"({"qv.theme_mode":"Analog"})"},
      {R"({"qv.theme_mode":"nope"})", AppThemeChoice::backstage, R"({"qv.theme_mode":"nope"})"},
      {std::nullopt, AppThemeChoice::backstage, "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("<no file>").toStdString());
    restartPreferences(c.file);
    EXPECT_EQ(runTask(ThemeModeController::load(processPreferences()))->value(), c.loaded);
    EXPECT_EQ(preferencesFile(), c.fileAfter);
  }
}

// The co_return is never reached, but it makes this function a coroutine. The exception is then
// kept in the task and thrown where the task is awaited, not at the call, as with a real source
// that fails.
QCoro::Task<SharedPreferences*> refusedPreferences() {
  throw StateError(u"no preferences here"_s);
  co_return nullptr;
}

// The preference steps and their controllers use the source they are handed
// (start-up hands the process's), never a global of their own.
TEST_F(DisplaySettingsTest, ThePreferenceStepsReadAndWriteThroughTheSourceTheyAreHanded) {
  restartPreferences(R"({"qv.theme_mode":"reverb"})");
  int asked = 0;
  // Hands out the usual instance and counts each request, so the test can tell reads and writes
  // through this source from access by some other way.
  const PreferencesSource counted = [&asked] {
    ++asked;
    return SharedPreferences::getInstance();
  };
  DisplaySettings loaded;
  runTask(loadThemeStep(loaded, {settings(), counted}));
  runTask(loadVideoSizeStep(loaded, {settings(), counted}));
  runTask(loadVideoPositionStep(loaded, {settings(), counted}));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(loaded.theme->value(), AppThemeChoice::reverb);
  runTask(loaded.theme->setTheme(AppThemeChoice::analog));
  runTask(loaded.videoSize->cycle());
  runTask(loaded.videoPosition->setPosition({0.5, 0.5}));
  // Three loads, one theme write, one size write and two position writes, for x and y, make 3 + 1
  // + 1 + 2 = 7. The setters therefore ask the source again for each write instead of keeping the
  // instance from the load.
  EXPECT_EQ(asked, 7) << "a position is two writes";

  // The exact message shows that the source's own error comes through. A step that fell back on
  // another source would not throw and would reach ADD_FAILURE.
  for (DisplaySettingsStep step : {loadThemeStep, loadVideoSizeStep, loadVideoPositionStep}) {
    try {
      runTask(step(loaded, {settings(), refusedPreferences}));
      ADD_FAILURE() << "a step read without its source";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), u"no preferences here"_s);
    }
  }
}

TEST_F(DisplaySettingsTest, SetThemeStoresTheValueName) {
  auto theme = runTask(ThemeModeController::load(processPreferences()));
  // Setters backed by the preferences file return a bool, true here once the value is stored.
  // Those backed by the settings table return nothing and report failure by throwing.
  EXPECT_TRUE(runTask(theme->setTheme(AppThemeChoice::greenRoom)));
  EXPECT_EQ(theme->value(), AppThemeChoice::greenRoom);
  EXPECT_EQ(preferencesFile(), R"({"qv.theme_mode":"greenRoom"})");
}

TEST_F(DisplaySettingsTest, EnumeratedTableSettingsReadOnlyTheirExactTexts) {
  // Texts must match in full and in case: "Bitter" loads as system and "TRUE" as false. Two
  // settings are less direct. Shading reads both "on" and "soft" as soft, and shortcut hints stay
  // on for "auto" as well as for "OFF", since neither is exactly "off".
  const struct {
    QString key;
    std::optional<QString> stored;
    QString loaded;
  } cases[] = {
      {u"chart_font_family"_s, u"bitter"_s, u"bitter"_s},
      {u"chart_font_family"_s, u"Bitter"_s, u"system"_s},
      {u"chart_font_family"_s, u""_s, u"system"_s},
      {u"chart_font_family"_s, std::nullopt, u"system"_s},
      {u"chord_notation"_s, u"german"_s, u"german"_s},
      {u"chord_notation"_s, u"German"_s, u"standard"_s},
      {u"chord_notation"_s, std::nullopt, u"standard"_s},
      {u"chord_position"_s, u"inline"_s, u"inline"_s},
      {u"chord_position"_s, u"below"_s, u"above"_s},
      {u"chord_position"_s, std::nullopt, u"above"_s},
      {u"chord_shading"_s, u"on"_s, u"soft"_s},
      {u"chord_shading"_s, u"soft"_s, u"soft"_s},
      {u"chord_shading"_s, u"strong"_s, u"strong"_s},
      {u"chord_shading"_s, u"Strong"_s, u"off"_s},
      {u"chord_shading"_s, std::nullopt, u"off"_s},
      {u"section_heading_colours"_s, u"true"_s, u"true"_s},
      {u"section_heading_colours"_s, u"TRUE"_s, u"false"_s},
      {u"section_heading_colours"_s, u"1"_s, u"false"_s},
      {u"shortcut_hints"_s, u"off"_s, u"off"_s},
      {u"shortcut_hints"_s, u"auto"_s, u"on"_s},
      {u"shortcut_hints"_s, u"OFF"_s, u"on"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.key + u" = "_s + c.stored.value_or(u"<absent>"_s)).toStdString());
    // An absent value is a case of its own: loading must use the default without storing it.
    givenSetting(c.key, c.stored);
    EXPECT_EQ(loadedText(c.key), c.loaded);
    EXPECT_EQ(storedSetting(c.key), c.stored) << "never rewritten";
  }
}

TEST_F(DisplaySettingsTest, ChordShadingStoresSoftAsOn) {
  auto shading = runTask(ChordShadingController::load(settings()));
  // Soft is written as "on", which loads as soft again. The controller starts at off, so off comes
  // last: each choice then differs from the one before, and each expected text must come from a
  // new write.
  const struct {
    ChordShading choice;
    QString stored;
  } steps[] = {{ChordShading::strong, u"strong"_s}, {ChordShading::soft, u"on"_s}, {ChordShading::off, u"off"_s}};
  for (const auto& step : steps) {
    runTask(shading->setShading(step.choice));
    EXPECT_EQ(storedSetting(u"chord_shading"_s), step.stored);
  }
}

TEST_F(DisplaySettingsTest, SetShortcutHintsOffStoresOffOrAutoOnlyWhenItChanges) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  // Opens the gate beforehand, so each write finishes at once and runTask does not wait for a
  // release.
  repository->release();
  runTask(setShortcutHintsOff(repository, true));
  EXPECT_TRUE(shortcutHintsOff().value());
  runTask(setShortcutHintsOff(repository, true));
  runTask(setShortcutHintsOff(repository, false));
  EXPECT_FALSE(shortcutHintsOff().value());
  // Three calls leave two writes: the first true stores "off", the second changes nothing, and
  // false stores "auto", not "on".
  EXPECT_EQ(repository->writes, QStringList({u"shortcut_hints=off"_s, u"shortcut_hints=auto"_s}));

  // The switch itself belongs to the process, so it changes without a store. The earlier
  // repository still has its two writes, which shows it was not remembered from the calls before.
  runTask(setShortcutHintsOff(nullptr, true));
  EXPECT_TRUE(shortcutHintsOff().value()) << "without a repository the switch still changes";
  EXPECT_EQ(repository->writes.size(), 2);
}

TEST_F(DisplaySettingsTest, EverySetterPublishesBeforeItStores) {
  // The gate stays closed here, so a write that has begun remains pending until the test lets it
  // go. That leaves time to look at the controller in between.
  auto repository = std::make_shared<GatedSettingsRepository>();
  // Built directly with a starting value instead of loaded. Each case below sets a different one,
  // because setting the current value again would announce and write nothing.
  ChartFontController font(repository, ChartFontChoice::system);
  ChordNotationController notation(repository, ChordNotation::standard);
  ChordPositionController position(repository, ChordPosition::above);
  ChordShadingController shading(repository, ChordShading::off);
  SectionColourController colours(repository, false);
  // Each row holds a setter to start, a check that the new value is visible, and the write
  // expected as key=value.
  const struct {
    const SettingNotifier* controller;
    std::function<QCoro::Task<>()> set;
    std::function<bool()> published;
    QString write;
  } cases[] = {
      {&font, [&] { return font.setFont(ChartFontChoice::bitter); },
       [&] { return font.value() == ChartFontChoice::bitter; }, u"chart_font_family=bitter"_s},
      {&notation, [&] { return notation.setNotation(ChordNotation::german); },
       [&] { return notation.value() == ChordNotation::german; }, u"chord_notation=german"_s},
      {&position, [&] { return position.setPosition(ChordPosition::inline_); },
       [&] { return position.value() == ChordPosition::inline_; }, u"chord_position=inline"_s},
      {&shading, [&] { return shading.setShading(ChordShading::soft); },
       [&] { return shading.value() == ChordShading::soft; }, u"chord_shading=on"_s},
      {&colours, [&] { return colours.setEnabled(true); }, [&] { return colours.value(); },
       u"section_heading_colours=true"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write.toStdString());
    // Listeners record the finished writes, so those of earlier cases must go first. With none
    // finished, the join gives one empty string, which is the single entry expected below.
    repository->finished.clear();
    const auto heard = listenTo(*c.controller, *repository);
    // A QCoro task starts running when called, so the setter has already published and asked for
    // its write when this returns. The task is kept so that it can be finished after the checks.
    QCoro::Task<> storing = c.set();
    EXPECT_TRUE(c.published()) << "published while the write is pending";
    EXPECT_EQ(*heard, QStringList({u""_s})) << "listeners told once, before the write finished";
    EXPECT_EQ(repository->writes.last(), c.write);
    // Only now may the write finish. Released earlier, the checks above could not tell publishing
    // before the store from publishing after it.
    repository->release(true);
    runTask(std::move(storing));
    EXPECT_EQ(repository->finished, QStringList({c.write}));
  }
}

TEST_F(DisplaySettingsTest, TheSameValueTwiceStoresOnce) {
  auto position = runTask(ChordPositionController::load(settings()));
  int notifications = 0;
  QObject::connect(position.get(), &SettingNotifier::changed, [&] { ++notifications; });
  runTask(position->setPosition(ChordPosition::inline_));
  // Changes the stored text behind the controller's back. If the second call wrote, it would
  // replace the marker with "inline"; that it stays also shows that the controller compares with
  // its own value, not with the store.
  storeSetting(u"chord_position"_s, u"marker"_s);
  runTask(position->setPosition(ChordPosition::inline_));
  EXPECT_EQ(storedSetting(u"chord_position"_s), u"marker"_s) << "the second call wrote nothing";
  EXPECT_EQ(notifications, 1);
}

TEST_F(DisplaySettingsTest, AFailingStoreReachesTheCallerAndThePublishedValueStays) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  // Writes fail, and the open gate lets the failure come at once instead of leaving the setter
  // waiting.
  repository->failWrites();
  repository->release();
  SectionColourController colours(repository, false);
  EXPECT_THROW(runTask(colours.setEnabled(true)), StateError);
  // The value is not rolled back: listeners have already been told of it, so the setting holds for
  // this run although it was not stored.
  EXPECT_TRUE(colours.value());
}

TEST_F(DisplaySettingsTest, VideoSizeDefaultsToLargeAndCyclesThroughThePresets) {
  auto size = runTask(VideoSizeController::load(processPreferences()));
  EXPECT_EQ(size->value(), VideoSizePreset::large);
  // Starting at large, the first step wraps round to small; two more lead back to large. Each step
  // is also checked in the file, so every cycle stores its result.
  for (const auto& [next, name] :
       {std::pair{VideoSizePreset::small, "small"}, std::pair{VideoSizePreset::medium, "medium"},
        std::pair{VideoSizePreset::large, "large"}}) {
    EXPECT_TRUE(runTask(size->cycle()));
    EXPECT_EQ(size->value(), next);
    EXPECT_EQ(preferencesFile(), QByteArray(R"({"qv.video_dock_size":")") + name + "\"}");
  }
  restartPreferences(R"({"qv.video_dock_size":"medium"})");
  EXPECT_EQ(runTask(VideoSizeController::load(processPreferences()))->value(), VideoSizePreset::medium);
}

TEST_F(DisplaySettingsTest, VideoPositionLoadsClampedAndNeedsBothCoordinates) {
  // Each axis is clamped by itself to 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. A lone coordinate
  // is dropped, so x = 0.3 without y gives the default {1, 1} and not {0.3, 1}.
  const struct {
    QByteArray file;
    VideoDockPosition loaded;
  } cases[] = {
      {R"({"qv.video_dock_position_x":1.7,"qv.video_dock_position_y":-0.2})", {1, 0}},
      {R"({"qv.video_dock_position_x":0.25,"qv.video_dock_position_y":0.5})", {0.25, 0.5}},
      {R"({"qv.video_dock_position_x":0.3})", {1, 1}},
      {R"({"qv.video_dock_position_y":0.3})", {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    restartPreferences(c.file);
    const auto position = runTask(VideoPositionController::load(processPreferences()));
    EXPECT_EQ(position->value(), c.loaded);
  }
}

TEST_F(DisplaySettingsTest, SetPositionPublishesClampedAndStoresXThenY) {
  auto position = runTask(VideoPositionController::load(processPreferences()));
  QList<VideoDockPosition> heard;
  // Reads the value at the moment of the signal, so an unclamped value announced first and
  // corrected later would show up in the list.
  QObject::connect(position.get(), &SettingNotifier::changed, [&] { heard << position->value(); });
  // y = 2 is clamped to 1 before it is announced or stored. Both coordinates change in one
  // notification, although they are stored under two keys.
  EXPECT_TRUE(runTask(position->setPosition({0.5, 2})));
  EXPECT_EQ(heard, QList<VideoDockPosition>({{0.5, 1}}));
  EXPECT_EQ(preferencesFile(), R"({"qv.video_dock_position_x":0.5,"qv.video_dock_position_y":1.0})");

  EXPECT_TRUE(runTask(position->setPosition({0.5, 1})));
  EXPECT_EQ(heard.size(), 1) << "an unchanged position is stored but not announced";
  // Resetting writes the default {1, 1} out in full; the two keys stay in the file.
  EXPECT_TRUE(runTask(position->reset()));
  EXPECT_EQ(position->value(), (VideoDockPosition{1, 1}));
  EXPECT_EQ(preferencesFile(), R"({"qv.video_dock_position_x":1.0,"qv.video_dock_position_y":1.0})");
}

TEST(VideoSizePresetTest, SizeInRoundsHalvesAwayFromZero) {
  // Width is a fraction of the area's width, and height follows from 16:9. Medium at 500 wide
  // gives 500 × 0.475 = 237.5, rounded to 238, and 237.5 × 9/16 ≈ 133.6, rounded to 134. Small at
  // 1000 gives 200 by 112.5, and the half goes up to 113.
  const struct {
    VideoSizePreset preset;
    // The height can be the limit as well: for 1200 by 300, large may use 0.42 of the height, 126,
    // and 126 × 16/9 = 224 sets the width. A negative width gives an empty size, not a negative
    // one.
    QSizeF area;
    QSize size;
  } cases[] = {
      {VideoSizePreset::medium, {500, 300}, {238, 134}},   // between the widths: fraction 0.475
      {VideoSizePreset::large, {400, 225}, {368, 207}},    // narrow fraction
      {VideoSizePreset::small, {1000, 1000}, {200, 113}},  // wide fraction; height 112.5
      {VideoSizePreset::large, {1200, 300}, {224, 126}},   // the height limits the 16:9 width
      {VideoSizePreset::large, {-10, 300}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(valueName(c.preset).toStdString());
    EXPECT_EQ(sizeIn(c.preset, c.area), c.size);
  }
}

TEST(AppThemeChoiceTest, DerivedColoursAndModes) {
  EXPECT_EQ(chartCommentColor(AppThemeChoice::backstage), 0xFFD3A968u);
  EXPECT_EQ(chartCommentColor(AppThemeChoice::warmUp), 0xFF8A5A12u);
  const QRgb softened = softenedCommentColor(0xFF000000, 0xFFFFFFFF);
  EXPECT_EQ(qAlpha(softened), 0xFF);
  // Black softened against white ends near 0x4D, which is 77 of 255: about 30% of the second
  // colour mixed into the first. The exact figure is 76.5, so a difference of 1 allows for
  // rounding either way.
  for (int channel : {qRed(softened), qGreen(softened), qBlue(softened)}) EXPECT_NEAR(channel, 0x4D, 1);
  for (AppThemeChoice choice : kAppThemeChoices) {
    SCOPED_TRACE(valueName(choice).toStdString());
    // Rests on the order of the enum: the values 0 to 4 are the dark themes and the later ones are
    // light. A theme inserted among them moves this bound.
    const bool dark = static_cast<int>(choice) < 5;
    EXPECT_EQ(themeModeOf(choice), dark ? ThemeMode::dark : ThemeMode::light);
  }
}

TEST(InertSettingsControllersTest, HoldTheirDefaultsAndIgnoreEverySetter) {
  int notifications = 0;
  const auto count = [&] { ++notifications; };
  auto& font = inertChartFontController();
  auto& notation = inertChordNotationController();
  auto& position = inertChordPositionController();
  auto& shading = inertChordShadingController();
  auto& colours = inertSectionColourController();
  QObject guard;  // ends the connections with the test: the fallbacks outlive it
  for (const SettingNotifier* controller :
       std::initializer_list<const SettingNotifier*>{&font, &notation, &position, &shading, &colours}) {
    QObject::connect(controller, &SettingNotifier::changed, &guard, count);
  }
  // Each value passed differs from the default checked below, so a setter that took effect would
  // be seen.
  runTask(font.setFont(ChartFontChoice::jetBrainsMono));
  runTask(notation.setNotation(ChordNotation::german));
  runTask(position.setPosition(ChordPosition::inline_));
  runTask(shading.setShading(ChordShading::strong));
  runTask(colours.setEnabled(true));
  EXPECT_EQ(font.value(), ChartFontChoice::system);
  EXPECT_EQ(notation.value(), ChordNotation::standard);
  EXPECT_EQ(position.value(), ChordPosition::above);
  EXPECT_EQ(shading.value(), ChordShading::off);
  EXPECT_FALSE(colours.value());
  EXPECT_EQ(notifications, 0);
  // Silence towards listeners is not enough: a setter could still have stored something. The cast
  // shows that each fallback has an in-memory repository behind it, and the empty map that nothing
  // was written there.
  for (const auto* repository : {font.repository().get(), notation.repository().get(), position.repository().get(),
                                 shading.repository().get(), colours.repository().get()}) {
    const auto* inMemory = dynamic_cast<const InMemorySettingsRepository*>(repository);
    ASSERT_NE(inMemory, nullptr);
    EXPECT_TRUE(inMemory->values().isEmpty());
  }
  EXPECT_EQ(&inertChordShadingController(), &shading) << "one fallback for the process";
}

TEST_F(DisplaySettingsTest, TheNineStartupStepsLoadEveryController) {
  // Two raw strings join into one JSON object. The values here and in the table all differ from
  // the defaults, so a step that loaded nothing could not pass by chance.
  restartPreferences(R"({"qv.theme_mode":"reverb","qv.video_dock_size":"small",)"
                     R"("qv.video_dock_position_x":0.2,"qv.video_dock_position_y":0.4})");
  storeSetting(u"chart_font_family"_s, u"jetBrainsMono"_s);
  storeSetting(u"chord_notation"_s, u"german"_s);
  storeSetting(u"chord_position"_s, u"inline"_s);
  storeSetting(u"chord_shading"_s, u"strong"_s);
  storeSetting(u"section_heading_colours"_s, u"true"_s);
  storeSetting(u"shortcut_hints"_s, u"off"_s);
  DisplaySettings loaded;
  // The steps share one DisplaySettings and fill in different members. The shortcut hints are the
  // exception: their step sets the process-wide switch, which is why that check does not go
  // through `loaded`.
  for (DisplaySettingsStep step : kDisplaySettingsSteps)
    runTask(step(loaded, SettingsSources{settings(), processPreferences()}));
  EXPECT_EQ(loaded.theme->value(), AppThemeChoice::reverb);
  EXPECT_EQ(loaded.chartFont->value(), ChartFontChoice::jetBrainsMono);
  EXPECT_EQ(loaded.chordNotation->value(), ChordNotation::german);
  EXPECT_EQ(loaded.chordPosition->value(), ChordPosition::inline_);
  EXPECT_EQ(loaded.chordShading->value(), ChordShading::strong);
  EXPECT_TRUE(loaded.sectionColour->value());
  EXPECT_TRUE(shortcutHintsOff().value());
  EXPECT_EQ(loaded.videoSize->value(), VideoSizePreset::small);
  EXPECT_EQ(loaded.videoPosition->value(), (VideoDockPosition{0.2, 0.4}));
}

TEST_F(DisplaySettingsTest, AStepWhoseReadFailsFailsWithTheReadError) {
  auto repository = std::make_shared<GatedSettingsRepository>();
  // Refuses reads of this one key only, so the steps for other settings still work with the same
  // repository.
  repository->failingReads << u"chord_position"_s;
  DisplaySettings loaded;
  // The steps are picked by position: the first three must succeed, and index 3 must be the chord
  // position. Changing the order of kDisplaySettingsSteps means changing these indexes.
  for (size_t i = 0; i < 3; ++i) runTask(kDisplaySettingsSteps[i](loaded, {repository, processPreferences()}));
  try {
    runTask(kDisplaySettingsSteps[3](loaded, {repository, processPreferences()}));
    FAIL() << "the chord position step succeeded";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"read refused: chord_position"_s);
  }
  // A failed step leaves its member null instead of putting a default controller there.
  EXPECT_FALSE(loaded.chordPosition);
}
