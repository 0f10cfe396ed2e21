#pragma once

#include "reference/audio/local_audio_facility.h"
#include "repositories/settings_repository.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QPromise>
#include <QStringList>
#include <memory>

namespace qv::test {

// Steps that the test can hold until it lets them go, or make fail.
class HeldSteps {
 public:
  void hold(const QString& step) { held_.insert(step, nullptr); }
  // Lets every waiter of `step` go on, and later ones pass.
  void letGo(const QString& step);
  void failWith(const QString& step, QString error) { failures_.insert(step, std::move(error)); }
  void succeed(const QString& step) { failures_.remove(step); }
  // Waits while `step` is held; then fails when told to.
  QCoro::Task<> pass(QString step);

 private:
  QHash<QString, std::shared_ptr<QPromise<void>>> held_;
  QHash<QString, QString> failures_;
};

// A player that records its steps ("play /a.wav at 0.5") and whose events
// the test emits (its signals are public).
class ScriptedAudioPlayer final : public LocalAudioPlayer {
 public:
  explicit ScriptedAudioPlayer(HeldSteps& steps, QStringList& log) : steps_(steps), log_(log) {}
  QCoro::Task<> release() override { return step(QStringLiteral("release")); }
  QCoro::Task<> keepSourceAfterEnd() override { return step(QStringLiteral("keep")); }
  QCoro::Task<> play(AudioSource source, double volume) override {
    return step(QStringLiteral("play"), QStringLiteral("play %1 at %2").arg(source.location).arg(volume));
  }
  QCoro::Task<> pause() override { return step(QStringLiteral("pause")); }
  QCoro::Task<> resume() override { return step(QStringLiteral("resume")); }
  QCoro::Task<> stop() override { return step(QStringLiteral("stop")); }
  QCoro::Task<> seek(std::chrono::microseconds position) override {
    return step(QStringLiteral("seek"), QStringLiteral("seek %1 ms").arg(position.count() / 1000));
  }
  QCoro::Task<> setVolume(double volume) override {
    return step(QStringLiteral("volume"), QStringLiteral("volume %1").arg(volume));
  }

 private:
  QCoro::Task<> step(QString name, QString entry = {});
  HeldSteps& steps_;
  QStringList& log_;
};

class ScriptedAudioFacility final : public LocalAudioFacility {
 public:
  ScriptedAudioFacility(HeldSteps& steps, QStringList& log) : steps_(steps), log_(log) {}
  std::unique_ptr<LocalAudioPlayer> createPlayer() override;
  ScriptedAudioPlayer* player = nullptr;

 private:
  HeldSteps& steps_;
  QStringList& log_;
};

// Settings in memory whose reads the test can hold ("get").
class HeldSettings final : public SettingsRepository {
 public:
  explicit HeldSettings(HeldSteps& steps) : steps_(steps) {}
  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override;
  QCoro::Task<> setAll(SettingsMap entries) const override;
  mutable QMap<QString, QString> values;

 private:
  HeldSteps& steps_;
};

}  // namespace qv::test
