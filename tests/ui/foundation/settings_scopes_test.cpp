// The display-settings scopes: nearest controller, inert fallbacks, reads
// without dependency and the theme mode's missing fallback.
#include "ui/foundation/settings_scopes.h"

#include "core/errors.h"
#include "settings/in_memory_settings_repository.h"
#include "support/counting_view.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Looks up display-setting controllers from widgets and checks which controller answers. Each test
// hangs scopes on a small widget tree, then compares what of() or read() gives with the
// controllers passed in. Unless a test hands controller() a store, it makes a fresh in-memory one,
// so tests share no saved values. Controllers are declared before the widgets, because locals are
// destroyed in reverse and the scopes must not outlast what they refer to.
template <class C, class T>
std::unique_ptr<C> controller(T value, std::shared_ptr<InMemorySettingsRepository> store = {}) {
  return std::make_unique<C>(store ? store : std::make_shared<InMemorySettingsRepository>(), value);
}

}  // namespace

TEST(SettingsScopes, NearestControllerWinsAndItsChangesUpdateTheView) {
  auto outerFont = controller<ChartFontController>(ChartFontChoice::bitter);
  auto innerFont = controller<ChartFontController>(ChartFontChoice::jetBrainsMono);
  QWidget root;
  new ChartFontScope(&root, *outerFont);
  auto* section = new QWidget(&root);
  new ChartFontScope(section, *innerFont);
  auto* view = new CountingView(section);
  auto* outside = new CountingView(&root);

  // Looking up through of() also makes the view a listener, so the heard counts below depend on
  // these two calls coming first.
  EXPECT_EQ(&ChartFontScope::of(view), innerFont.get());
  EXPECT_EQ(&ChartFontScope::of(outside), outerFont.get());
  runTask(innerFont->setFont(ChartFontChoice::atkinsonHyperlegible));
  EXPECT_EQ(view->heard, 1);
  EXPECT_EQ(outside->heard, 0);
}

TEST(SettingsScopes, OutsideEveryScopeTheOneInertFallbackAnswers) {
  QWidget lone;
  EXPECT_EQ(&ChartFontScope::of(&lone), &ChartFontScope::of(&lone));
  EXPECT_EQ(ChartFontScope::of(&lone).value(), ChartFontChoice::system);
  EXPECT_EQ(ChordNotationScope::of(&lone).value(), ChordNotation::standard);
  EXPECT_EQ(ChordPositionScope::of(&lone).value(), ChordPosition::above);
  EXPECT_FALSE(SectionColourScope::of(&lone).value());

  // No shading scope: reads off, and setting it changes neither store nor view.
  ChordShadingController& shading = ChordShadingScope::of(&lone);
  EXPECT_EQ(shading.value(), ChordShading::off);
  int heard = 0;
  // The test does not own the fallback controller, so lone is the context object: its end drops
  // the connection and with it the lambda's reference to heard.
  QObject::connect(&shading, &SettingNotifier::changed, &lone, [&] { ++heard; });
  runTask(shading.setShading(ChordShading::strong));
  EXPECT_EQ(shading.value(), ChordShading::off);
  EXPECT_EQ(heard, 0);
  // The static cast checks nothing at run time; it holds only while the fallback keeps its values
  // in an in-memory repository.
  EXPECT_TRUE(std::static_pointer_cast<const InMemorySettingsRepository>(shading.repository())->values().isEmpty());
}

TEST(SettingsScopes, ReadGivesTheNotationWithoutADependency) {
  auto notation = controller<ChordNotationController>(ChordNotation::german);
  QWidget root;
  new ChordNotationScope(&root, *notation);
  auto* view = new CountingView(&root);
  EXPECT_EQ(ChordNotationScope::read(view), ChordNotation::german);
  runTask(notation->setNotation(ChordNotation::standard));
  EXPECT_EQ(view->heard, 0);
  QWidget lone;
  EXPECT_EQ(ChordNotationScope::read(&lone), ChordNotation::standard);
}

TEST(SettingsScopes, ThemeModeHasNoFallback) {
  ThemeModeController theme(AppThemeChoice::analog, processPreferences());
  QWidget root;
  auto* view = new QWidget(&root);
  // The same lookup succeeds once a scope is added above the view, so a failed lookup must not be
  // remembered.
  EXPECT_THROW(ThemeModeScope::of(view), StateError);
  new ThemeModeScope(&root, theme);
  EXPECT_EQ(&ThemeModeScope::of(view), &theme);
}
