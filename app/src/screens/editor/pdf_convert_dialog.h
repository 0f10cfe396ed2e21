#pragma once

// The question a PDF import asks when its text reads only partly like a
// chord chart: "Convert this PDF?", with the PDF's first page beside the
// chart its text converts to.
//
// Thread: the UI thread.

#include "import/pdf_import.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class PdfEngine;

// The first page of a PDF, rendered once shown and scaled to fit; a PDF
// icon in the muted text colour until then and when rendering gives
// nothing. The picture goes with the view, also when it arrives later.
class PdfFirstPagePreview final : public QWidget {
  Q_OBJECT
 public:
  PdfFirstPagePreview(std::shared_ptr<PdfEngine> engine, QByteArray bytes, QWidget* parent = nullptr);

  const QImage& page() const { return page_; }
  // Tells when the render has ended (with a picture or without).
  bool rendered() const { return rendered_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<PdfEngine> engine_;
  QByteArray bytes_;
  QImage page_;
  bool started_ = false;
  bool rendered_ = false;
};

// convert ("Convert", Enter), keepPdf ("Keep as PDF"), or none (Cancel,
// Esc). `previewText` is the chart the text converts to.
QCoro::Task<std::optional<PdfImportDefault>> askConvertOrKeepPdfDialog(QWidget* context,
                                                                       std::shared_ptr<PdfEngine> engine,
                                                                       QByteArray bytes, QString previewText);

}  // namespace qv
