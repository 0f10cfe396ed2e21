/*
 * Builds one filled sample for each record type, for tests that check whether every field survives
 * a copy or a conversion. The values are constants, so two calls give equal content and a test can
 * call a builder again instead of keeping the first result. A field left out of an initialiser
 * still compiles and takes its default. A new record field therefore needs a value here by hand.
 */
#pragma once

#include "records/band.h"
#include "records/local_audio_ref.h"
#include "records/membership.h"
#include "records/note.h"
#include "records/setlist.h"
#include "records/song.h"

#include <QDateTime>

namespace qv::test {

// The UTC spec is fixed, so the samples don't depend on the time zone of the machine.
inline QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// Records with every field set to a value apart from its default, so that a
// lost or swapped field shows (see unsetFields in record_fields.h).
inline Song fullSong() {
  using namespace Qt::StringLiterals;
  // Fields of the same type get different values, so a swap can't hide: the three links are "sp",
  // "au" and "yt", and the four times all differ. The chart time ends in 123 milliseconds, so
  // cutting a time to whole seconds shows too.
  return Song{
      .id = u"s1"_s,
      .bandId = u"b1"_s,
      .title = u"Title"_s,
      .artist = u"Artist"_s,
      .songKey = u"G"_s,
      .tempo = 96,
      .tags = {u"rock"_s, u"Live"_s},
      .tagColors = {{u"live"_s, 12}, {u"rock"_s, 3}},
      .durationSeconds = 200,
      .chordproBody = u"{key: G}\n[G]la"_s,
      .spotifyUrl = u"sp"_s,
      .audioUrl = u"au"_s,
      .youtubeUrl = u"yt"_s,
      .autoscrollSeconds = 180,
      .chartIsPdf = true,
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .createdAt = utc(1'700'000'000'000),
      .createdBy = u"u0"_s,
      .createdDevice = u"desk"_s,
      .updatedDevice = u"laptop"_s,
      .conflictOf = u"s0"_s,
      .chartUpdatedAt = utc(1'704'000'000'123),
      .chartParentHash = u"abc"_s,
      .deleted = true,
      .syncedAt = utc(1'704'067'300'000),
  };
}

inline SetlistEntry fullSetlistEntry() {
  using namespace Qt::StringLiterals;
  // The order, tempo and capo are all numbers, so they must differ from each other: 3, 132 and 2.
  return SetlistEntry{.songId = u"s1"_s, .order = 3, .keyOverride = u"A"_s, .tempoOverride = 132, .capoOverride = 2};
}

inline Setlist fullSetlist() {
  using namespace Qt::StringLiterals;
  // Holds both kinds of entry, a song with all its overrides and a break, at orders 3 and 4. The
  // sync time is 100 seconds after the update, which keeps the two times apart.
  return Setlist{
      .id = u"l1"_s,
      .bandId = u"b1"_s,
      .name = u"Gig"_s,
      .entries = {fullSetlistEntry(), SetlistEntry::breakEntry(u"Solo"_s, 4)},
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .deleted = true,
      .syncedAt = utc(1'704'067'300'000),
  };
}

inline Note fullNote() {
  using namespace Qt::StringLiterals;
  // All four ids differ, as do the line anchor, 4, and the anchor occurrence, 2.
  return Note{
      .id = u"n1"_s,
      .bandId = u"b1"_s,
      .songId = u"s1"_s,
      .memberId = u"m1"_s,
      .visibility = NoteVisibility::Band,
      .lineAnchor = 4,
      .anchorText = u"la la"_s,
      .anchorOccurrence = 2,
      .body = u"Watch the bridge"_s,
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .deleted = true,
  };
}

inline Band fullBand() {
  using namespace Qt::StringLiterals;
  // The two logo revisions differ in sign as well as in size, so a lost minus shows as well as a
  // swap.
  return Band{
      .id = u"b1"_s,
      .name = u"The Band"_s,
      .bandCode = u"ABC123"_s,
      .createdAt = utc(1'700'000'000'000),
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .deleted = true,
      .logoRev = 5,
      .localLogoRev = -1,
  };
}

inline Membership fullMembership() {
  using namespace Qt::StringLiterals;
  // The member is u2 and the last editor u1, which keeps the two user ids apart.
  return Membership{
      .id = u"ms1"_s,
      .bandId = u"b1"_s,
      .userId = u"u2"_s,
      .displayName = u"Sam"_s,
      .role = MembershipRole::Leader,
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .deleted = true,
  };
}

inline LocalAudioRef fullLocalAudioRef() {
  using namespace Qt::StringLiterals;
  // The name is the last part of the path, yet the full texts differ, so a swap is still seen.
  return LocalAudioRef{.filePath = u"/music/take.flac"_s, .fileName = u"take.flac"_s};
}

}  // namespace qv::test
