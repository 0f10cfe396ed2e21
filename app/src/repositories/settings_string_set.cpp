/*
 * Reads and extends a set of texts held as a JSON array in one setting. Adding decodes the stored
 * text, appends the new member and writes the whole array back, within one transaction.
 */
#include "repositories/settings_string_set.h"

#include "core/plain_value.h"
#include "records/stored_json.h"

namespace qv {
namespace {

QStringList decodeStringSet(const std::optional<QString>& text) {
  const Value parsed = parseStoredJsonOrNull(text);
  if (!parsed.isList()) return {};
  QStringList members;
  for (const Value& v : parsed.toList()) {
    // The first occurrence fixes a member's place: ["a",1,"a","b"] gives a, b.
    if (v.isString() && !members.contains(v.toString())) members.push_back(v.toString());
  }
  return members;
}

QString encodeStringSet(const QStringList& members) {
  ValueList list;
  list.reserve(members.size());
  for (const QString& m : members) list.emplace_back(m);
  return writeJson(Value(std::move(list)));
}

}  // namespace

QCoro::Task<QStringList> readSettingsStringSet(const SettingsRepository& settings, QString key) {
  co_return decodeStringSet(co_await settings.get(std::move(key)));
}

QCoro::Task<bool> addToSettingsStringSet(const DriftSettingsRepository& settings, QString key, QString text) {
  auto added = settings.binding().transaction(
      [key = std::move(key), text = std::move(text)](DatabaseBinding tx) -> QCoro::Task<bool> {
        const DriftSettingsRepository inTransaction(std::move(tx));
        // The read goes through the repository bound to the transaction, not through `settings`,
        // so it belongs to the same transaction as the write below.
        QStringList members = co_await readSettingsStringSet(inTransaction, key);
        if (members.contains(text)) co_return false;
        members.push_back(text);
        co_await inTransaction.set(key, encodeStringSet(members));
        co_return true;
      });
  co_return co_await added;
}

}  // namespace qv
