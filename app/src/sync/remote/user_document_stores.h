#pragma once

// The user document's cloud records outside band sync (users/<uid>): the
// accepted terms and the marketing consent, the contracts of their stores,
// and the consent fields with their test. The band code uses the
// contracts, the own Firestore client implements them.

#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace qv {

// The wording a yes to news and offers agrees to.
inline constexpr char16_t kMarketingOptInWording[] = u"news-and-offers-v1";

// The consent fields to merge into the user document for an answer given
// at `nowMs` (milliseconds since the epoch, UTC): "marketingOptIn" and
// "marketingOptInUpdatedAt"; a yes also "marketingOptInWording" and
// "marketingOptInWordingAt" = nowMs. A no leaves the wording as it was.
ValueMap marketingConsentFields(qint64 nowMs, bool optIn);
// Whether the user document's fields (none: no document) hold a valid
// consent to news and offers: "marketingOptIn" true, the wording above, and
// "marketingOptInWordingAt" an integer equal to "marketingOptInUpdatedAt".
bool marketingOffersConsent(const std::optional<ValueMap>& fields);

// Where accepted terms are recorded in the cloud. UI thread.
class TermsAcceptanceRemote {
 public:
  virtual ~TermsAcceptanceRemote();
  // Merges "termsVersion" = `version` and "termsAcceptedAt" = the server's
  // time into users/<uid>; the other fields stay. Failures reach the caller.
  virtual QCoro::Task<> write(QString uid, QString version) = 0;
};

// Where the marketing consent is recorded in the cloud. UI thread.
class MarketingConsentStore {
 public:
  virtual ~MarketingConsentStore();
  // The stored "marketingOptIn"; none without the document or the field.
  virtual QCoro::Task<std::optional<bool>> readOptIn(QString uid) = 0;
  // marketingOffersConsent of the user document; false without one.
  virtual QCoro::Task<bool> readOffersConsent(QString uid) = 0;
  // Merges marketingConsentFields of now and `optIn`. Never fails: a
  // failure is logged "recordOptIn failed (<uid>): <error>".
  virtual QCoro::Task<> recordOptIn(bool optIn, QString uid) = 0;
};

}  // namespace qv
