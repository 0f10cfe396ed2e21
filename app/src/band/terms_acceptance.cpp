#include "band/terms_acceptance.h"

namespace qv {

TermsAcceptance::~TermsAcceptance() = default;

}  // namespace qv
