#pragma once

// Helpers the band manager's files share; not for other areas.

#include "db/tables/column_enums.h"

#include <QString>
#include <exception>

namespace qv {

// The error's text form for a log line (a band service error as
// "JoinApiException(<status> <error>)"); never a token.
QString errorTextOf(std::exception_ptr error);

// Debug lines "Band bootstrap: " + line and "Band fate: " + line.
void logBootstrap(const QString& line);
void logBandFate(const QString& line);

// The service's role text: "leader", "contributor", anything else member.
MembershipRole roleOfService(const QString& role);

}  // namespace qv
