/*
 * Checks field lengths and counts against the limits and builds the texts shown when one is
 * exceeded. The validators run their checks in a fixed order and leave at the first one that
 * fails, mostly through refuse(), so a caller gets one message at a time. An over-long chart
 * throws its own exception type instead, and songChartOverLimitMessage returns its text rather
 * than throwing. No state is kept, and a value exactly at its limit passes.
 */
#include "records/entity_limits.h"

#include "core/text.h"

namespace qv {

namespace detail {
QString formatLimit(qint64 value) { return formatThousands(value); }
}  // namespace detail

namespace {

using detail::formatLimit;

// Being noreturn, it can stand as a plain statement in the checks: the code after a failed check
// can rely on the limit being kept.
[[noreturn]] void refuse(const QString& message) { throw InputLimitException(message); }

QString quoted(const QString& text) { return u'"' + text + u'"'; }

void checkCloudCount(const QString& bandName, qint64 count, qint64 limit, const QString& noun, bool merging) {
  if (count <= limit) return;
  // Here the count is the total a merge would give, so the text names no number to move to Trash.
  if (merging) {
    refuse(QStringLiteral("Merging would give ") + quoted(bandName) + u' ' + formatLimit(count) + u' ' + noun +
           QStringLiteral(". A synced band holds up to ") + formatLimit(limit) + u'.');
  }
  // Asks for exactly the excess: with 4,012 songs against 4,000 it says to move 12, which brings
  // the band to its limit, and that passes.
  refuse(quoted(bandName) + QStringLiteral(" has ") + formatLimit(count) + u' ' + noun +
         QStringLiteral(". A synced band holds up to ") + formatLimit(limit) + QStringLiteral(". Move ") +
         formatLimit(count - limit) + QStringLiteral(" to Trash first."));
}

}  // namespace

void validateSongFields(const QString& title, const QString& artist, const QStringList& tags,
                        const QString& chordproBody) {
  // Sizes are UTF-16 code units, so an emoji outside the basic plane uses at least two of the 120.
  if (title.size() > kSongTitleLimit) {
    refuse(QStringLiteral("Title is too long. Limit is %1 characters.").arg(formatLimit(kSongTitleLimit)));
  }
  if (artist.size() > kSongArtistLimit) {
    refuse(QStringLiteral("Artist is too long. Limit is %1 characters.").arg(formatLimit(kSongArtistLimit)));
  }
  if (tags.size() > kSongTagCountLimit) {
    refuse(QStringLiteral("Too many tags. Limit is %1 tags.").arg(formatLimit(kSongTagCountLimit)));
  }
  for (const QString& tag : tags) {
    if (tag.size() > kSongTagLengthLimit) {
      // Joined with + because the tag is user text: arg() would take a "%1" inside it for a
      // placeholder.
      refuse(QStringLiteral("Tag ") + quoted(tag) + QStringLiteral(" is too long. Limit is ") +
             formatLimit(kSongTagLengthLimit) + QStringLiteral(" characters per tag."));
    }
  }
  if (chordproBody.size() > kSongChartLimit) {
    // Thrown directly to keep the subclass. A handler for it must stand before one for
    // InputLimitException, which would catch it too.
    throw SongChartTooLongException(QStringLiteral("Chart is too long. Limit is ") + formatLimit(kSongChartLimit) +
                                    QStringLiteral(" characters."));
  }
}

void validateSetlistFields(const QList<SetlistEntry>& entries, const QString& name) {
  if (name.size() > kSetlistNameLimit) {
    refuse(QStringLiteral("Setlist name is too long. Limit is %1 characters.").arg(formatLimit(kSetlistNameLimit)));
  }
  if (entries.size() > kSetlistEntryLimit) {
    refuse(QStringLiteral("Too many setlist entries. Limit is %1 items.").arg(formatLimit(kSetlistEntryLimit)));
  }
  for (const SetlistEntry& entry : entries) {
    if (!entry.isBreak()) continue;
    const QString label = entry.breakLabel();
    const QString trimmed = trimUnicode(label);
    // Must come before the comparison below: a label of only spaces trims to nothing and would
    // otherwise be reported for its outer spaces. A bare "break:" entry also ends here.
    if (trimmed.isEmpty()) refuse(QStringLiteral("Break label cannot be blank."));
    // The entries are const and nothing is trimmed for the caller, so " Encore" is refused rather
    // than corrected.
    if (trimmed != label) refuse(QStringLiteral("Break label cannot start or end with spaces."));
    if (trimmed.size() > kBreakLabelLimit) {
      refuse(QStringLiteral("Break label is too long. Limit is %1 characters.").arg(formatLimit(kBreakLabelLimit)));
    }
  }
}

void validateNoteFields(const QString& body) {
  // This one message writes its number without a thousands separator.
  if (body.size() > kNoteBodyLimit)
    refuse(QStringLiteral("Note is too long. Limit is %1 characters.").arg(kNoteBodyLimit));
}

void validateCloudBandCounts(const QString& bandName, qint64 songCount, qint64 setlistCount, bool merging) {
  // Songs go first, so a band over both limits hears only about its songs.
  checkCloudCount(bandName, songCount, kCloudBandSongLimit, QStringLiteral("songs"), merging);
  checkCloudCount(bandName, setlistCount, kCloudBandSetlistLimit, QStringLiteral("setlists"), merging);
}

QString cloudBandSongLimitMessage() {
  return QStringLiteral("Song limit reached. A synced band holds up to ") + formatLimit(kCloudBandSongLimit) +
         QStringLiteral(" songs. Move some to Trash to make room.");
}

QString cloudBandSetlistLimitMessage() {
  return QStringLiteral("Setlist limit reached. A synced band holds up to ") + formatLimit(kCloudBandSetlistLimit) +
         QStringLiteral(" setlists. Move some to Trash to make room.");
}

std::optional<QString> songChartOverLimitMessage(const QString& chordproBody) {
  const qsizetype length = chordproBody.size();
  if (length <= kSongChartLimit) return std::nullopt;
  // A chart of 10,250 gives "Chart is 10,250 of 10,000 characters. Remove 250."
  return QStringLiteral("Chart is ") + formatLimit(length) + QStringLiteral(" of ") + formatLimit(kSongChartLimit) +
         QStringLiteral(" characters. Remove ") + formatLimit(length - kSongChartLimit) + u'.';
}

}  // namespace qv
