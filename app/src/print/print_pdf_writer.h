#pragma once

// A PDF document being written: pages of any size, the document's title,
// shapes, clipping and printed lines. Every font is embedded as a subset
// with its ToUnicode map, so every drawn character can be searched and
// copied. The writer is the PDF module's (cairo, print/pdf_output), loaded
// with the first document rather than with the application. One thread at
// a time; meant to run on a worker.

#include "print/print_canvas.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace qv {

class PrintPdfWriter : public PrintCanvas {
 public:
  // Starts a page of `width` × `height` points; the previous page ends.
  virtual void beginPage(double width, double height) = 0;
  virtual int pageCount() const = 0;
  // Ends the document and gives its bytes; throws StateError when the
  // writing failed. Nothing may be drawn afterwards.
  virtual QByteArray finish() = 0;
};

// A new document titled `title`, written by the process's PDF module;
// throws StateError "Couldn't load the PDF module: <reason>" while the
// module cannot be loaded. Any thread.
std::unique_ptr<PrintPdfWriter> makePrintPdfWriter(const QString& title);

}  // namespace qv
