// The server's preview of a deletion, read from hostile answers, and the
// confirmation sentences made of it.

#include "account/account_deletion_preview.h"
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The sentences that close the list whatever the identity and the bands are.
const QStringList kFixedSentences{u"Your notes and personal data are removed."_s,
                                  u"Charts you edited in other bands stay with their Manager."_s,
                                  u"Copies on this device stay until you remove them."_s};

AccountDeletionPreview previewOf(const QString& json) { return readAccountDeletionPreview(parseJson(json).toMap()); }

// Of the four items in ownedBands, the 7 and the text are dropped and two objects remain. The
// second has only a count, and 2.9 becomes 2; its missing id still takes a place in
// ownedBandIds(), so the ids line up with the bands.
TEST(AccountDeletionPreview, ReadsTheAnswerAndItsMissingMembersAsDefaults) {
  const AccountDeletionPreview full = previewOf(
      uR"({"identity":{"provider":"google.com","email":"a@b.c"},"guest":false,)"
      uR"("ownedBands":[{"bandId":"b1","name":"The Dukes","memberCount":4},7,{"memberCount":2.9},"x"]})"_s);
  EXPECT_EQ(full.provider, u"google.com");
  EXPECT_EQ(full.email, u"a@b.c"_s);
  EXPECT_FALSE(full.guest);
  ASSERT_EQ(full.ownedBands.size(), 2) << "items that are no objects are skipped";
  EXPECT_EQ(full.ownedBands[0], (AccountDeletionOwnedBand{u"b1"_s, u"The Dukes"_s, 4}));
  EXPECT_EQ(full.ownedBands[1], (AccountDeletionOwnedBand{QString(), QString(), 2})) << "a count is truncated";
  EXPECT_EQ(full.ownedBandIds(), (QStringList{u"b1"_s, QString()}));

  // An identity that is no object, bands that are no list and explicit nulls all count as missing,
  // so each answer equals a default preview.
  for (const QString& sparse : {u"{}"_s, uR"({"identity":"me","ownedBands":{"bandId":"b1"}})"_s,
                                uR"({"identity":null,"ownedBands":null,"guest":null})"_s}) {
    EXPECT_EQ(previewOf(sparse), AccountDeletionPreview{}) << sparse.toStdString();
  }
}

// Inside a well-formed container the reader is strict: a value of the wrong type throws instead of
// turning into a default. Texts are not converted, so neither "false" nor "4" passes, and 1e300 is
// a number but far too large for a count.
TEST(AccountDeletionPreview, AMemberOfTheWrongTypeIsNoAnswer) {
  for (const QString& hostile : {
           uR"({"identity":{"provider":7}})"_s,
           uR"({"identity":{"provider":"password","email":["a@b.c"]}})"_s,
           uR"({"guest":"false"})"_s,
           uR"({"ownedBands":[{"bandId":1}]})"_s,
           uR"({"ownedBands":[{"name":{"n":"x"}}]})"_s,
           uR"({"ownedBands":[{"memberCount":"4"}]})"_s,
           uR"({"ownedBands":[{"memberCount":1e300}]})"_s,
       }) {
    EXPECT_THROW(previewOf(hostile), FormatError) << hostile.toStdString();
  }
}

// Being a guest wins over the provider, as the first case shows with google.com. The providers
// password, email and custom all read as Email. A provider without a name of its own, such as
// phone, leaves the address without brackets, and with no address either the sentence falls back
// to "this account".
TEST(AccountDeletionBullets, NameTheIdentityAndTheBandsThenTheFixedSentences) {
  const AccountDeletionOwnedBand dukes{u"b1"_s, u"The Dukes"_s, 3};
  // Members that a case doesn't name keep their defaults, so each row shows just what its sentence
  // depends on.
  const struct {
    AccountDeletionPreview preview;
    QStringList leading;
  } cases[] = {
      {{.provider = u"google.com"_s, .guest = true}, {u"You are signed in as a guest on this device."_s}},
      {{.provider = u"google.com"_s, .email = u"a@b.c"_s, .ownedBands = {dukes}},
       {u"You are signed in as a@b.c (Google)."_s, u"The band you manage is deleted for everyone in it: The Dukes."_s}},
      {{.provider = u"password"_s, .email = u"a@b.c"_s, .ownedBands = {{u"b1"_s, u"A"_s, 1}, {u"b2"_s, u"B"_s, 2}}},
       {u"You are signed in as a@b.c (Email)."_s, u"The bands you manage are deleted for everyone in them: A, B."_s}},
      {{.provider = u"email"_s, .email = u"a@b.c"_s}, {u"You are signed in as a@b.c (Email)."_s}},
      {{.provider = u"custom"_s}, {u"You are signed in as an Email account."_s}},
      {{.provider = u"phone"_s, .email = u"a@b.c"_s}, {u"You are signed in as a@b.c."_s}},
      // The article follows the provider's name: "an" before a vowel.
      {{.provider = u"apple.com"_s}, {u"You are signed in as an Apple account."_s}},
      {{.provider = u"google.com"_s, .email = u""_s}, {u"You are signed in as a Google account."_s}},
      {{.provider = u"anonymous"_s}, {u"You are signed in as this account."_s}},
      {{}, {u"You are signed in as this account."_s}},
  };
  // The whole list is compared, so an extra, missing or misplaced sentence fails the case too.
  for (const auto& c : cases) {
    EXPECT_EQ(accountDeletionBullets(c.preview), c.leading + kFixedSentences) << c.leading.front().toStdString();
  }
}

}  // namespace
