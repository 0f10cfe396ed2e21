#pragma once

#include <QMainWindow>

namespace qv::host {

// The one top-level window. Created hidden; it shows itself once the module
// first gives it content, maximised when the module maximised it while
// hidden. A granted close ends the event loop.
class HostWindow final : public QMainWindow {
  Q_OBJECT
 public:
  HostWindow();

  // Brings the window forward for a second start: out of the minimised
  // state (keeping maximised), raised and activated. A refused activation
  // is not a failure.
  void bringForward();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void revealWindow();

  bool revealed_ = false;
};

}  // namespace qv::host
