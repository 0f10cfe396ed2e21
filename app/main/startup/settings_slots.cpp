#include "main/startup/settings_slots.h"

#include "auth/session_purge_auth_adapter.h"
#include "main/startup/startup_context.h"
#include "review/review_prompt.h"
#include "settings/display_settings.h"
#include "settings/fresh_container_purge.h"

namespace qv {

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
}

}  // namespace qv
