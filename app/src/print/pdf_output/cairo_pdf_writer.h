#pragma once

// The PDF module's writer, through cairo. Every font is embedded as a
// subset with its ToUnicode map, which cairo writes in UTF-16 (surrogate
// pairs included). Each writer makes its own FreeType faces from the shared
// font bytes. One thread at a time.

#include "print/print_pdf_writer.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace qv {

class CairoPdfWriter final : public PrintPdfWriter {
 public:
  explicit CairoPdfWriter(const QString& title);
  ~CairoPdfWriter() override;
  CairoPdfWriter(const CairoPdfWriter&) = delete;
  CairoPdfWriter& operator=(const CairoPdfWriter&) = delete;

  void beginPage(double width, double height) override;
  int pageCount() const override { return pageCount_; }
  QByteArray finish() override;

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
