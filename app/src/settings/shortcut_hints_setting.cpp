/*
 * Moves the process-wide hints switch to and from its settings row.
 */
#include "settings/shortcut_hints_setting.h"

#include "keyboard/keyboard_hints.h"

namespace qv {

namespace {

QString hintsKey() { return QStringLiteral("shortcut_hints"); }

}  // namespace

QCoro::Task<> loadShortcutHintsSetting(std::shared_ptr<const SettingsRepository> repository) {
  const std::optional<QString> stored = co_await repository->get(hintsKey());
  // A missing row compares unequal to "off", so hints stay on.
  shortcutHintsOff().setValue(stored == QStringLiteral("off"));
}

QCoro::Task<> setShortcutHintsOff(std::shared_ptr<const SettingsRepository> repository, bool hintsOff) {
  if (shortcutHintsOff().value() == hintsOff) co_return;
  // Switched before the write suspends, so the change shows at once; with a null repository it
  // lasts only for the run.
  shortcutHintsOff().setValue(hintsOff);
  if (!repository) co_return;
  co_await repository->set(hintsKey(), hintsOff ? QStringLiteral("off") : QStringLiteral("auto"));
}

}  // namespace qv
