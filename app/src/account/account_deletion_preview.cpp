/*
 * Turns the server's answer about an account deletion into a typed preview, and that preview into
 * the sentences of the confirmation. readAccountDeletionPreview looks members up through
 * previewMember, which makes null and absent the same, and throws a FormatError when a scalar has
 * the wrong kind. accountDeletionBullets then works from the preview alone and never sees the raw
 * answer. No state is kept between the two.
 */
#include "account/account_deletion_preview.h"

#include "auth/auth_service.h"
#include "core/errors.h"

namespace qv {
namespace {

// The pointer refers into the given map, so it is valid only while that map lives unchanged.
const Value* previewMember(const ValueMap& object, const QString& name) {
  const Value* member = object.get(name);
  return member && !member->isNull() ? member : nullptr;
}

FormatError wrongKind(const QString& name) {
  return FormatError(QStringLiteral("The deletion preview's %1 has the wrong type").arg(name));
}

// Keeps "not given" (nullopt) apart from an empty text; callers that don't need the difference use
// value_or.
std::optional<QString> previewText(const ValueMap& object, const QString& name) {
  const Value* member = previewMember(object, name);
  if (!member) return std::nullopt;
  if (!member->isString()) throw wrongKind(name);
  return member->toString();
}

// A band without an id or name is still kept, with empty texts, and a missing member count stays
// 0.
AccountDeletionOwnedBand ownedBandOf(const ValueMap& item) {
  AccountDeletionOwnedBand band{.bandId = previewText(item, QStringLiteral("bandId")).value_or(QString()),
                                .name = previewText(item, QStringLiteral("name")).value_or(QString())};
  if (const Value* count = previewMember(item, QStringLiteral("memberCount"))) {
    if (!count->isNumber()) throw wrongKind(QStringLiteral("memberCount"));
    // Truncated towards zero; a double beyond 64 bits is no member count.
    const double value = count->toDouble();
    // The range test is written as a negation so that NaN, which fails both comparisons, is
    // refused too; casting such a double to qint64 would be undefined.
    if (count->isDouble() && !(value > -9.2e18 && value < 9.2e18)) throw wrongKind(QStringLiteral("memberCount"));
    // Integers are taken directly because a double holds them exactly only up to 2^53; a double
    // such as 3.9 becomes 3.
    band.memberCount = count->isInt() ? count->toInt() : static_cast<qint64>(value);
  }
  return band;
}

// The name of a Firebase Auth provider id, or none.
std::optional<QString> providerName(const QString& provider) {
  if (provider == QStringView(kGoogleProviderId)) return QStringLiteral("Google");
  if (provider == QStringView(kAppleProviderId)) return QStringLiteral("Apple");
  if (provider == u"email" || provider == QStringView(kPasswordProviderId) || provider == u"custom") {
    return QStringLiteral("Email");
  }
  return std::nullopt;
}

// "an" before a name that begins with a vowel ("an Apple account").
QString withArticle(const QString& name) {
  // An empty name has no front(), so a null character stands in and leads to "a ".
  const QChar first = name.isEmpty() ? QChar() : name.front().toLower();
  const bool vowel = first == u'a' || first == u'e' || first == u'i' || first == u'o' || first == u'u';
  return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + name;
}

QString identityLabel(const AccountDeletionPreview& preview) {
  const std::optional<QString> name = providerName(preview.provider);
  if (preview.email && !preview.email->isEmpty()) {
    return name ? *preview.email + QStringLiteral(" (") + *name + u')' : *preview.email;
  }
  return name ? withArticle(*name) + QStringLiteral(" account") : QStringLiteral("this account");
}

}  // namespace

QStringList AccountDeletionPreview::ownedBandIds() const {
  QStringList ids;
  for (const AccountDeletionOwnedBand& band : ownedBands) ids << band.bandId;
  return ids;
}

AccountDeletionPreview readAccountDeletionPreview(const ValueMap& answer) {
  AccountDeletionPreview preview;
  // Only the container is treated leniently: once identity is an object, a provider or email of
  // the wrong kind inside it still throws.
  if (const Value* identity = previewMember(answer, QStringLiteral("identity")); identity && identity->isMap()) {
    preview.provider = previewText(identity->toMap(), QStringLiteral("provider")).value_or(QString());
    preview.email = previewText(identity->toMap(), QStringLiteral("email"));
  }
  if (const Value* owned = previewMember(answer, QStringLiteral("ownedBands")); owned && owned->isList()) {
    for (const Value& item : owned->toList())
      if (item.isMap()) preview.ownedBands << ownedBandOf(item.toMap());
  }
  if (const Value* guest = previewMember(answer, QStringLiteral("guest"))) {
    if (!guest->isBool()) throw wrongKind(QStringLiteral("guest"));
    preview.guest = guest->toBool();
  }
  return preview;
}

QStringList accountDeletionBullets(const AccountDeletionPreview& preview) {
  QStringList bullets;
  // The guest flag decides first; a provider or email in the same preview is then not shown.
  bullets << (preview.guest ? QStringLiteral("You are signed in as a guest on this device.")
                            : QStringLiteral("You are signed in as ") + identityLabel(preview) + u'.');
  QStringList names;
  for (const AccountDeletionOwnedBand& band : preview.ownedBands) names << band.name;
  // Without managed bands this sentence is left out, so the list has four entries instead of five.
  if (names.size() == 1) {
    bullets << QStringLiteral("The band you manage is deleted for everyone in it: ") + names.front() + u'.';
  } else if (names.size() > 1) {
    bullets << QStringLiteral("The bands you manage are deleted for everyone in them: ") +
                   names.join(QStringLiteral(", ")) + u'.';
  }
  bullets << QStringLiteral("Your notes and personal data are removed.")
          << QStringLiteral("Charts you edited in other bands stay with their Manager.")
          << QStringLiteral("Copies on this device stay until you remove them.");
  return bullets;
}

}  // namespace qv
