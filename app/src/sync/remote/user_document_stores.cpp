/*
 * Writes and checks the marketing consent kept in the user document. A yes stamps the answer and
 * its wording with the same time, and the check later demands that both times still agree. The two
 * functions therefore depend on each other and must change together.
 */
#include "sync/remote/user_document_stores.h"

namespace qv {

namespace {

const QString kOptIn = QStringLiteral("marketingOptIn");
const QString kOptInUpdatedAt = QStringLiteral("marketingOptInUpdatedAt");
const QString kOptInWording = QStringLiteral("marketingOptInWording");
const QString kOptInWordingAt = QStringLiteral("marketingOptInWordingAt");

}  // namespace

ValueMap marketingConsentFields(qint64 nowMs, bool optIn) {
  ValueMap fields{{kOptIn, Value(optIn)}, {kOptInUpdatedAt, Value(nowMs)}};
  if (optIn) {
    fields.set(kOptInWording, Value(QString::fromUtf16(kMarketingOptInWording)));
    fields.set(kOptInWordingAt, Value(nowMs));
  }
  return fields;
}

bool marketingOffersConsent(const std::optional<ValueMap>& fields) {
  if (!fields) return false;
  const Value* optIn = fields->get(kOptIn);
  const Value* wording = fields->get(kOptInWording);
  const Value* wordingAt = fields->get(kOptInWordingAt);
  const Value* updatedAt = fields->get(kOptInUpdatedAt);
  // A yes at 1000 stores 1000 twice. If a later write at 2000 changes only the answer and its
  // time, 1000 no longer equals 2000 and the old wording does not count as agreed to.
  return optIn && optIn->isBool() && optIn->toBool() && wording && wording->isString() &&
         wording->toString() == QStringView(kMarketingOptInWording) && wordingAt && wordingAt->isInt() && updatedAt &&
         updatedAt->isInt() && wordingAt->toInt() == updatedAt->toInt();
}

TermsAcceptanceRemote::~TermsAcceptanceRemote() = default;
MarketingConsentStore::~MarketingConsentStore() = default;

}  // namespace qv
