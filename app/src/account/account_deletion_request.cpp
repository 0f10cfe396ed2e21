/*
 * Stores an account deletion request as JSON text and reads it back. Encoding writes each field
 * under a fixed member name, and decoding looks up the same names, so a renamed member makes older
 * stored text lose that value. The stored helpers signal a wrong kind with FormatError, which
 * tryDecodeAccountDeletionRequest turns into "no request". Softer damage is repaired with defaults
 * instead: an unknown stage, a bad date or a list of the wrong kind does not lose the request.
 */
#include "account/account_deletion_request.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/plain_value.h"

#include <array>

namespace qv {
namespace {

// Serves both directions, so a new stage needs a row here: without one it would be written as the
// first row's name and read back as submitting. Keep submitting first so that both fallbacks
// agree.
constexpr std::array<std::pair<AccountDeletionStage, const char16_t*>, 3> kStageNames{{
    {AccountDeletionStage::submitting, u"submitting"},
    {AccountDeletionStage::requested, u"requested"},
    {AccountDeletionStage::complete, u"complete"},
}};

QString stageName(AccountDeletionStage stage) {
  for (const auto& [value, name] : kStageNames)
    if (value == stage) return QStringView(name).toString();
  return QStringView(kStageNames.front().second).toString();
}

AccountDeletionStage stageNamed(const QString& name) {
  for (const auto& [value, text] : kStageNames)
    if (name == QStringView(text)) return value;
  // Also reached for a missing stage, which arrives as an empty text.
  return AccountDeletionStage::submitting;
}

ValueList listOf(const QStringList& texts) {
  ValueList list;
  for (const QString& text : texts) list.push_back(text);
  return list;
}

// A stored member that is absent or null reads as missing; any other kind
// than the expected one makes the whole request unreadable.
FormatError wrongShape(const QString& name) {
  return FormatError(QStringLiteral("stored member %1 has the wrong type").arg(name));
}

const Value* storedMember(const Value& object, const QString& name) {
  const Value* member = object.member(name);
  return member && !member->isNull() ? member : nullptr;
}

std::optional<QString> storedText(const Value& object, const QString& name) {
  const Value* member = storedMember(object, name);
  if (!member) return std::nullopt;
  if (!member->isString()) throw wrongShape(name);
  return member->toString();
}

// Absent means false, so text stored without the flag reads as a cleanup not yet done.
bool storedFlag(const Value& object, const QString& name) {
  const Value* member = storedMember(object, name);
  if (!member) return false;
  if (!member->isBool()) throw wrongShape(name);
  return member->toBool();
}

// More lenient than the text and flag readers: a member that is no list gives an empty list, and
// items that are no text are dropped, so ["a", 3, "b"] reads as "a", "b".
QStringList storedTexts(const Value& object, const QString& name) {
  const Value* member = storedMember(object, name);
  QStringList texts;
  if (!member || !member->isList()) return texts;
  for (const Value& item : member->toList())
    if (item.isString()) texts << item.toString();
  return texts;
}

QDateTime instantOf(const std::optional<QString>& text) {
  if (text) {
    const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    // An offset in the text is honoured: 10:00 at +02:00 becomes 08:00 UTC.
    if (parsed.isValid()) return parsed.toUTC();
  }
  // A missing or unreadable date falls back to the current time, so decoding the same text later
  // can give a different instant.
  return appClock().nowUtc();
}

}  // namespace

QString encodeAccountDeletionRequest(const AccountDeletionRequest& request) {
  ValueMap members;
  members.set(QStringLiteral("operationId"), request.operationId);
  members.set(QStringLiteral("receipt"), request.receipt);
  members.set(QStringLiteral("requestedAt"), request.requestedAt.toUTC().toString(Qt::ISODateWithMs));
  // Left out when unset, so it reads back as nullopt rather than as an empty text.
  if (request.uid) members.set(QStringLiteral("uid"), *request.uid);
  members.set(QStringLiteral("ownedBandIds"), listOf(request.ownedBandIds));
  members.set(QStringLiteral("retiredBandIds"), listOf(request.retiredBandIds));
  members.set(QStringLiteral("stage"), stageName(request.stage));
  members.set(QStringLiteral("localCleanupComplete"), request.localCleanupComplete);
  members.set(QStringLiteral("localDataErased"), request.localDataErased);
  return writeJson(Value(std::move(members)));
}

std::optional<AccountDeletionRequest> tryDecodeAccountDeletionRequest(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  try {
    // Parsing and the member reads share one try block, so a FormatError from either ends in
    // nullopt.
    const Value stored = parseJson(*text);
    if (!stored.isMap()) return std::nullopt;
    AccountDeletionRequest request{
        .operationId = storedText(stored, QStringLiteral("operationId")).value_or(QString()),
        .receipt = storedText(stored, QStringLiteral("receipt")).value_or(QString()),
        .requestedAt = instantOf(storedText(stored, QStringLiteral("requestedAt"))),
        .ownedBandIds = storedTexts(stored, QStringLiteral("ownedBandIds")),
        .uid = storedText(stored, QStringLiteral("uid")),
        .retiredBandIds = storedTexts(stored, QStringLiteral("retiredBandIds")),
        .stage = stageNamed(storedText(stored, QStringLiteral("stage")).value_or(QString())),
        .localCleanupComplete = storedFlag(stored, QStringLiteral("localCleanupComplete")),
        .localDataErased = storedFlag(stored, QStringLiteral("localDataErased")),
    };
    // Both texts are required: a missing one became empty above and is refused here like a stored
    // empty one.
    if (request.operationId.isEmpty() || request.receipt.isEmpty()) return std::nullopt;
    return request;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace qv
