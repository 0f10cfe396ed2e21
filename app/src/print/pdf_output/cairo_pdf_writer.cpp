/*
 * Turns drawing calls into a PDF that cairo streams into bytes_. beginPage() closes the page
 * before it and opens a new drawing context on the one surface; the drawing calls need that
 * context, and finish() ends the last page and hands out the bytes. Fonts become cairo faces on
 * first use and are reused for the rest of the document.
 */
#include "print/pdf_output/cairo_pdf_writer.h"

#include "core/errors.h"
#include "print/freetype/freetype_library.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <memory>

namespace qv {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
  return CAIRO_STATUS_SUCCESS;
}

// Only the address of this key matters to cairo, not its content.
const cairo_user_data_key_t kFaceKey{};

// A face and the bytes it reads, released together when cairo lets go of the
// face, which its caches may do after the writer is gone.
struct HeldFace {
  FT_Face face;
  QByteArray bytes;
};

void releaseHeldFace(void* data) {
  auto* held = static_cast<HeldFace*>(data);
  // The face goes first, as FreeType reads the bytes in place.
  closeFace(held->face);
  delete held;
}

void setColor(cairo_t* cr, const PrintColor& color) { cairo_set_source_rgb(cr, color.red, color.green, color.blue); }

void roundedPath(cairo_t* cr, const QRectF& rect, double radius) {
  // Keeps the corners from overlapping: a 20 by 10 rectangle with radius 8 gets 5.
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  const double left = rect.left();
  const double top = rect.top();
  const double right = rect.right();
  const double bottom = rect.bottom();
  cairo_new_sub_path(cr);
  // With y pointing down, growing angles run clockwise; cairo joins each arc to the one before
  // with a straight side.
  cairo_arc(cr, right - r, top + r, r, -M_PI / 2, 0);
  cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
  cairo_arc(cr, left + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, left + r, top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The UTF-8 of one code point.
void appendUtf8(QByteArray& out, char32_t value) {
  if (value < 0x80) {
    out += char(value);
  } else if (value < 0x800) {
    out += char(0xC0 | (value >> 6));
    out += char(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    // U+266D, for one, becomes E2 99 AD.
    out += char(0xE0 | (value >> 12));
    out += char(0x80 | ((value >> 6) & 0x3F));
    out += char(0x80 | (value & 0x3F));
  } else {
    out += char(0xF0 | (value >> 18));
    out += char(0x80 | ((value >> 12) & 0x3F));
    out += char(0x80 | ((value >> 6) & 0x3F));
    out += char(0x80 | (value & 0x3F));
  }
}

}  // namespace

// The surface keeps the address of bytes_, so the writer must stay where it was made.
CairoPdfWriter::CairoPdfWriter(const QString& title) {
  // The first page's size is set by beginPage().
  surface_ = cairo_pdf_surface_create_for_stream(appendBytes, &bytes_, 1, 1);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.toUtf8().constData());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Quorvella");
}

CairoPdfWriter::~CairoPdfWriter() {
  if (cr_) cairo_destroy(cr_);
  // Finishing lets cairo write its last output while bytes_ still exists, also when a document is
  // given up halfway.
  if (!finished_) cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  // This drops only the writer's reference; the FreeType face is closed when cairo drops the last
  // one.
  for (auto* face : std::as_const(faces_)) cairo_font_face_destroy(face);
}

void CairoPdfWriter::beginPage(double width, double height) {
  if (finished_) throw StateError(QStringLiteral("The PDF document is already finished"));
  if (cr_) {
    cairo_show_page(cr_);
    cairo_destroy(cr_);
  }
  // The size has to change between pages, before anything is drawn on the new one.
  cairo_pdf_surface_set_size(surface_, width, height);
  // A new context starts without the clips of the previous page, so pushClip() and popClip() must
  // be paired within a page.
  cr_ = cairo_create(surface_);
  ++pageCount_;
}

QByteArray CairoPdfWriter::finish() {
  if (finished_) throw StateError(QStringLiteral("The PDF document is already finished"));
  if (cr_) {
    cairo_show_page(cr_);
    cairo_destroy(cr_);
    // Keeps the destructor from destroying the context twice and makes later drawing calls fail in
    // requirePage().
    cr_ = nullptr;
  }
  // Cairo writes the end of the file here, so bytes_ is complete only afterwards.
  cairo_surface_finish(surface_);
  // Set before the status check, so a failed finish cannot be tried again.
  finished_ = true;
  const cairo_status_t status = cairo_surface_status(surface_);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw StateError(
        QStringLiteral("The PDF could not be written: %1").arg(QString::fromUtf8(cairo_status_to_string(status))));
  }
  return bytes_;
}

void CairoPdfWriter::requirePage() const {
  if (!cr_) throw StateError(QStringLiteral("Nothing can be drawn before a page is begun"));
}

void CairoPdfWriter::fillRect(const QRectF& rect, const PrintColor& color) {
  requirePage();
  setColor(cr_, color);
  cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_fill(cr_);
}

void CairoPdfWriter::strokeRect(const QRectF& rect, const PrintColor& color, double lineWidth) {
  requirePage();
  setColor(cr_, color);
  cairo_set_line_width(cr_, lineWidth);
  cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_stroke(cr_);
}

void CairoPdfWriter::fillRoundedRect(const QRectF& rect, double radius, const PrintColor& color) {
  requirePage();
  setColor(cr_, color);
  roundedPath(cr_, rect, radius);
  cairo_fill(cr_);
}

void CairoPdfWriter::strokeRoundedRect(const QRectF& rect, double radius, const PrintColor& color, double lineWidth) {
  requirePage();
  setColor(cr_, color);
  cairo_set_line_width(cr_, lineWidth);
  roundedPath(cr_, rect, radius);
  cairo_stroke(cr_);
}

void CairoPdfWriter::fillCircle(const QPointF& centre, double radius, const PrintColor& color) {
  requirePage();
  setColor(cr_, color);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, centre.x(), centre.y(), radius, 0, 2 * M_PI);
  cairo_fill(cr_);
}

void CairoPdfWriter::drawLine(const QPointF& from, const QPointF& to, const PrintColor& color, double lineWidth) {
  requirePage();
  setColor(cr_, color);
  cairo_set_line_width(cr_, lineWidth);
  cairo_move_to(cr_, from.x(), from.y());
  cairo_line_to(cr_, to.x(), to.y());
  cairo_stroke(cr_);
}

void CairoPdfWriter::pushClip(const QRectF& rect) {
  requirePage();
  // Saves the whole drawing state, not just the clip; popClip() therefore also brings back colour
  // and line width, which the drawing calls set anew anyway.
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_clip(cr_);
}

void CairoPdfWriter::popClip() {
  requirePage();
  cairo_restore(cr_);
}

cairo_font_face_t* CairoPdfWriter::faceFor(const PrintFontPtr& font) {
  if (auto* face = faces_.value(font.get())) return face;
  // The copy shares the font's buffer and keeps it alive for as long as the face.
  auto held = std::make_unique<HeldFace>(HeldFace{nullptr, font->bytes});
  held->face = openFace(held->bytes);
  if (!held->face) throw FormatError(QStringLiteral("The asset assets/fonts/%1 is not a font").arg(font->file));
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(held->face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_set_user_data(face, &kFaceKey, held.get(), releaseHeldFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    // Cairo has not taken the data, so the FreeType face is closed here; held frees the bytes on
    // the way out.
    closeFace(held->face);
    throw StateError(QStringLiteral("The font %1 could not be prepared for printing").arg(font->file));
  }
  // From here releaseHeldFace() frees it; keeping it in held would free it twice.
  held.release();
  faces_.insert(font.get(), face);
  usedFonts_.push_back(font);
  return face;
}

void CairoPdfWriter::drawText(const PrintedLine& line, const QRectF& box) {
  requirePage();
  const double baseline = printedBaseline(line, box);
  setColor(cr_, line.color);
  for (const auto& run : line.runs) {
    cairo_set_font_face(cr_, faceFor(run.font));
    cairo_set_font_size(cr_, line.size);
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    QByteArray utf8;
    glyphs.reserve(run.glyphs.size());
    clusters.reserve(run.glyphs.size());
    for (const auto& glyph : run.glyphs) {
      glyphs.push_back({glyph.id, box.left() + glyph.x, baseline});
      // The growth in bytes is the cluster's length: 1 for an ASCII letter, 3 for U+266D.
      const qsizetype before = utf8.size();
      appendUtf8(utf8, glyph.codePoint);
      // One cluster per code point keeps the text map exact.
      clusters.push_back({int(utf8.size() - before), 1});
    }
    // Cairo requires the clusters to cover exactly the bytes and glyphs given.
    cairo_show_text_glyphs(cr_, utf8.constData(), int(utf8.size()), glyphs.data(), int(glyphs.size()), clusters.data(),
                           int(clusters.size()), cairo_text_cluster_flags_t(0));
  }
}

}  // namespace qv
