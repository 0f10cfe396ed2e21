/*
 * Keeps one small JSON record on disk and shields callers from its failures. read checks the
 * record's shape before handing it out, write replaces the whole file, and clear deletes it.
 * Errors are logged and end here, so a caller sees a problem only as a missing pair from read.
 */
#include "auth/last_sign_in_provider_store.h"

#include "auth/replace_file.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/plain_value.h"

#include <unistd.h>
#include <QFile>
#include <cstdio>

namespace qv {

namespace {

// The members are text or absent; anything else makes the file unreadable.
std::optional<QString> textMemberOrAbsent(const Value& object, const QString& key) {
  const Value* member = object.member(key);
  if (!member) return std::nullopt;
  // A JSON null is present but no text, so it throws as well; read deals with a null providerId
  // before coming here.
  if (!member->isString()) throw FormatError(QStringLiteral("\"%1\" is not a text").arg(key));
  return member->toString();
}

}  // namespace

LastSignInProviderStore LastSignInProviderStore::inDataDirectory(const QString& dataDirectory) {
  return LastSignInProviderStore(joinPath(dataDirectory, QStringLiteral("last_sign_in_provider.json")));
}

std::optional<LastSignInProvider> LastSignInProviderStore::read() const {
  QFile file(path_);
  // A missing file is the normal state without a sign-in and returns before the try block, so
  // nothing is logged.
  if (!file.exists()) return std::nullopt;
  try {
    if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(file.errorString());
    const Value object = parseJson(QString::fromUtf8(file.readAll()));
    if (!object.isMap()) throw FormatError(QStringLiteral("not a JSON object"));
    // JSON null reads as absent.
    const Value* providerMember = object.member(QStringLiteral("providerId"));
    const std::optional<QString> uid = textMemberOrAbsent(object, QStringLiteral("uid"));
    const std::optional<QString> providerId = providerMember && providerMember->isNull()
                                                  ? std::nullopt
                                                  : textMemberOrAbsent(object, QStringLiteral("providerId"));
    // These cases return none without a log entry. An empty providerId passes; an empty uid does
    // not.
    if (!uid || uid->isEmpty() || !providerId) return std::nullopt;
    return LastSignInProvider{*providerId, *uid};
  } catch (const std::exception&) {
    debugLog(QStringLiteral("Ignoring unreadable last-sign-in-provider file: ") +
             describeException(std::current_exception()));
    return std::nullopt;
  }
}

void LastSignInProviderStore::write(const QString& uid, const QString& providerId) const {
  try {
    ValueMap object;
    object.set(QStringLiteral("uid"), uid);
    object.set(QStringLiteral("providerId"), providerId);
    replaceFile(path_, writeJson(Value(std::move(object))).toUtf8());
  } catch (const std::exception&) {
    debugLog(QStringLiteral("Could not persist last sign-in provider: ") + describeException(std::current_exception()));
  }
}

void LastSignInProviderStore::clear() const {
  QFile file(path_);
  // The exists test keeps a sign-out without a stored file from being logged as a failure.
  if (file.exists() && !file.remove()) {
    debugLog(QStringLiteral("Could not clear last sign-in provider: ") + file.errorString());
  }
}

}  // namespace qv
