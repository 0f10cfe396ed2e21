#include "band/terms_acceptance.h"

namespace qv {

TermsAcceptanceRemote::~TermsAcceptanceRemote() = default;
MarketingConsentStore::~MarketingConsentStore() = default;
TermsAcceptance::~TermsAcceptance() = default;

}  // namespace qv
