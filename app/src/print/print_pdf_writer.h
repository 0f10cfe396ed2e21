#pragma once

// Writes a PDF document through cairo: pages of any size, the document's
// title, shapes, clipping and printed lines. Every font is embedded as a
// subset with its ToUnicode map, which cairo writes in UTF-16 (surrogate
// pairs included), so every drawn character can be searched and copied.
// Each writer makes its own FreeType faces from the shared font bytes. One
// thread at a time; meant to run on a worker.

#include "print/print_canvas.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace qv {

class PrintPdfWriter final : public PrintCanvas {
 public:
  explicit PrintPdfWriter(const QString& title);
  ~PrintPdfWriter() override;
  PrintPdfWriter(const PrintPdfWriter&) = delete;
  PrintPdfWriter& operator=(const PrintPdfWriter&) = delete;

  // Starts a page of `width` × `height` points; the previous page ends.
  void beginPage(double width, double height);
  int pageCount() const { return pageCount_; }
  // Ends the document and gives its bytes; throws StateError when cairo
  // failed. Nothing may be drawn afterwards.
  QByteArray finish();

  void fillRect(const QRectF& rect, const PrintColor& color) override;
  void strokeRect(const QRectF& rect, const PrintColor& color, double lineWidth) override;
  void fillRoundedRect(const QRectF& rect, double radius, const PrintColor& color) override;
  void strokeRoundedRect(const QRectF& rect, double radius, const PrintColor& color, double lineWidth) override;
  void fillCircle(const QPointF& centre, double radius, const PrintColor& color) override;
  void drawLine(const QPointF& from, const QPointF& to, const PrintColor& color, double lineWidth) override;
  void pushClip(const QRectF& rect) override;
  void popClip() override;
  void drawText(const PrintedLine& line, const QRectF& box) override;

 private:
  cairo_font_face_t* faceFor(const PrintFontPtr& font);
  void requirePage() const;

  QByteArray bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int pageCount_ = 0;
  bool finished_ = false;
  // This document's face of each font it has drawn with; the fonts are held
  // so that no other font can take a key's address.
  QHash<const PrintFont*, cairo_font_face_t*> faces_;
  std::vector<PrintFontPtr> usedFonts_;
};

}  // namespace qv
