/*
 * Decodes the claims part of a token, reads the sign-in time from it and judges how recent that
 * is; it also builds unsigned tokens. Malformed tokens give an empty map, so they end as no proof
 * of a recent sign-in, while a numeric time out of range throws.
 */
#include "auth/token_claims.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cmath>

namespace qv {

namespace {

// How long a sign-in counts as recent enough for a destructive step.
constexpr qint64 kRecentAuthProofMs = 240'000;

// The latest instant QDateTime holds comfortably, in ms from the epoch.
constexpr double kMaxInstantMs = 8.64e18;

}  // namespace

ValueMap decodeClaims(const QString& token) {
  const QStringList parts = token.split(u'.');
  if (parts.size() < 2) return {};
  QByteArray payload = parts[1].toLatin1();
  if (parts[1].size() != payload.size()) return {};
  while (payload.size() % 4 != 0) payload.append('=');
  // Padding is restored above, so a part of 6 characters arrives here as 8 with two "="; a stray
  // character makes the decoding fail instead of being skipped.
  const auto decoded =
      QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(*decoded);
  if (utf8.hasError()) return {};
  try {
    Value claims = parseJson(text);
    if (!claims.isMap()) return {};
    return claims.toMap();
  } catch (const FormatError&) {
    return {};
  }
}

std::optional<QDateTime> authTimeFromClaims(const ValueMap& claims) {
  const Value* authTime = claims.get(QStringLiteral("auth_time"));
  if (!authTime || !authTime->isNumber()) return std::nullopt;
  const double ms = std::round(authTime->toDouble() * 1000.0);
  // The cast below needs a finite value within qint64, whose limit is about 9.22e18.
  if (!std::isfinite(ms) || std::fabs(ms) > kMaxInstantMs) {
    throw RangeError(QStringLiteral("auth_time out of range"));
  }
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

bool hasRecentAuthProof(const std::optional<QDateTime>& authTime, const QDateTime& now) {
  if (!authTime) return false;
  // An age of 239,999 ms passes and 240,000 ms does not.
  return authTime->msecsTo(now) < kRecentAuthProofMs;
}

}  // namespace qv

namespace qv {

QString unsignedDevelopmentToken(const ValueMap& claims) {
  const auto part = [](const QString& json) {
    return QString::fromLatin1(json.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return part(QStringLiteral(R"({"alg":"none","typ":"JWT"})")) + u'.' + part(writeJson(Value(claims))) + u'.';
}

}  // namespace qv
