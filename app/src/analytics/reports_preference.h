#pragma once

#include "settings/shared_preferences.h"

#include <qcoro/qcorotask.h>
#include <QObject>

namespace qv {

// The device preference key of the reports switch; absent means on.
inline constexpr char16_t kShareReportsKey[] = u"share_anonymous_usage_and_crash_reports";

// Whether the user allows anonymous usage and crash reports. On until
// loaded. The change count grows at every load and every store, so work
// that noted it before a switch (even off and on again) sees it moved and
// drops itself.
//
// Thread: the UI thread. Value and count change synchronously inside
// load's and store's first step, before anything is awaited.
class ReportsPreference : public QObject {
  Q_OBJECT
 public:
  // Reads and writes the key in `preferences`.
  explicit ReportsPreference(PreferencesSource preferences, QObject* parent = nullptr);

  bool value() const { return value_; }
  int changeCount() const { return changeCount_; }

  // Reads the key from the device preferences (absent = on). The count
  // grows once the value is read. Fails with the preferences' load error.
  QCoro::Task<> load();
  // Sets the value and grows the count at once, then writes the key; ends
  // when the write has finished. A failed write is the preferences'
  // business: the value stays set for the run.
  QCoro::Task<> store(bool allowed);

 Q_SIGNALS:
  // The value changed (not sent when a load or store keeps it).
  void valueChanged(bool allowed);

 private:
  void apply(bool allowed);

  PreferencesSource preferences_;
  bool value_ = true;
  int changeCount_ = 0;
};

}  // namespace qv
