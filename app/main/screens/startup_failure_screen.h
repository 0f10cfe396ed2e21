#pragma once

#include "main/startup/startup_failure.h"

#include <QWidget>

namespace qv {

class MessageBarHost;

// The start-up failure screen: "Startup failed", the failure's summary, the
// database path and "Copy details". It offers no retry and no quit: the
// window is closed the usual way.
//
// Thread: the UI thread.
class StartupFailureApp : public QWidget {
  Q_OBJECT
 public:
  // `messages` (not owned) shows the copy confirmation.
  StartupFailureApp(StartupFailure failure, MessageBarHost* messages, QWidget* parent = nullptr);

  const StartupFailure& failure() const { return failure_; }
  // Puts the failure's details on the clipboard; then, when the screen is
  // still shown, says "Copied startup details" for 4 s.
  void copyDetails();

 private:
  StartupFailure failure_;
  MessageBarHost* messages_;
};

}  // namespace qv
