/*
 * Implements the test doubles behind the player tests. Player steps are logged and then go through
 * HeldSteps::pass, as do single settings reads, so a test can delay or fail them by name.
 */
#include "scripted_audio_facility.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

void HeldSteps::letGo(const QString& step) {
  // Taking the entry out lets later calls pass. The promise is null when nobody waited yet, and
  // then there is nothing to finish.
  const std::shared_ptr<QPromise<void>> promise = held_.take(step);
  if (promise) promise->finish();
}

QCoro::Task<> HeldSteps::pass(QString step) {
  const auto held = held_.find(step);
  if (held != held_.end()) {
    // The first waiter creates the promise and later ones share it. The iterator is not used after
    // the wait, since letGo has removed the entry by then.
    if (!*held) {
      *held = std::make_shared<QPromise<void>>();
      (*held)->start();
    }
    QFuture<void> released = (*held)->future();
    co_await released;
  }
  // Checked after the wait, so a failure set while the step is held still counts.
  if (failures_.contains(step)) throw AudioPlaybackError(failures_.value(step));
}

QCoro::Task<> ScriptedAudioPlayer::step(QString name, QString entry) {
  log_ << (entry.isEmpty() ? name : entry);
  QCoro::Task<> passing = steps_.pass(name);
  co_await std::move(passing);
}

std::unique_ptr<LocalAudioPlayer> ScriptedAudioFacility::createPlayer() {
  auto made = std::make_unique<ScriptedAudioPlayer>(steps_, log_);
  player = made.get();
  return made;
}

QCoro::Task<std::optional<QString>> HeldSettings::get(QString key) const {
  QCoro::Task<> passing = steps_.pass(QStringLiteral("get"));
  co_await std::move(passing);
  // The value is looked up after the wait, so a change made while the read is held is seen.
  if (!values.contains(key)) co_return std::nullopt;
  co_return values.value(key);
}

QCoro::Task<> HeldSettings::set(QString key, QString value) const {
  values.insert(key, value);
  co_return;
}

QCoro::Task<SettingsMap> HeldSettings::getMany(QStringList keys) const {
  SettingsMap found;
  for (const QString& key : keys)
    if (values.contains(key)) found.set(key, values.value(key));
  co_return found;
}

QCoro::Task<> HeldSettings::setAll(SettingsMap entries) const {
  for (const auto& [key, value] : entries) values.insert(key, value);
  co_return;
}

}  // namespace qv::test
