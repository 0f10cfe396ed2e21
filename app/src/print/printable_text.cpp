/*
 * Replaces typographic characters by plain ones in a single pass over the UTF-16 units.
 * fitPrintedText calls it before measuring, since a replacement can change both widths and length.
 */
#include "print/printable_text.h"

namespace qv {

QString printableLatin1(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    switch (unit) {
      case 0x2018:
      case 0x2019:
      case 0x201A:
      case 0x201B:
      case 0x2032: out += u'\''; continue;
      case 0x201C:
      case 0x201D:
      case 0x201E:
      case 0x2033: out += u'"'; continue;
      case 0x2010:
      case 0x2011:
      case 0x2012:
      case 0x2013:
      case 0x2014:
      case 0x2212: out += u'-'; continue;
      // The one replacement that lengthens the text: an "a" and an ellipsis in curly quotes grow
      // from four units to six.
      case 0x2026: out += QLatin1String("..."); continue;
      case 0x00A0:
      case 0x2007:
      case 0x2009:
      case 0x202F: out += u' '; continue;
      default:
        // Surrogates (paired or lone) are copied unit by unit: none of them
        // has a replacement.
        out += unit < 0x20 ? QChar(u' ') : QChar(unit);
    }
  }
  return out;
}

}  // namespace qv
