#pragma once

// Reading the claims of a Firebase token. The signature is never checked
// here: the claims only steer the client (is the sign-in recent, which uid),
// the servers verify the token themselves.

#include "core/plain_value.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The claims of `token` (its second "."-separated part, base64url JSON);
// an empty map for anything that is not a token with an object there.
ValueMap decodeClaims(const QString& token);

// The instant of the claim "auth_time" (seconds since the epoch, whole or
// real), rounded to whole milliseconds, or none when it is no number.
// Throws RangeError for a number beyond the instants QDateTime can hold.
std::optional<QDateTime> authTimeFromClaims(const ValueMap& claims);

// Whether `authTime` lies less than 240 s before `now` (a future instant
// counts as recent); false for none.
bool hasRecentAuthProof(const std::optional<QDateTime>& authTime,
                        const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace qv

namespace qv {

// An unsigned token for the development environment's emulator: the
// base64url (no "=") of {"alg":"none","typ":"JWT"}, ".", the base64url of
// the claims' JSON in their order, and a final "." (no signature). Only the
// Auth emulator takes such a token; the real services refuse it.
QString unsignedDevelopmentToken(const ValueMap& claims);

}  // namespace qv
