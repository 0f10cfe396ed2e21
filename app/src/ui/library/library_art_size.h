#pragma once

// How large the library's artwork is: ten steps from compact rows through
// list rows to tiles of eight target widths, kept per device in the device
// preferences. Until the user chooses, the step follows the list's width.
// One process-wide controller serves the Songs tab, the Setlists tab and
// Trash (resolved in app/main and found through LibraryArtSizeScope); the
// setlist detail screen has its own two-step controller.
//
// Thread: the UI thread.

#include "settings/shared_preferences.h"
#include "ui/foundation/scope.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class QKeyEvent;

namespace qv {

// Compact rows and list rows in the table of targets.
inline constexpr int kLibraryCompactRowsTarget = -2;
inline constexpr int kLibraryListRowsTarget = -1;
inline constexpr int kLibraryArtStepCount = 10;
inline constexpr std::array<int, kLibraryArtStepCount> kLibraryArtTargets = {
    kLibraryCompactRowsTarget, kLibraryListRowsTarget, 88, 120, 135, 160, 190, 220, 260, 300};
inline constexpr int kLibraryArtDefaultStep = 6;

inline constexpr char16_t kLibraryArtSizeKey[] = u"library_art_size_step_v5";
inline constexpr char16_t kSetlistDetailArtSizeKey[] = u"setlist_detail_art_size_step";

// The target of a step (clamped into the table).
int libraryArtTargetOf(int step);
// "Compact", "List", else the step number plus one.
QString libraryArtStepLabel(int step);
// The columns a step gives at a width: the target for the row modes, else
// as many tiles as fit (at least one).
int libraryArtColumnsFor(int step, qreal width);
// The largest step from 6 down to 2 giving two columns, else 2.
int libraryArtDefaultStepFor(qreal width);

class LibraryArtSizeController : public QObject {
  Q_OBJECT
 public:
  // The plain controller of the library screens.
  explicit LibraryArtSizeController(PreferencesSource preferences, int value = kLibraryArtDefaultStep,
                                    bool explicitChoice = false, QObject* parent = nullptr);

  // The setlist detail screen's controller: "Compact" and "List" only.
  static std::unique_ptr<LibraryArtSizeController> setlistDetail(PreferencesSource preferences);

  // "Library art size initialization": the stored step, or a migrated
  // older one (written under the current key), explicit; step 6, not
  // explicit, with nothing stored. A failed preferences load reaches the
  // caller.
  static QCoro::Task<std::unique_ptr<LibraryArtSizeController>> load(PreferencesSource preferences);

  int value() const { return value_; }
  bool isExplicit() const { return explicit_; }
  bool userStepped() const { return userStepped_; }
  int maximumStep() const { return maximumStep_; }
  const QString& preferenceKey() const { return key_; }
  // The target of the value (not of the default step).
  int targetWidth() const { return libraryArtTargetOf(value_); }
  // The value when explicit, else the default step for `width`.
  int effectiveStep(qreal width) const;

  // One step each way, passing over steps with the same columns at
  // `width`. Sets the value at once; the store runs on and is not awaited.
  // False, with nothing changed or stored, past either end.
  bool stepUp(qreal width) { return step(+1, width); }
  bool stepDown(qreal width) { return step(-1, width); }

  // Reads the controller's own key: the stored value clamped, unless the
  // user has stepped meanwhile or the controller is gone.
  QCoro::Task<> restore();

 Q_SIGNALS:
  // After every step (also to the same value) and every changed restore.
  void changed();

 private:
  LibraryArtSizeController(PreferencesSource preferences, QString key, int maximumStep, int value, bool explicitChoice);
  bool step(int delta, qreal width);

  PreferencesSource preferences_;
  QString key_;
  int maximumStep_;
  int value_;
  bool explicit_;
  bool userStepped_ = false;
};

// The art-size keys: "=" (also Shift with it, which Qt reports as plus)
// and the keypad's plus step up, "-" and the keypad's minus step down, on
// key-down only and not while Ctrl, Alt or Meta is held. True when used.
bool handleLibraryArtSizeKey(const QKeyEvent& event, LibraryArtSizeController& controller, qreal width);

// Holds the process-wide controller: a plain one (step 6, not explicit)
// until start-up replaces it by the loaded one, disposing of the first.
class LibraryArtSizeHolder : public QObject {
  Q_OBJECT
 public:
  explicit LibraryArtSizeHolder(PreferencesSource preferences, QObject* parent = nullptr);
  LibraryArtSizeController* controller() const { return controller_.get(); }
  // Where the controllers keep their steps: the setlist detail screen's
  // own controller stores there too.
  const PreferencesSource& preferences() const { return preferences_; }
  void replace(std::unique_ptr<LibraryArtSizeController> controller);

 Q_SIGNALS:
  // After a replacement, with the new controller readable.
  void replaced();

 private:
  PreferencesSource preferences_;
  std::unique_ptr<LibraryArtSizeController> controller_;
};

// Hands the process-wide holder down to the library screens; not owned.
class LibraryArtSizeScope : public Scope {
  Q_OBJECT
 public:
  LibraryArtSizeScope(LibraryArtSizeHolder* holder, QWidget* host);
  LibraryArtSizeHolder* holder() const { return holder_; }

 private:
  LibraryArtSizeHolder* holder_;
};

// The controller of the nearest scope, or null without one. With `view`
// given, the view is updated when the holder replaces its controller.
LibraryArtSizeController* libraryArtSizeOf(QWidget* view);
// The preferences of the nearest scope's holder; empty without one.
PreferencesSource libraryPreferencesOf(QWidget* view);

}  // namespace qv
