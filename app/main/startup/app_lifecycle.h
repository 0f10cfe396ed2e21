#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qv {

// The application states the lifecycle observers act on. Qt's desktop
// platforms report only Active and Inactive, so the window decides the rest:
// resumed is Qt::ApplicationActive with the window shown; hidden is the
// window minimised or hidden (the paused and hidden states of a mobile
// platform); inactive is Qt::ApplicationInactive with the window shown, on
// which no observer acts.
enum class AppLifecycleState { resumed, inactive, hidden };

// Follows the application state and the state of one window, and tells
// each change of the combined state.
//
// Thread: the UI thread. The window is not owned; once it is gone the state
// stays as it was last seen.
class AppLifecycle final : public QObject {
  Q_OBJECT
 public:
  explicit AppLifecycle(QWidget* window, QObject* parent = nullptr);

  AppLifecycleState state() const { return state_; }

 Q_SIGNALS:
  void stateChanged(AppLifecycleState state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppLifecycleState current() const;
  void update();

  QPointer<QWidget> window_;
  AppLifecycleState state_;
};

}  // namespace qv
