#pragma once

#include "main/app_entry.h"

#include <QMainWindow>

class QIcon;

namespace qv::host {

// The name of the desktop entry (without ".desktop") and of the icon; the
// Wayland app id.
inline constexpr char16_t kDesktopId[] = u"app.quorvella.Quorvella";

// The application's icon: the icon theme's (the installed hicolor icons),
// else the copy built into the program.
QIcon applicationIcon();

// The one top-level window. Created hidden; it shows itself once the module
// attaches its content (QvHostWindow), maximised when the module maximised
// it while hidden. A granted close ends the event loop.
class HostWindow final : public QMainWindow, public QvHostWindow {
  Q_OBJECT
 public:
  HostWindow();

  void attachContent(QWidget* content) override;

  // Brings the window forward for a second start: out of the minimised
  // state (keeping maximised), raised and activated. On Wayland the second
  // start's `activationToken` lets the compositor grant the activation;
  // elsewhere, or without a token, the window is raised and asks for
  // attention as well. A refused activation is not a failure.
  void bringForward(const QString& activationToken);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void revealWindow();

  bool revealed_ = false;
};

}  // namespace qv::host
