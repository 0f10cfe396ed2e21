// The PDF worker: opens, reads and renders PDF documents for the
// application's PDF engine, one job at a time, over the framed protocol of
// pdf/pdf_wire.h on its standard input and output. The engine starts it on
// first use, caps its address space and ends it when a job passes its
// limit, so that a hostile file costs this process, never the application.

#include "worker_loop.h"

#include "pdf/pdf_shared_pixels.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <csignal>

int main(int argc, char** argv) {
  // A gone engine shows as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // The protocol keeps the real standard output; whatever the library
  // prints goes to standard error instead of into a frame.
  const int protocolOut = ::dup(STDOUT_FILENO);
  if (protocolOut < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  // Rendered pages are megabytes: fewer, larger writes.
  ::fcntl(protocolOut, F_SETPIPE_SZ, 1 << 20);
  const QCoreApplication app(argc, argv);
  // "--pixels-fd=N": the engine's memory file for rendered pages.
  int pixelsFd = -1;
  for (const QString& argument : QCoreApplication::arguments()) {
    if (argument.startsWith(QStringLiteral("--pixels-fd="))) pixelsFd = argument.mid(12).toInt();
  }
  qv::PdfSharedPixels pixels(pixelsFd);
  return qv::servePdfRequests(STDIN_FILENO, protocolOut, pixels);
}
