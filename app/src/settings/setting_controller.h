#pragma once

#include <QObject>

namespace qv {

// The change signal every settings controller shares: emitted after the
// value changed, with the new value already readable.
//
// Thread: the UI thread.
class SettingNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

// A controller holding one setting's current value in memory. Listeners
// connect to changed(); nothing re-reads a store after the load.
//
// Thread: the UI thread. Not copyable (a QObject).
template <class T>
class SettingController : public SettingNotifier {
 public:
  const T& value() const { return value_; }

 protected:
  explicit SettingController(T value) : value_(std::move(value)) {}

  // Makes `next` the value and tells the listeners; false, and nobody is
  // told, when it equals the current value. Inert fallbacks refuse every
  // value.
  virtual bool publish(const T& next) {
    if (next == value_) return false;
    value_ = next;
    Q_EMIT changed();
    return true;
  }

 private:
  T value_;
};

}  // namespace qv
