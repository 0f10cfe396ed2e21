/*
 * Turns roster entries and timestamps into the role kinds and short texts that the member list and
 * the member sheet show. The clock is not read here: callers pass `now`, so rows given the same
 * value are judged against the same moment. Role texts start from memberRoleKind and freshness
 * texts from memberIsUpToDate, which keeps a label and its tooltip in agreement when both get the
 * same arguments.
 */
#include "screens/band_hub/member_freshness.h"

#include "sync/remote/member_doc.h"

#include <array>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kUidTailLength = 6;

// Adds a plain "s" for every count but 1, so it suits only nouns with a regular plural.
QString counted(qint64 count, const QString& noun) {
  return QString::number(count) + u' ' + noun + (count == 1 ? QString() : u"s"_s);
}

}  // namespace

MemberRoleKind memberRoleKind(const BandMemberInfo& member) {
  if (member.role == u"leader"_s) return MemberRoleKind::manager;
  if (member.role == u"contributor"_s) return MemberRoleKind::contributor;
  return MemberRoleKind::member;
}

QString memberRoleLabel(const BandMemberInfo& member) {
  switch (memberRoleKind(member)) {
    case MemberRoleKind::manager: return u"Manager"_s;
    case MemberRoleKind::contributor: return u"Contributor"_s;
    case MemberRoleKind::member: return u"Member"_s;
  }
  return u"Member"_s;
}

bool memberIsUpToDate(const std::optional<QDateTime>& lastSync, const std::optional<QDateTime>& latestChange,
                      const QDateTime& now) {
  if (!lastSync) return false;
  // Limit included: a sync 600 seconds ago passes whatever changed since, one 601 seconds ago goes
  // on to the comparison with the latest change.
  if (lastSync->secsTo(now) <= kMemberFreshSeconds) return true;
  if (!latestChange) return true;
  return *lastSync >= *latestChange;
}

QString memberSyncFreshnessLabel(const std::optional<QDateTime>& lastSync, const std::optional<QDateTime>& latestChange,
                                 const QDateTime& now) {
  if (!lastSync) return u"No sync info yet"_s;
  // Past this line the sync is more than 600 seconds old, so "moments" in the text below stands
  // for roughly 10 to 60 minutes.
  if (memberIsUpToDate(lastSync, latestChange, now)) return u"Up to date"_s;
  return u"Last synced "_s + coarseRelativeTime(*lastSync, now) + u" ago"_s;
}

QString memberFreshnessTooltip(const BandMemberInfo& member, const std::optional<QDateTime>& latestChange,
                               const QDateTime& now) {
  if (!member.lastSyncedAt) return member.displayName + u" has not completed a sync from any device yet."_s;
  if (memberIsUpToDate(member.lastSyncedAt, latestChange, now))
    return member.displayName + u"'s devices have the band's latest content."_s;
  return member.displayName + u"'s devices last pulled the band library "_s +
         coarseRelativeTime(*member.lastSyncedAt, now) + u" ago - changes since then aren't on their devices yet."_s;
}

QString coarseRelativeTime(const QDateTime& then, const QDateTime& now) {
  const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
  const qint64 days = seconds / 86400;
  // Whole units, rounded down, largest first: 13 days gives 13 / 7 = "1 week", 47 hours gives "1
  // day", and 3599 seconds is 59 minutes and so still "moments". The order of the tests keeps a
  // count of 0 from being shown.
  if (days >= 7) return counted(days / 7, u"week"_s);
  const qint64 hours = seconds / 3600;
  if (hours >= 24) return counted(days, u"day"_s);
  if (seconds / 60 < 60) return u"moments"_s;
  return counted(hours, u"hour"_s);
}

QString memberIsoDate(const QDateTime& time) {
  const QDate date = time.date();
  return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.day(), 2, 10, QChar(u'0'));
}

QString englishShortMonth(int month) {
  static const std::array<QString, 12> names{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                             u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
  // An invalid QDate reports month 0; the clamp turns that into "Jan" and keeps at() from
  // throwing.
  return names.at(static_cast<std::size_t>(std::clamp(month, 1, 12) - 1));
}

QString memberSheetDate(const QDateTime& time) {
  const QDate date = time.date();
  return QString::number(date.day()) + u' ' + englishShortMonth(date.month()) + u' ' + QString::number(date.year());
}

QString memberDisambiguator(const BandMemberInfo& member) {
  if (member.joinedAt) return u"Joined "_s + memberIsoDate(*member.joinedAt);
  // Dots in front of a key of six characters or fewer would claim a cut that was not made.
  if (member.key.size() <= kUidTailLength) return member.key;
  return u"..."_s + member.key.right(kUidTailLength);
}

QString memberRowTooltip(const BandMemberInfo& member) {
  QString description;
  switch (memberRoleKind(member)) {
    case MemberRoleKind::manager: description = u"Manager (runs the band)"_s; break;
    case MemberRoleKind::contributor: description = u"Contributor (edits songs and setlists)"_s; break;
    case MemberRoleKind::member: description = u"Member (view only)"_s; break;
  }
  QString text = member.displayName + u" - "_s + description;
  if (member.joinedAt) text += u", joined "_s + memberIsoDate(*member.joinedAt);
  return text;
}

}  // namespace qv
