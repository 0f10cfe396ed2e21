#pragma once

#include "sync/remote/member_doc.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

namespace qv {

// What the hub's member operations look like to the views.
struct MemberCallbacks {
  // Asks, then removes; completes when done.
  std::function<QCoro::Task<>(BandMemberInfo member)> remove{};
  // Whether the role change was made.
  std::function<QCoro::Task<bool>(BandMemberInfo member, bool makeContributor)> toggleContributor{};
  // Whether the own member name was changed.
  std::function<QCoro::Task<bool>(QString name)> renameOwnName{};
};

}  // namespace qv
