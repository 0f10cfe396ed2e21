/*
 * Passes band watches and inserts on to the wrapped repository, with a read callback and queued
 * failures put in front.
 */
#include "band/scripted_repositories.h"

namespace qv::test {

Stream<QList<Band>> ScriptedBandRepository::watchAll() const {
  // Copied, so a stream keeps the callback set when watchAll() was called.
  const std::function<void()> hook = onBandsRead;
  return inner_.watchAll().map([hook](const QList<Band>& bands) {
    if (hook) hook();
    return bands;
  });
}

QCoro::Task<Band> ScriptedBandRepository::create(NewBand band) const {
  ++creates;
  if (!failingCreates.isEmpty()) std::rethrow_exception(failingCreates.takeFirst());
  QCoro::Task<Band> creating = inner_.create(std::move(band));
  co_return co_await std::move(creating);
}

}  // namespace qv::test
