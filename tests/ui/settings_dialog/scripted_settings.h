#pragma once

// A settings repository in memory for the settings dialog's widget tests:
// reads and writes can be held until the test lets them go, writes can
// fail, and every write is recorded as "key=value" when issued.

#include "repositories/settings_repository.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace qv::test {

class ScriptedSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString key) const override {
    if (holdReads) {
      QFuture<void> waiting = gate();
      co_await waiting;
    }
    const QString* value = values.get(key);
    co_return value ? std::optional<QString>(*value) : std::nullopt;
  }
  QCoro::Task<> set(QString key, QString value) const override {
    writes << key + QStringLiteral("=") + value;
    if (holdWrites) {
      QFuture<void> waiting = gate();
      co_await waiting;
    }
    if (failWrites) throw std::runtime_error("disk full");
    values.set(key, value);
    finished << key + QStringLiteral("=") + value;
  }
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override {
    SettingsMap found;
    for (const QString& key : keys) {
      if (const QString* value = values.get(key)) found.set(key, *value);
    }
    co_return found;
  }
  QCoro::Task<> setAll(SettingsMap entries) const override {
    for (const auto& [key, value] : entries) values.set(key, value);
    co_return;
  }

  // Lets every held read and write go; later ones are held again only
  // while their flag is still set.
  void release() {
    if (!gate_) return;
    auto opened = std::move(gate_);
    opened->finish();
  }

  mutable SettingsMap values;
  mutable QStringList writes;    // issued, in call order
  mutable QStringList finished;  // completed, in completion order
  bool holdReads = false;
  bool holdWrites = false;
  bool failWrites = false;

 private:
  QFuture<void> gate() const {
    if (!gate_) {
      gate_ = std::make_shared<QPromise<void>>();
      gate_->start();
    }
    return gate_->future();
  }

  mutable std::shared_ptr<QPromise<void>> gate_;
};

}  // namespace qv::test
