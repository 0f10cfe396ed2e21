#include "main/startup/settings_slots.h"

#include "auth/session_purge_auth_adapter.h"
#include "main/process_objects.h"
#include "main/startup/startup_context.h"
#include "review/review_prompt.h"
#include "settings/display_settings.h"
#include "settings/fresh_container_purge.h"
#include "ui/library/library_art_size.h"

namespace qv {

namespace {

// The loaded controller takes the place of the plain one the screens were
// handed first.
QCoro::Task<> installLibraryArtSize(PreferencesSource preferences) {
  std::unique_ptr<LibraryArtSizeController> loaded = co_await LibraryArtSizeController::load(preferences);
  processLibraryArtSize().replace(std::move(loaded));
}

}  // namespace

// Each slot is a plain lambda handing back the service's task: the task
// holds its own arguments, whereas a coroutine lambda's captures would be
// gone at its first suspension. The context outlives every task.
void fillSettingsSlots(StartupSlots& hooks) {
  hooks.reviewCount = [](StartupContext&) { return ReviewPrompt::instance().recordLaunch(); };
  hooks.sessionPurge = [](StartupContext& context) {
    return purgeFreshContainerSessionThen(std::make_shared<SessionPurgeAuthAdapter>(context.auth),
                                          context.settingsRepository);
  };
  for (size_t i = 0; i < kDisplaySettingsSteps.size(); ++i) {
    hooks.settings[i] = [step = kDisplaySettingsSteps[i]](StartupContext& context) {
      return step(context.displaySettings, SettingsSources{context.settingsRepository, context.preferences});
    };
  }
  static_assert(kDisplaySettingsSteps.size() + 1 == kSettingsStepLabels.size());
  hooks.settings[kDisplaySettingsSteps.size()] = [](StartupContext& context) {
    return installLibraryArtSize(context.preferences);
  };
}

}  // namespace qv
