/*
 * Sends one fully filled record of each kind through its row mapping and back, then compares every
 * listed field as text. No database is involved: the toRow and fromRow functions are called
 * directly. Each mapping is wrapped in a small struct with the same three members, which lets a
 * single typed test run over all of them.
 */
#include "records/printers.h"
#include "records/record_fields.h"
#include "records/samples.h"
#include "repositories/band_repository.h"
#include "repositories/local_audio_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/oembed_cache_repository.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_records.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;
using namespace Qt::StringLiterals;

namespace qv::test {

// The link metadata lives beside its repository, so its fields are listed
// here rather than with the records.
inline QStringList fieldTexts(const SpotifyOEmbedMetadata& metadata) {
  // The binding must name as many variables as the struct has members, so a new member stops this
  // from compiling until it is listed here.
  const auto& [url, title, thumbnailUrl, providerName] = metadata;
  return QV_FIELD_TEXTS(url, title, thumbnailUrl, providerName);
}

}  // namespace qv::test

namespace {

// Two of the mappings take a write time beside the record. This is 2024-01-01 00:03:20 UTC, fixed
// so that each run builds the same row.
const QDateTime kWrittenAt = test::utc(1'704'067'400'000);

// One record's row mapping: a sample with every field set and the record
// that record → row → record gives back of it.
struct SongRow {
  // MappingName turns this into the test's name, so it should differ from the other mappings'.
  static constexpr const char* name = "Song";
  static Song sample() { return test::fullSong(); }
  static Song roundTrip(const Song& s) { return songFromRow(songToRow(s)); }
};

struct SetlistRow {
  static constexpr const char* name = "Setlist";
  static Setlist sample() { return test::fullSetlist(); }
  static Setlist roundTrip(const Setlist& s) { return setlistFromRow(setlistToRow(s)); }
};

struct NoteRow {
  static constexpr const char* name = "Note";
  static Note sample() { return test::fullNote(); }
  static Note roundTrip(const Note& n) { return noteFromRow(noteToRow(n)); }
};

struct BandRow {
  static constexpr const char* name = "Band";
  static Band sample() { return test::fullBand(); }
  static Band roundTrip(const Band& b) { return bandFromRow(bandToRow(b)); }
};

struct MembershipRow {
  static constexpr const char* name = "Membership";
  static Membership sample() { return test::fullMembership(); }
  static Membership roundTrip(const Membership& m) { return membershipFromRow(membershipToRow(m)); }
};

struct LocalAudioRefRow {
  static constexpr const char* name = "LocalAudioRef";
  static LocalAudioRef sample() { return test::fullLocalAudioRef(); }
  static LocalAudioRef roundTrip(const LocalAudioRef& r) {
    // The row also needs a song id and a write time, which are passed in separately from the
    // reference.
    return localAudioRefFromRow(localAudioRefToRow(u"s1"_s, r, kWrittenAt));
  }
};

struct OEmbedMetadataRow {
  static constexpr const char* name = "SpotifyOEmbedMetadata";
  static SpotifyOEmbedMetadata sample() {
    // Every member is given a value different from its default; the test below refuses a sample
    // that leaves one out.
    return SpotifyOEmbedMetadata{.url = u"https://open.spotify.com/track/1"_s,
                                 .title = u"Track"_s,
                                 .thumbnailUrl = u"https://i.scdn.co/image/1"_s,
                                 .providerName = u"Spotify"_s};
  }
  static SpotifyOEmbedMetadata roundTrip(const SpotifyOEmbedMetadata& m) {
    // Uses the cache row as a put would fill it, with no failure data.
    return oEmbedMetadataFromRow(oEmbedCacheRow(m, kWrittenAt));
  }
};

// Empty because the test works through TypeParam alone. A mapping must offer name, sample() and
// roundTrip().
template <class Mapping>
class RowMappingRoundTrip : public ::testing::Test {};

struct MappingName {
  // GoogleTest calls this for each type; without it the tests would be told apart by index only.
  template <class Mapping>
  static std::string GetName(int) {
    return Mapping::name;
  }
};

using RowMappings =
    ::testing::Types<SongRow, SetlistRow, NoteRow, BandRow, MembershipRow, LocalAudioRefRow, OEmbedMetadataRow>;
// A new mapping struct is not tested until it is also added to RowMappings.
TYPED_TEST_SUITE(RowMappingRoundTrip, RowMappings, MappingName);

}  // namespace

// A field either mapping forgets comes back as its default and fails here.
TYPED_TEST(RowMappingRoundTrip, GivesBackEveryField) {
  const auto sample = TypeParam::sample();
  // Checks the sample before the mapping: a field equal to its default would survive a mapping
  // that forgets it, and the round trip would prove nothing about it.
  EXPECT_EQ(test::unsetFields(test::fieldTexts(sample), test::fieldTexts(decltype(sample){})), QStringList());
  // Compares texts field by field, so a failure shows which value was lost.
  EXPECT_EQ(test::fieldTexts(TypeParam::roundTrip(sample)), test::fieldTexts(sample));
}
