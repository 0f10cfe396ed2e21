/*
 * Finds shared libraries near the program's own code, loads them on demand and looks up their
 * exported symbols. entry() does the loading under a lock and keeps the handle, so later calls go
 * straight to the symbol lookup. preload() may run beforehand to bring the file into memory from a
 * worker, but it leaves the object's state alone. The functions at the end each hold one
 * process-wide module, created at first use.
 */
#include "core/runtime_module.h"

#include "core/log.h"
#include "core/worker_run.h"

#include <dlfcn.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv {

RuntimeModule::RuntimeModule(QString fileName, QString folder)
    : fileName_(std::move(fileName)), folder_(std::move(folder)) {}

QString RuntimeModule::path() const {
  if (!folder_.isEmpty()) return QDir(folder_).filePath(fileName_);
  Dl_info info{};
  // The address of a function compiled into this file leads dladdr to the binary that contains
  // this code, which may be a library rather than the executable.
  if (::dladdr(reinterpret_cast<void*>(&RuntimeModule::entryOf), &info) == 0 || !info.dli_fname) return fileName_;
  const QDir beside = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
  const QString near = beside.filePath(fileName_);
  if (QFileInfo(near).isFile()) return near;
  // Returned without checking that it exists; entry() does that and names this path in its error.
  return beside.filePath(QStringLiteral("data/") + fileName_);
}

void* RuntimeModule::entryOf(void* library, const char* symbol) { return ::dlsym(library, symbol); }

void RuntimeModule::preload() const {
  // The path is worked out here and captured by value, so the worker does not depend on this
  // object.
  const QByteArray file = QFile::encodeName(path());
  // The handle is never closed: entry() takes the same mapping.
  (void)runOnWorker([file] { (void)::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL); });
}

void* RuntimeModule::entry(const char* symbol) {
  // Held through the lookup too, so simultaneous first callers load the module once and the later
  // ones find its handle.
  const std::lock_guard lock(loading_);
  if (!library_.load()) {
    const QString file = path();
    if (!QFileInfo(file).isFile()) throw RuntimeModuleError(QStringLiteral("%1 is missing").arg(file));
    // RTLD_LOCAL: the module's copies of our code never stand in for the
    // application's.
    void* library = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw RuntimeModuleError(QString::fromLocal8Bit(::dlerror()));
    // Stored only after success, so a failed load leaves the handle null and the next call starts
    // over.
    library_ = library;
  }
  void* found = entryOf(library_.load(), symbol);
  if (!found) {
    throw RuntimeModuleError(QStringLiteral("%1 has no entry %2").arg(path(), QString::fromLatin1(symbol)));
  }
  return found;
}

QString moduleLoadFailure(const QString& what, const RuntimeModuleError& error) {
  const QString message = QStringLiteral("Couldn't load the %1 module: %2").arg(what, error.message());
  debugLog(message);
  return message;
}

RuntimeModule& cloudModuleFile() {
  static RuntimeModule module(QStringLiteral("libquorvella_cloud.so"));
  return module;
}

RuntimeModule& audioModuleFile() {
  static RuntimeModule module(QStringLiteral("libquorvella_audio.so"));
  return module;
}

RuntimeModule& webviewModuleFile() {
  static RuntimeModule module(QStringLiteral("libquorvella_web.so"));
  return module;
}

RuntimeModule& pdfModuleFile() {
  static RuntimeModule module(QStringLiteral("libquorvella_pdf.so"));
  return module;
}

}  // namespace qv
