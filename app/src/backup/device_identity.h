#pragma once

// The device as backups and the band service name it. It belongs to
// artwork, song files and backup; until it exists, the device has no label.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class SettingsRepository;

// UI thread; lives as long as the process.
class DeviceIdentity {
 public:
  virtual ~DeviceIdentity();
  // The device name for backups; may fail.
  virtual QCoro::Task<QString> name() = 0;
  // The persistent device id.
  virtual QCoro::Task<QString> id() = 0;
};

// Built over the settings repository with the default id generator and
// device naming.
using DeviceIdentityFactory = std::function<std::shared_ptr<DeviceIdentity>(std::shared_ptr<const SettingsRepository>)>;

}  // namespace qv
