#pragma once

// What the server says a deletion of the account removes, and the
// sentences the confirmation shows of it.

#include "core/plain_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// A band the user manages; deleting the account deletes it for everyone.
struct AccountDeletionOwnedBand {
  QString bandId{};
  QString name{};
  qint64 memberCount = 0;
  friend bool operator==(const AccountDeletionOwnedBand&, const AccountDeletionOwnedBand&) = default;
};

struct AccountDeletionPreview {
  // The account's sign-in provider id ("google.com", "apple.com",
  // "password", …); empty when the server names none.
  QString provider{};
  std::optional<QString> email{};
  QList<AccountDeletionOwnedBand> ownedBands{};
  bool guest = false;

  QStringList ownedBandIds() const;
  friend bool operator==(const AccountDeletionPreview&, const AccountDeletionPreview&) = default;
};

// The preview answer read leniently where the server may leave things out:
// an "identity" that is no object counts as empty, missing members take
// their defaults, an "ownedBands" that is no list gives no bands and items
// that are no objects are skipped. A member present with the wrong kind
// (a number for the provider, a text for "guest") is no answer to build a
// confirmation on: FormatError, naming the member. Any thread.
AccountDeletionPreview readAccountDeletionPreview(const ValueMap& answer);

// The confirmation sentences, in order: who is signed in ("a@b.c
// (Google)", "an Apple account", "this account", or the guest sentence),
// the managed bands that go for everyone (when there are any), then the
// three fixed sentences on notes, charts in other bands and the copies on
// this device. Any thread.
QStringList accountDeletionBullets(const AccountDeletionPreview& preview);

}  // namespace qv
