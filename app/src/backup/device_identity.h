#pragma once

// This installation's stable device id and human-readable device name, as
// cloud backups record them and the band service is told.

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class LocalIdentity;
class SettingsRepository;

inline constexpr char kDeviceIdSetting[] = "cloud_backup_device_id";
inline constexpr char kDeviceNameSetting[] = "cloud_backup_device_name";

// UI thread; lives as long as the process.
class DeviceIdentity {
 public:
  virtual ~DeviceIdentity();
  // The device name; may fail.
  virtual QCoro::Task<QString> name() = 0;
  // The persistent device id; may fail.
  virtual QCoro::Task<QString> id() = 0;
  // Stores a name the user chose (trimmed; blank changes nothing) and makes
  // it the process-wide device label.
  virtual QCoro::Task<> setName(QString name) = 0;

  // A word of Windows, Mac, Linux, Android, iPhone or Device, then
  // " device (", four of 0-9 and a-f, and ")"; or "iPhone".
  static bool isMachineMintedName(const QString& name);
  // Trimmed, a trailing ".local" (any case) dropped and trimmed again, at
  // most 40 characters.
  static QString cleanHostname(const QString& hostName);
};

// The identity kept in the settings table: the id made once (a UUID v4)
// and memoised, a failed load tried again on the next call; the name as the
// user set it, else the cleaned host name, else "Linux device (xxxx)". A
// stored machine-made name is replaced by the default on the next read.
class SettingsDeviceIdentity final : public DeviceIdentity {
 public:
  struct Platform {
    // The computer's host name; none when it cannot be read.
    std::function<std::optional<QString>()> hostName;
    std::function<QString()> newId;
    // A number from 0 to 65535 for the fallback name.
    std::function<int()> random;
    // The process-wide identity whose device label a rename sets.
    std::function<LocalIdentity&()> localIdentity;
  };
  // The host name, QUuid and the global random generator; `localIdentity`
  // as given.
  static Platform systemPlatform(std::function<LocalIdentity&()> localIdentity);

  SettingsDeviceIdentity(std::shared_ptr<const SettingsRepository> settings, Platform platform);

  QCoro::Task<QString> name() override;
  QCoro::Task<QString> id() override;
  QCoro::Task<> setName(QString name) override;

 private:
  QCoro::Task<QString> loadId();
  QString defaultName() const;

  std::shared_ptr<const SettingsRepository> settings_;
  Platform platform_;
  std::optional<QFuture<QString>> idMemo_;
  quint64 idGeneration_ = 0;
};

// Built over the settings repository with the system's host name, id
// generator and the process-wide identity.
using DeviceIdentityFactory = std::function<std::shared_ptr<DeviceIdentity>(std::shared_ptr<const SettingsRepository>)>;

}  // namespace qv
