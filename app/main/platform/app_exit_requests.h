#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <functional>

class QSocketNotifier;

namespace qv {

enum class AppExitResponse { Exit, Cancel };

// Decides what a request of the system to end the application does.
class AppExitObserver {
 public:
  virtual ~AppExitObserver() = default;
  virtual QCoro::Task<AppExitResponse> didRequestAppExit() = 0;
};

// The system's requests to end the application. SIGTERM and SIGINT reach the
// event loop through a self-pipe watched by a socket notifier (the handler
// itself only writes one byte), and each one asks the registered observer:
// "exit" ends the event loop, "cancel" keeps the application running. With
// no observer registered yet the answer is "exit".
//
// Thread: the UI thread. At most one instance holds the signal handlers at a
// time; destroying it puts the previous handlers back.
class AppExitRequests : public QObject {
  Q_OBJECT
 public:
  // `quit` ends the event loop (QCoreApplication::exit(0) unless a test
  // gives another: quit() would first try to close the window, whose close
  // may still be held).
  explicit AppExitRequests(std::function<void()> quit = {}, QObject* parent = nullptr);
  ~AppExitRequests() override;

  // Installs the handlers of SIGTERM and SIGINT. Throws StateError when
  // another instance holds them or the pipe cannot be made.
  void installSignalHandlers();

  // The observer asked from now on; nullptr for none. Not owned.
  void setObserver(AppExitObserver* observer);

  // One request, as a signal makes it: asks the observer and ends the event
  // loop on "exit". Completes with the answer.
  QCoro::Task<AppExitResponse> requestAppExit();

 private:
  void onSignalByte();

  std::function<void()> quit_;
  AppExitObserver* observer_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace qv
