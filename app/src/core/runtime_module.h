#pragma once

// The program's modules that are loaded when first needed rather than with
// the application (the cloud stack, the audio output, the players' web
// view, the PDF writing): a shared library of our own beside the code that
// asks for it, or in the "data" folder beside that, as the PDF worker is
// found.

#include "core/errors.h"

#include <QString>
#include <atomic>
#include <mutex>

namespace qv {

// A module could not be loaded or lacks its entry; the message is the cause
// (the file missing, the loader's error).
class RuntimeModuleError : public QvError {
 public:
  using QvError::QvError;
};

// One module file, loaded at the first entry() that finds it. Any thread:
// printing loads its module from a worker.
class RuntimeModule {
 public:
  // `fileName` ("libquorvella_cloud.so") is looked for in `folder`; an
  // empty folder means the one beside this code, then its "data" folder.
  explicit RuntimeModule(QString fileName, QString folder = {});

  // The address of the exported `symbol`. A failure throws
  // RuntimeModuleError and is not remembered: the next call tries again. A
  // module once loaded stays loaded for the life of the process, since the
  // objects it made may outlive every caller.
  void* entry(const char* symbol);
  // Maps the module's file and its libraries on a worker thread, so that
  // the first entry() finds them loaded instead of loading them on the UI
  // thread; a failure there is left for entry() to meet. Not awaited.
  void preload() const;
  // Whether the module was loaded by this object.
  bool isLoaded() const { return library_.load() != nullptr; }
  // The file that is (or would be) loaded.
  QString path() const;

 private:
  static void* entryOf(void* library, const char* symbol);

  QString fileName_;
  QString folder_;
  std::mutex loading_;
  std::atomic<void*> library_ = nullptr;
};

// "Couldn't load the <what> module: <reason>", also written to the log:
// what every user of a module shows when its load failed.
QString moduleLoadFailure(const QString& what, const RuntimeModuleError& error);

// The process's modules, each found beside the application's code: the
// cloud stack, the audio output, the players' web view and the PDF writing.
RuntimeModule& cloudModuleFile();
RuntimeModule& audioModuleFile();
RuntimeModule& webviewModuleFile();
RuntimeModule& pdfModuleFile();

}  // namespace qv
