/*
 * Keeps the metronome settings of each repository as text in one map, so the getters answer
 * without waiting and interpret that text on each call. The first lookup creates a controller and
 * starts a load that fills only the keys still missing. A change enters the map first, notifies
 * the listeners and is then queued for the table, where it is converted to the kind its key is
 * stored in. The registry holds repositories weakly, so it doesn't prolong their life.
 */
#include "settings/metronome_settings_controller.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"

#include <vector>

namespace qv {

namespace {

constexpr char16_t kCountInMeasures[] = u"metronome_count_in_measures";
constexpr char16_t kFlashEnabled[] = u"metronome_flash_enabled";
constexpr char16_t kEdgePulseEnabled[] = u"metronome_edge_pulse_enabled";
constexpr char16_t kClickMode[] = u"metronome_click_mode";
constexpr char16_t kCountInClick[] = u"metronome_count_in_click";
constexpr char16_t kClickSound[] = u"metronome_click_sound";
constexpr int kDefaultCountInMeasures = 2;
constexpr int kMaxCountInMeasures = 8;

enum class StoredKind { integer, boolean, text };

struct StoredKey {
  const char16_t* key;
  StoredKind kind;
};

// The load pairs reads and keys by their index in this table; a key left out here would never be
// loaded.
constexpr StoredKey kKeys[] = {
    {kCountInMeasures, StoredKind::integer},  {kFlashEnabled, StoredKind::boolean},
    {kEdgePulseEnabled, StoredKind::boolean}, {kClickMode, StoredKind::text},
    {kCountInClick, StoredKind::boolean},     {kClickSound, StoredKind::text},
};

// One key in its stored kind, back as text; none when absent, unusable or
// unreadable (a failed read leaves the default, with one debug line).
QCoro::Task<std::optional<QString>> readKey(std::shared_ptr<const SettingsRepository> repository, StoredKey key) {
  // Catching per key lets the other keys still load; an error leaving here would end the whole
  // load before it sets the loaded flag.
  try {
    switch (key.kind) {
      case StoredKind::integer: {
        const std::optional<qint64> count = co_await repository->getInt(fromUtf16Literal(key.key));
        // The number becomes text again because the map holds only text; countInMeasures() parses
        // it on reading.
        co_return count ? std::optional<QString>(QString::number(*count)) : std::nullopt;
      }
      case StoredKind::boolean: {
        const std::optional<bool> flag = co_await repository->getBool(fromUtf16Literal(key.key));
        if (!flag) co_return std::nullopt;
        co_return *flag ? QStringLiteral("true") : QStringLiteral("false");
      }
      case StoredKind::text: co_return co_await repository->get(fromUtf16Literal(key.key));
    }
  } catch (...) {
    debugLog(QStringLiteral("Metronome settings: reading ") + fromUtf16Literal(key.key) +
             QStringLiteral(" failed (default kept): ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

// The parameters are copies kept in the coroutine frame, so a suspended write needs neither the
// controller nor the caller's strings.
QCoro::Task<> writeKey(std::shared_ptr<const SettingsRepository> repository, QString key, QString value) {
  if (key == fromUtf16Literal(kCountInMeasures)) {
    // Only the form is checked, not the range: "12" is stored as 12, and countInMeasures() then
    // answers 2.
    const std::optional<qint64> count = parseStrictInt(value);
    if (!count) throw FormatError(QStringLiteral("Not a whole number of bars: ") + value);
    co_await repository->setInt(key, *count);
  } else if (key == fromUtf16Literal(kFlashEnabled) || key == fromUtf16Literal(kEdgePulseEnabled)) {
    co_await repository->setBool(key, value == QStringLiteral("true"));
  } else {
    co_await repository->set(key, value);
  }
}

// The raw pointer serves only for comparison and is never dereferenced; the weak one tells whether
// the repository still lives.
struct Registered {
  const SettingsRepository* key;
  std::weak_ptr<const SettingsRepository> repository;
  std::unique_ptr<MetronomeSettingsController> controller;
};

std::vector<Registered>& registry() {
  static std::vector<Registered> entries;
  return entries;
}

}  // namespace

struct MetronomeSettingsLoad {
  // The six reads run side by side; a value set meanwhile wins over the
  // stored one.
  static QCoro::Task<> run(MetronomeSettingsController* controller,
                           std::shared_ptr<const SettingsRepository> repository) {
    // The controller may be destroyed while a read is pending, so the guard is made before the
    // first await and checked after each one, before the controller is touched.
    const StillThere stillThere(controller);
    std::vector<QCoro::Task<std::optional<QString>>> reads;
    // A QCoro task starts when it is called, so all the reads are under way before the first is
    // awaited; awaiting in this loop would run them one after another.
    for (const StoredKey& key : kKeys) reads.push_back(readKey(repository, key));
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const std::optional<QString> value = co_await std::move(reads[i]);
      if (!stillThere) co_return;
      if (value) controller->values_.putIfAbsent(fromUtf16Literal(kKeys[i].key), *value);
    }
    controller->loaded_ = true;
    Q_EMIT controller->changed();
  }
};

MetronomeSettingsController& MetronomeSettingsController::of(
    const std::shared_ptr<const SettingsRepository>& repository) {
  auto& entries = registry();
  // Dead entries must go before the search: a new repository can be allocated at the address of an
  // old one, and comparing addresses would then return the old controller.
  std::erase_if(entries, [](const Registered& entry) { return entry.repository.expired(); });
  for (const Registered& entry : entries) {
    if (entry.key == repository.get()) return *entry.controller;
  }
  std::unique_ptr<MetronomeSettingsController> controller(new MetronomeSettingsController(repository));
  runDetached(controller.get(), QStringLiteral("Metronome settings load"),
              MetronomeSettingsLoad::run(controller.get(), repository));
  // Moving the owning pointer, here or when the vector grows, leaves the controller where it is,
  // so the load's pointer and references given out earlier stay valid.
  entries.push_back(Registered{repository.get(), repository, std::move(controller)});
  return *entries.back().controller;
}

MetronomeSettingsController::MetronomeSettingsController(std::weak_ptr<const SettingsRepository> repository)
    : repository_(std::move(repository)) {}

MetronomeSettingsController::~MetronomeSettingsController() = default;

QCoro::Task<> MetronomeSettingsController::set(QString key, QString value) {
  // This happens before any await, so the getters show the new text at once; a write that fails
  // later doesn't take it back.
  values_.set(key, value);
  loaded_ = true;
  Q_EMIT changed();
  const std::shared_ptr<const SettingsRepository> repository = repository_.lock();
  if (!repository) throw StateError(QStringLiteral("The settings repository of the metronome settings is gone"));
  // The lambda isn't a coroutine itself: it hands copies to writeKey(), so its captures needn't
  // outlive the call. The captured strong pointer keeps the repository alive while the write waits
  // its turn.
  QCoro::Task<> write = writes_.run<void>([repository, key, value] { return writeKey(repository, key, value); });
  co_await std::move(write);
}

std::optional<QString> MetronomeSettingsController::stored(const char16_t* key) const {
  const QString* value = values_.get(fromUtf16Literal(key));
  return value ? std::optional<QString>(*value) : std::nullopt;
}

MetronomeClickSound MetronomeSettingsController::clickSound() const {
  return resolveMetronomeClickSound(stored(kClickSound));
}

// A flag text other than exactly "true" or "false" counts as absent, which gives count-in when no
// mode is stored either.
MetronomeClickMode MetronomeSettingsController::clickMode() const {
  const std::optional<QString> flag = stored(kCountInClick);
  std::optional<bool> countInClick;
  if (flag == QStringLiteral("true")) countInClick = true;
  if (flag == QStringLiteral("false")) countInClick = false;
  return resolveMetronomeClickMode(stored(kClickMode), countInClick);
}

bool MetronomeSettingsController::beatBar() const { return stored(kEdgePulseEnabled) == QStringLiteral("true"); }

// An absent value differs from "false" and so means on, whereas beatBar() takes an absent value as
// off.
bool MetronomeSettingsController::flash() const { return stored(kFlashEnabled) != QStringLiteral("false"); }

int MetronomeSettingsController::countInMeasures() const {
  const std::optional<QString> count = stored(kCountInMeasures);
  const std::optional<qint64> bars = count ? parseStrictInt(*count) : std::nullopt;
  // For example "0" and "8" are accepted, while "9" and "abc" give 2.
  if (!bars || *bars < 0 || *bars > kMaxCountInMeasures) return kDefaultCountInMeasures;
  return static_cast<int>(*bars);
}

MetronomeSettingsController::ToggleId MetronomeSettingsController::addToggle(std::function<void()> toggle,
                                                                             std::function<bool()> isActive) {
  // Ids only rise, so an id kept after its removal never names a later screen's toggle.
  const ToggleId id = nextToggle_++;
  toggles_.set(id, Toggle{std::move(toggle), std::move(isActive)});
  return id;
}

void MetronomeSettingsController::removeToggle(ToggleId id) { toggles_.remove(id); }

std::function<void()> MetronomeSettingsController::activeToggle() const {
  // Walks from the newest entry to the oldest, which relies on the map keeping insertion order.
  // The iterator starts past the last entry and so is stepped back before it is read. The caller
  // gets a copy of the action.
  for (auto entry = toggles_.end(); entry != toggles_.begin();) {
    --entry;
    if (entry->second.isActive()) return entry->second.action;
  }
  return {};
}

}  // namespace qv
