/*
 * Keeps the size of library art as a small step number and turns steps into tile widths and column
 * counts. A controller holds the step, moves it on key presses and stores it in the background;
 * load makes one from the preferences, carrying over values from older keys, and restore updates
 * one that already exists. The holder owns the controller in use and can swap it, and views find
 * it through the scope and are tied to the holder's signal for such a swap.
 */
#include "ui/library/library_art_size.h"

#include "core/background_task.h"

#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// Steps 0 and 1 are the list forms, labelled Compact and List; tiles begin here.
constexpr int kLibraryArtFirstTileStep = 2;
constexpr qreal kLibraryArtGridInset = 24;
constexpr qreal kLibraryArtGridGap = 10;

// The widths the older keys indexed, oldest last.
constexpr std::array<int, 8> kArtWidthsV3 = {88, 120, 135, 160, 190, 220, 260, 300};
constexpr std::array<int, 7> kArtWidthsV2 = {88, 112, 140, 165, 190, 215, 240};
constexpr std::array<int, 5> kArtWidthsV1 = {140, 165, 190, 215, 240};

int clampStep(qint64 value, int maximum) { return static_cast<int>(std::clamp<qint64>(value, 0, maximum)); }

// Among the tile steps, the one whose target is closest to `width`; the
// lower on a tie.
int nearestStepFor(int width) {
  int best = kLibraryArtFirstTileStep;
  for (int step = kLibraryArtFirstTileStep; step < kLibraryArtStepCount; ++step)
    if (std::abs(kLibraryArtTargets[step] - width) < std::abs(kLibraryArtTargets[best] - width)) best = step;
  return best;
}

template <size_t N>
int migratedStep(qint64 stored, const std::array<int, N>& widths) {
  // A stored index outside the table is clamped before the lookup: 9 under the v3 key reads the
  // last entry, 300, and then takes the tile step nearest to that width.
  return nearestStepFor(widths[clampStep(stored, static_cast<int>(N) - 1)]);
}

// Takes its arguments by value, so the write can finish without the controller that started it.
QCoro::Task<> storeArtStep(PreferencesSource preferences, QString key, int step) {
  SharedPreferences* prefs = co_await preferences();
  co_await prefs->setInt(key, step);
}

}  // namespace

int libraryArtTargetOf(int step) { return kLibraryArtTargets[std::clamp(step, 0, kLibraryArtStepCount - 1)]; }

QString libraryArtStepLabel(int step) {
  if (step <= 0) return QStringLiteral("Compact");
  if (step == 1) return QStringLiteral("List");
  return QString::number(step + 1);
}

int libraryArtColumnsFor(int step, qreal width) {
  const int target = libraryArtTargetOf(step);
  // A negative target stands for no tile width and is returned as it is. Tile steps give at least
  // 1, so the two never compare equal in step().
  if (target < 0) return target;
  // n tiles need n - 1 gaps, so one gap is added to the room and each tile counts with its own. A
  // target of 160 at a width of 700 gives (700 - 24 + 10) / 170, rounded down to 4.
  return std::max(1, static_cast<int>(std::floor((width - kLibraryArtGridInset + kLibraryArtGridGap) /
                                                 (target + kLibraryArtGridGap))));
}

int libraryArtDefaultStepFor(qreal width) {
  // Goes down from the default until two columns fit. The first tile step is the last resort, even
  // where it gives a single column.
  for (int step = kLibraryArtDefaultStep; step > kLibraryArtFirstTileStep; --step)
    if (libraryArtColumnsFor(step, width) >= 2) return step;
  return kLibraryArtFirstTileStep;
}

LibraryArtSizeController::LibraryArtSizeController(PreferencesSource preferences, int value, bool explicitChoice,
                                                   QObject* parent)
    : LibraryArtSizeController(std::move(preferences), QString::fromUtf16(kLibraryArtSizeKey), kLibraryArtStepCount - 1,
                               value, explicitChoice) {
  setParent(parent);
}

LibraryArtSizeController::LibraryArtSizeController(PreferencesSource preferences, QString key, int maximumStep,
                                                   int value, bool explicitChoice)
    : preferences_(std::move(preferences)),
      key_(std::move(key)),
      maximumStep_(maximumStep),
      value_(std::clamp(value, 0, maximumStep)),
      explicit_(explicitChoice) {}

std::unique_ptr<LibraryArtSizeController> LibraryArtSizeController::setlistDetail(PreferencesSource preferences) {
  // Limited to steps 0 and 1 and starting at 1. It counts as an explicit choice, so effectiveStep
  // never falls back to the default for the width.
  return std::unique_ptr<LibraryArtSizeController>(
      new LibraryArtSizeController(std::move(preferences), QString::fromUtf16(kSetlistDetailArtSizeKey), 1, 1, true));
}

QCoro::Task<std::unique_ptr<LibraryArtSizeController>> LibraryArtSizeController::load(PreferencesSource preferences) {
  SharedPreferences* prefs = co_await preferences();
  const QString key = QString::fromUtf16(kLibraryArtSizeKey);
  if (auto stored = prefs->getInt(key))
    co_return std::make_unique<LibraryArtSizeController>(preferences, clampStep(*stored, kLibraryArtStepCount - 1),
                                                         true);
  std::optional<int> step;
  // The newest key present wins. A v4 step moves up by one, so 0 becomes 1, and the clamp to
  // kLibraryArtStepCount - 2 beforehand keeps the result in range.
  if (auto v4 = prefs->getInt(QStringLiteral("library_art_size_step_v4")))
    step = clampStep(*v4, kLibraryArtStepCount - 2) + 1;
  else if (auto v3 = prefs->getInt(QStringLiteral("library_art_size_step_v3")))
    step = migratedStep(*v3, kArtWidthsV3);
  else if (auto v2 = prefs->getInt(QStringLiteral("library_art_size_step_v2")))
    step = migratedStep(*v2, kArtWidthsV2);
  else if (auto v1 = prefs->getInt(QStringLiteral("library_art_size_step")))
    step = migratedStep(*v1, kArtWidthsV1);
  if (!step) co_return std::make_unique<LibraryArtSizeController>(preferences);
  // Stored under the current key, so the next load finds it first and does not convert again.
  co_await prefs->setInt(key, *step);
  co_return std::make_unique<LibraryArtSizeController>(preferences, *step, true);
}

int LibraryArtSizeController::effectiveStep(qreal width) const {
  // Without an explicit choice the step follows the width and can change when the view is resized.
  return explicit_ ? value_ : std::min(libraryArtDefaultStepFor(width), maximumStep_);
}

// Passes over steps that would leave the column count as it is, so a step that succeeds changes
// the grid: at 700 px, targets of 160 and 150 both give 4 columns. At either end it returns false
// and changes nothing. `delta` must not be 0, or the loop would not end.
bool LibraryArtSizeController::step(int delta, qreal width) {
  int next = effectiveStep(width);
  const int columns = libraryArtColumnsFor(next, width);
  do {
    next += delta;
    if (next < 0 || next > maximumStep_) return false;
  } while (libraryArtColumnsFor(next, width) == columns);
  // Keeps a restore() still waiting for the preferences from overwriting this choice.
  userStepped_ = true;
  value_ = next;
  explicit_ = true;
  Q_EMIT changed();
  runDetached(this, QStringLiteral("library art size: store"), storeArtStep(preferences_, key_, next));
  return true;
}

QCoro::Task<> LibraryArtSizeController::restore() {
  QPointer<LibraryArtSizeController> self(this);
  PreferencesSource preferences = preferences_;
  SharedPreferences* prefs = co_await preferences();
  // The controller may be gone, or stepped by the user, by the time the preferences arrive; `self`
  // is tested first because the rest reads through it.
  if (!self || self->userStepped_) co_return;
  const int stored = clampStep(prefs->getInt(self->key_).value_or(self->value_), self->maximumStep_);
  if (stored == self->value_) co_return;
  self->value_ = stored;
  Q_EMIT self->changed();
}

bool handleLibraryArtSizeKey(const QKeyEvent& event, LibraryArtSizeController& controller, qreal width) {
  // A held key moves one step, not one per repeat.
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
  // Shift is left out of the mask, since many keyboards need it to type a plus.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (event.key()) {
    case Qt::Key_Equal:
    // Consumed even when no further step exists.
    case Qt::Key_Plus: controller.stepUp(width); return true;
    case Qt::Key_Minus: controller.stepDown(width); return true;
    default: return false;
  }
}

LibraryArtSizeHolder::LibraryArtSizeHolder(PreferencesSource preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      controller_(std::make_unique<LibraryArtSizeController>(preferences)) {}

// A null replacement is ignored, so the holder keeps a controller throughout.
void LibraryArtSizeHolder::replace(std::unique_ptr<LibraryArtSizeController> controller) {
  if (!controller) return;
  // Listeners may still be inside the old controller's signal.
  controller_.release()->deleteLater();
  controller_ = std::move(controller);
  // Sent after the swap, so listeners that ask for the controller get the new one.
  Q_EMIT replaced();
}

LibraryArtSizeScope::LibraryArtSizeScope(LibraryArtSizeHolder* holder, QWidget* host) : Scope(host), holder_(holder) {}

PreferencesSource libraryPreferencesOf(QWidget* view) {
  auto* scope = scopeOf<LibraryArtSizeScope>(view);
  return scope && scope->holder() ? scope->holder()->preferences() : PreferencesSource();
}

LibraryArtSizeController* libraryArtSizeOf(QWidget* view) {
  auto* scope = scopeOf<LibraryArtSizeScope>(view);
  if (!scope || !scope->holder()) return nullptr;
  // The view depends on the holder, not the controller, because a swap makes the returned pointer
  // stale. Callers should fetch it again after `replaced`.
  if (view) dependOn(view, scope->holder(), &LibraryArtSizeHolder::replaced);
  return scope->holder()->controller();
}

}  // namespace qv
