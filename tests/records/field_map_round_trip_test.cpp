#include "printers.h"
#include "record_fields.h"
#include "records/note_fields.h"
#include "records/setlist_fields.h"
#include "records/song_fields.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv;

namespace {

// One record's cloud mapping: a sample with every field set, the record
// that record → cloud fields → record gives back, and what it must equal
// (the sample, less what is no cloud field).
struct SongFieldMap {
  static constexpr const char* name = "Song";
  static Song sample() { return test::fullSong(); }
  static Song roundTrip(const Song& s) { return songFromFields(s.id, s.bandId, songToFields(s)); }
  // The sync time is this device's bookkeeping.
  static Song expected(Song s) {
    s.syncedAt.reset();
    return s;
  }
};

struct SetlistFieldMap {
  static constexpr const char* name = "Setlist";
  static Setlist sample() { return test::fullSetlist(); }
  static Setlist roundTrip(const Setlist& s) { return setlistFromFields(s.id, s.bandId, setlistToFields(s)); }
  static Setlist expected(Setlist s) {
    s.syncedAt.reset();
    return s;
  }
};

// The entry form of both the cloud "entries" and the stored entries_json.
struct SetlistEntryFieldMap {
  static constexpr const char* name = "SetlistEntry";
  static SetlistEntry sample() { return test::fullSetlistEntry(); }
  static SetlistEntry roundTrip(const SetlistEntry& e) { return SetlistEntry::fromJson(Value(e.toJson())); }
  static SetlistEntry expected(SetlistEntry e) { return e; }
};

struct NoteFieldMap {
  static constexpr const char* name = "Note";
  static Note sample() { return test::fullNote(); }
  static Note roundTrip(const Note& n) { return noteFromFields(n.id, n.bandId, noteToFields(n)); }
  static Note expected(Note n) { return n; }
};

template <class Mapping>
class CloudFieldMapRoundTrip : public ::testing::Test {};

struct MappingName {
  template <class Mapping>
  static std::string GetName(int) {
    return Mapping::name;
  }
};

using CloudMappings = ::testing::Types<SongFieldMap, SetlistFieldMap, SetlistEntryFieldMap, NoteFieldMap>;
TYPED_TEST_SUITE(CloudFieldMapRoundTrip, CloudMappings, MappingName);

}  // namespace

// A field either mapping forgets comes back as its default and fails here.
TYPED_TEST(CloudFieldMapRoundTrip, GivesBackEveryField) {
  const auto sample = TypeParam::sample();
  EXPECT_EQ(test::unsetFields(test::fieldTexts(sample), test::fieldTexts(decltype(sample){})), QStringList());
  EXPECT_EQ(test::fieldTexts(TypeParam::roundTrip(sample)), test::fieldTexts(TypeParam::expected(sample)));
}
