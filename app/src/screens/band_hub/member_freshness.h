#pragma once

// The texts of the member roster: role labels, how fresh a member's copy of
// the band library is, the dates and the line that tells apart members of
// the same name. Pure; any thread.

#include "ui/member_role_mark.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

struct BandMemberInfo;

// A synced copy this recent counts as up to date whatever changed since.
inline constexpr qint64 kMemberFreshSeconds = 600;

// manager for "leader", contributor for "contributor", member otherwise.
MemberRoleKind memberRoleKind(const BandMemberInfo& member);
// "Manager", "Contributor" or "Member" by the same rule.
QString memberRoleLabel(const BandMemberInfo& member);

// False without a last sync; true within 10 minutes of now (a last sync in
// the future included) or without a latest change; else whether the last
// sync is not before the latest change.
bool memberIsUpToDate(const std::optional<QDateTime>& lastSync, const std::optional<QDateTime>& latestChange,
                      const QDateTime& now);
// "No sync info yet", "Up to date" or "Last synced <coarse> ago".
QString memberSyncFreshnessLabel(const std::optional<QDateTime>& lastSync, const std::optional<QDateTime>& latestChange,
                                 const QDateTime& now);
QString memberFreshnessTooltip(const BandMemberInfo& member, const std::optional<QDateTime>& latestChange,
                               const QDateTime& now);
// "moments", "<n> hour(s)", "<n> day(s)" or "<n> week(s)" since `then`;
// a `then` after `now` counts as now.
QString coarseRelativeTime(const QDateTime& then, const QDateTime& now);

// 2024-03-05: the date as the time carries it, never moved to local time.
QString memberIsoDate(const QDateTime& time);
// 5 Mar 2024, with English month names.
QString memberSheetDate(const QDateTime& time);
// "Jan" to "Dec" for months 1 to 12.
QString englishShortMonth(int month);
// "Joined <iso date>", else the uid when shorter than 7, else "..." and its
// last 6 characters.
QString memberDisambiguator(const BandMemberInfo& member);
// "<name> - <role description>[, joined <iso date>]".
QString memberRowTooltip(const BandMemberInfo& member);

}  // namespace qv
