#pragma once

// The clipboard check a screen runs each time the application comes back
// to the foreground (the song editor, the link edit dialog): between start
// and stop, every change of the application's state to active calls the
// screen's check; other states are ignored. Stopped when destroyed, so a
// closed screen is never called.
//
// Thread: the UI thread.

#include <QMetaObject>
#include <functional>

namespace qv {

class ClipboardAutofillOnResume {
 public:
  explicit ClipboardAutofillOnResume(std::function<void()> recheckClipboardOnResume);
  ~ClipboardAutofillOnResume();
  ClipboardAutofillOnResume(const ClipboardAutofillOnResume&) = delete;
  ClipboardAutofillOnResume& operator=(const ClipboardAutofillOnResume&) = delete;

  // Starting twice listens once.
  void startClipboardAutofillOnResume();
  void stopClipboardAutofillOnResume();
  bool listening() const { return static_cast<bool>(observer_); }

 private:
  std::function<void()> recheck_;
  QMetaObject::Connection observer_;
};

}  // namespace qv
