/*
 * Keeps pending writes in a map under rising ids. A registration object holds the id of its entry
 * and erases it on destruction, and a run follows id order, which is registration order.
 */
#include "core/last_writes.h"

#include "core/errors.h"
#include "core/log.h"

#include <map>

namespace qv {

namespace {

std::map<quint64, LastWrite>& registered() {
  static std::map<quint64, LastWrite> writes;
  return writes;
}

quint64 nextId = 0;

}  // namespace

LastWriteRegistration::~LastWriteRegistration() { registered().erase(id_); }

std::unique_ptr<LastWriteRegistration> registerLastWrite(LastWrite write) {
  const quint64 id = ++nextId;
  registered().emplace(id, std::move(write));
  return std::make_unique<LastWriteRegistration>(id);
}

QCoro::Task<> runLastWrites() {
  // Copied first: while a write is suspended, others may be registered or removed, which would
  // change the map under the loop. The copies also keep each callable alive until its task ends.
  std::vector<LastWrite> writes;
  for (const auto& [id, write] : registered()) writes.push_back(write);
  for (const LastWrite& write : writes) {
    try {
      co_await write();
    } catch (...) {
      debugLog(QStringLiteral("exit: a last write failed: ") + describeException(std::current_exception()));
    }
  }
}

}  // namespace qv
