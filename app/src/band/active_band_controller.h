#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class SettingsRepository;

// The settings keys of the active band: the band the user works in (empty
// after a reset: no band chosen, readers fall back to the first band), and
// the id of the band chosen automatically as the first-run default while no
// explicit choice replaced it (empty once retired).
inline constexpr char16_t kActiveBandIdKey[] = u"activeBandId";
inline constexpr char16_t kFirstRunDefaultBandIdKey[] = u"firstRunDefaultBandId";

// The active band id (or none), remembered across restarts by the callers
// that write the two keys above. Beside the value it holds the first-run
// default mark and a selection count that grows at every assignment through
// setValue, so that code choosing a band after an asynchronous step can
// apply its choice only when nobody chose meanwhile (read
// selectionGeneration before the step, compare after).
//
// Built once at start-up by load and kept for the process. UI thread.
class ActiveBandController : public QObject {
  Q_OBJECT
 public:
  explicit ActiveBandController(std::optional<QString> value = std::nullopt, QObject* parent = nullptr);

  // Reads "activeBandId" (absent: none; a stored empty text stays the value)
  // and, when a value was read, "firstRunDefaultBandId": the mark is set
  // when it equals the value. The selection count starts at 0. A failing
  // read reaches the caller (the start-up step fails).
  static QCoro::Task<std::unique_ptr<ActiveBandController>> load(const SettingsRepository& settings);

  const std::optional<QString>& value() const { return value_; }
  // Counts a selection, clears a first-run mark that differs from `value`,
  // then assigns it; changed() only when the value differs.
  void setValue(std::optional<QString> value);
  // An explicit switch: clears the first-run mark, then setValue.
  void choose(QString bandId);
  // Assigns `bandId` without counting a selection (changed() when it
  // differs), then marks it as the first-run default.
  void activateFirstRunDefault(QString bandId);
  // Adopts `other`'s selection: its mark first, then its value through
  // setValue, so the mark survives only when other's value equals it.
  void restoreSelection(const ActiveBandController& other);

  const std::optional<QString>& firstRunDefaultId() const { return firstRunDefaultId_; }
  qint64 selectionGeneration() const { return selectionGeneration_; }

 Q_SIGNALS:
  // The value changed.
  void changed();

 private:
  void assign(std::optional<QString> value);

  std::optional<QString> value_;
  std::optional<QString> firstRunDefaultId_;
  qint64 selectionGeneration_ = 0;
};

}  // namespace qv
