/*
 * Loads, creates and stores the installation's device id and name through the settings repository,
 * with host name, id generator and random numbers injected as functions. The id is loaded once and
 * shared through a memoised future, while the name is read from the settings on each call. A
 * stored name may carry a prefix that exempts it from the machine-made check. A name without one
 * passes that check or gives way to a default built from the host name.
 */
#include "backup/device_identity.h"

#include "core/shared_result.h"
#include "records/local_identity.h"
#include "repositories/settings_repository.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

namespace qv {

namespace {

// Prefixes of the stored value only: name() strips them before returning, so a chosen "iPhone" is
// kept although it matches the machine-made pattern.
const QString kUserSet = QStringLiteral("user-set:");
const QString kVerified = QStringLiteral("verified:");
constexpr qsizetype kHostNameLimit = 40;

bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

// Takes the future by value, so the waiter's copy lives on in this coroutine when idMemo_ is reset
// meanwhile.
QCoro::Task<QString> awaitFuture(QFuture<QString> future) { co_return co_await future; }

}  // namespace

DeviceIdentity::~DeviceIdentity() = default;

bool DeviceIdentity::isMachineMintedName(const QString& name) {
  if (name == u"iPhone") return true;
  for (const char16_t* word : {u"Windows", u"Mac", u"Linux", u"Android", u"iPhone", u"Device"}) {
    const QString head = QString::fromUtf16(word) + QStringLiteral(" device (");
    // The 5 is four digits and the closing bracket: "Linux device (0a3f)" has a head of 14
    // characters and 19 in all.
    if (!name.startsWith(head) || name.size() != head.size() + 5 || !name.endsWith(u')')) continue;
    const QStringView digits = QStringView(name).mid(head.size(), 4);
    if (std::all_of(digits.begin(), digits.end(), isLowerHex)) return true;
  }
  return false;
}

QString DeviceIdentity::cleanHostname(const QString& hostName) {
  QString cleaned = hostName.trimmed();
  if (cleaned.endsWith(QStringLiteral(".local"), Qt::CaseInsensitive)) cleaned = cleaned.chopped(6).trimmed();
  return cleaned.left(kHostNameLimit);
}

SettingsDeviceIdentity::Platform SettingsDeviceIdentity::systemPlatform(std::function<LocalIdentity&()> localIdentity) {
  return Platform{
      .hostName = []() -> std::optional<QString> {
        const QString host = QSysInfo::machineHostName();
        return host.isEmpty() ? std::nullopt : std::optional<QString>(host);
      },
      .newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); },
      .random = [] { return int(QRandomGenerator::global()->bounded(65536)); },
      .localIdentity = std::move(localIdentity),
  };
}

SettingsDeviceIdentity::SettingsDeviceIdentity(std::shared_ptr<const SettingsRepository> settings, Platform platform)
    : settings_(std::move(settings)), platform_(std::move(platform)) {}

QCoro::Task<QString> SettingsDeviceIdentity::id() {
  if (!idMemo_) {
    idMemo_ = shareTask(loadId());
    ++idGeneration_;
  }
  // Taken before the wait, to tell this load from a later one. If two callers wait on load 1 and
  // it fails, the first clears the memo and a new call may start load 2; the second then sees 1
  // against 2 and leaves the new memo alone.
  const quint64 generation = idGeneration_;
  try {
    auto waiting = awaitFuture(*idMemo_);
    QString loaded = co_await std::move(waiting);
    co_return loaded;
  } catch (...) {
    // A failed load is tried again by the next call.
    if (generation == idGeneration_) idMemo_.reset();
    throw;
  }
}

QCoro::Task<QString> SettingsDeviceIdentity::loadId() {
  auto reading = settings_->get(QString::fromLatin1(kDeviceIdSetting));
  const std::optional<QString> stored = co_await std::move(reading);
  if (stored && !stored->isEmpty()) {
    QString id = *stored;
    co_return id;
  }
  QString made = platform_.newId();
  // Stored before it is returned: when the write fails the caller gets the error, not an id that
  // the next start would not know.
  auto storing = settings_->set(QString::fromLatin1(kDeviceIdSetting), made);
  co_await std::move(storing);
  co_return made;
}

QString SettingsDeviceIdentity::defaultName() const {
  const std::optional<QString> host = platform_.hostName ? platform_.hostName() : std::nullopt;
  const QString cleaned = host ? cleanHostname(*host) : QString();
  if (!cleaned.isEmpty()) return cleaned;
  // Zero-padded to four lower-case digits, the form isMachineMintedName() matches: 10 gives "Linux
  // device (000a)".
  return QStringLiteral("Linux device (%1)").arg(platform_.random() & 0xFFFF, 4, 16, QLatin1Char('0'));
}

QCoro::Task<QString> SettingsDeviceIdentity::name() {
  auto reading = settings_->get(QString::fromLatin1(kDeviceNameSetting));
  const std::optional<QString> stored = co_await std::move(reading);
  if (stored && !stored->isEmpty()) {
    for (const QString& prefix : {kUserSet, kVerified}) {
      if (stored->startsWith(prefix)) {
        QString named = stored->mid(prefix.size());
        co_return named;
      }
    }
    if (!isMachineMintedName(*stored)) {
      QString named = *stored;
      co_return named;
    }
  }
  QString made = defaultName();
  // A default that would read as machine-made is marked as meant.
  const QString storedForm = made == u"iPhone" ? kVerified + made : made;
  auto storing = settings_->set(QString::fromLatin1(kDeviceNameSetting), storedForm);
  co_await std::move(storing);
  co_return made;
}

QCoro::Task<> SettingsDeviceIdentity::setName(QString name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) co_return;
  auto storing = settings_->set(QString::fromLatin1(kDeviceNameSetting), kUserSet + trimmed);
  co_await std::move(storing);
  // Runs only after the write succeeded, so a failed store leaves the label unchanged.
  if (platform_.localIdentity) platform_.localIdentity().setUpdatedDevice(trimmed);
}

}  // namespace qv
