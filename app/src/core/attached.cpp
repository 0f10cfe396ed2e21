/*
 * Keeps one process-wide table from each host to its attachments: the mark's constructor fills it,
 * its destructor empties it, and the header's lookup templates read it.
 */
#include "core/attached.h"

#include <QHash>
#include <algorithm>

namespace qv {
namespace {

QHash<const QObject*, std::vector<QObject*>>& registry() {
  static QHash<const QObject*, std::vector<QObject*>> attachments;
  return attachments;
}

}  // namespace

AttachedMark::AttachedMark(QObject* self) : self_(self), host_(self->parent()) {
  if (host_) registry()[host_].push_back(self_);
}

AttachedMark::~AttachedMark() {
  // The host may already be in its own destructor here, so its address serves only as a key.
  if (!host_) return;
  auto found = registry().find(host_);
  if (found == registry().end()) return;
  std::vector<QObject*>& attachments = found.value();
  attachments.erase(std::remove(attachments.begin(), attachments.end(), self_), attachments.end());
  // No empty list stays behind, so of() gives null once the last attachment is gone.
  if (attachments.empty()) registry().erase(found);
}

namespace attached_detail {

const std::vector<QObject*>* of(const QObject* host) {
  const auto& attachments = registry();
  auto found = attachments.constFind(host);
  return found == attachments.constEnd() ? nullptr : &found.value();
}

}  // namespace attached_detail
}  // namespace qv
