#include "vault/credential_store.h"

#include <QDateTime>

namespace qv::vault {

std::int64_t currentFileTime() {
  // 11,644,473,600 s lie between 1601-01-01 and 1970-01-01.
  constexpr std::int64_t kEpochOffsetMs = 11644473600000LL;
  return (QDateTime::currentMSecsSinceEpoch() + kEpochOffsetMs) * 10000;
}

}  // namespace qv::vault
