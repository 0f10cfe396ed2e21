#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class ActiveSyncController;
class BandSyncEngines;
class SyncNowController;

namespace detail {

// The one set of sync engines of the band the home view shows, and the
// handlers through which start-up, exit and the band hub reach them. The
// handlers read the engines at call time, so that they always act on the
// current set, and do nothing once this object is gone.
//
// UI thread. The controllers must outlive this object.
class HomeSyncEngines {
 public:
  using Factory = std::function<std::unique_ptr<BandSyncEngines>(QString bandId)>;
  // Runs `action` after the current frame.
  using AfterFrame = std::function<void(std::function<void()> action)>;

  // `factory` may be empty (no cloud): no engines ever run.
  HomeSyncEngines(Factory factory, SyncNowController& syncNow, ActiveSyncController& activeSync, AfterFrame afterFrame);
  // Clears the sync-now handler and the five handlers installed by this
  // object, and disposes of the current engines and of those still waiting
  // for their frame.
  ~HomeSyncEngines();
  HomeSyncEngines(const HomeSyncEngines&) = delete;
  HomeSyncEngines& operator=(const HomeSyncEngines&) = delete;

  // Serves `target` (none: no band to sync). Nothing when it is the band
  // served now; otherwise the current engines are detached and disposed of
  // after the frame, the factory builds the new ones, and the handlers are
  // installed again.
  void serve(const std::optional<QString>& target);

  const std::optional<QString>& bandId() const { return current_->bandId; }
  BandSyncEngines* engines() const { return current_->engines.get(); }

 private:
  struct Current {
    std::shared_ptr<BandSyncEngines> engines;
    std::optional<QString> bandId;
  };

  void installHandlers();

  Factory factory_;
  SyncNowController& syncNow_;
  ActiveSyncController& activeSync_;
  AfterFrame afterFrame_;
  std::shared_ptr<Current> current_ = std::make_shared<Current>();
  // Detached engines whose disposal waits for the frame; shared with that
  // action, so that whichever comes first disposes of them once.
  std::shared_ptr<std::vector<std::shared_ptr<BandSyncEngines>>> retiring_ =
      std::make_shared<std::vector<std::shared_ptr<BandSyncEngines>>>();
  std::optional<quint64> installation_;
};

}  // namespace detail
}  // namespace qv
