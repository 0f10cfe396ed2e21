/*
 * Reads a font's metrics through FreeType into plain tables, so measuring needs no open face
 * afterwards.
 */
#include "print/print_font.h"

#include "core/errors.h"
#include "print/freetype/freetype_library.h"

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <memory>

namespace qv {

PrintFontMetrics PrintFontMetrics::read(const QByteArray& bytes, const QString& file) {
  const auto notAFont = [&file] {
    return FormatError(QStringLiteral("The asset assets/fonts/%1 is not a font").arg(file));
  };
  // Closes the face on return and on a throw; a null face is not passed to closeFace().
  const std::unique_ptr<FT_FaceRec_, void (*)(FT_Face)> face(openFace(bytes), closeFace);
  const auto* hhea = face ? static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA)) : nullptr;
  // A file that does not open and one without a horizontal header end in the same error; a zero em
  // would break the divisions below.
  if (!hhea || face->units_per_EM == 0) throw notAFont();
  const double em = face->units_per_EM;

  QHash<char32_t, unsigned> cmap;
  FT_UInt glyph = 0;
  // FreeType signals the end of the map with glyph 0.
  for (FT_ULong code = FT_Get_First_Char(face.get(), &glyph); glyph != 0;
       code = FT_Get_Next_Char(face.get(), code, &glyph)) {
    cmap.insert(char32_t(code), glyph);
  }
  std::vector<double> advances(size_t(face->num_glyphs));
  for (FT_UInt g = 0; g < advances.size(); ++g) {
    // Stays 0 if FreeType cannot give the advance.
    FT_Fixed advance = 0;
    FT_Get_Advance(face.get(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance);
    // Unscaled advances are in font units: 1024 on a grid of 2048 gives 0.5.
    advances[g] = double(advance) / em;
  }
  return PrintFontMetrics(QString::fromUtf8(face->family_name ? face->family_name : ""), std::move(cmap),
                          std::move(advances), hhea->Ascender / em, hhea->Descender / em, hhea->Line_Gap / em,
                          face->units_per_EM);
}

PrintFontMetrics::PrintFontMetrics(QString family, QHash<char32_t, unsigned> cmap, std::vector<double> advances,
                                   double ascender, double descender, double lineGap, int unitsPerEm)
    : family_(std::move(family)),
      cmap_(std::move(cmap)),
      advances_(std::move(advances)),
      ascender_(ascender),
      descender_(descender),
      lineGap_(lineGap),
      unitsPerEm_(unitsPerEm) {}

}  // namespace qv
