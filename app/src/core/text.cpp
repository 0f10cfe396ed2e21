/*
 * Trims, parses, cuts and groups text by UTF-16 code unit. The trims and the integer parser share
 * one blank test, applied by a scan from each end. No state is kept between calls.
 */
#include "core/text.h"

#include <limits>

namespace qv {

bool isTrimmableSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 0x20) return u == 0x20 || (u >= 0x09 && u <= 0x0D);
  switch (u) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return u >= 0x2000 && u <= 0x200A;
  }
}

namespace {
qsizetype firstKept(QStringView t) {
  qsizetype i = 0;
  while (i < t.size() && isTrimmableSpace(t[i])) ++i;
  return i;
}
// Stopping at `from` makes both ends meet on an all-blank text, so the kept length is 0, not
// negative.
qsizetype endKept(QStringView t, qsizetype from) {
  qsizetype e = t.size();
  while (e > from && isTrimmableSpace(t[e - 1])) --e;
  return e;
}
}  // namespace

QString trimUnicode(QStringView text) {
  const qsizetype b = firstKept(text);
  return text.mid(b, endKept(text, b) - b).toString();
}

QString trimUnicodeLeft(QStringView text) { return text.mid(firstKept(text)).toString(); }

QString trimUnicodeRight(QStringView text) { return text.left(endKept(text, 0)).toString(); }

std::optional<qint64> parseStrictInt(QStringView text) {
  const qsizetype b = firstKept(text);
  QStringView t = text.mid(b, endKept(text, b) - b);
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  if (t[0] == u'+' || t[0] == u'-') {
    negative = t[0] == u'-';
    t = t.mid(1);
  }
  if (t.isEmpty()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  qint64 value = 0;
  constexpr qint64 min = std::numeric_limits<qint64>::min();
  for (QChar c : t) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c.unicode() - u'0';
    // Division truncates toward zero, so the step below cannot pass min. At value
    // -922337203685477580, digit 8 lands exactly on min, while digit 9 raises the bound to
    // -922337203685477579 and is refused.
    if (value < (min + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // min has no positive counterpart in 64 bits.
    if (value == min) return std::nullopt;
    return -value;
  }
  return value;
}

QString cutToCodeUnits(const QString& text, qsizetype maxUnits) {
  if (maxUnits <= 0) return {};
  if (text.size() <= maxUnits) return text;
  qsizetype n = maxUnits;
  // text[n] exists here because the text is longer than the limit.
  if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate()) --n;
  return text.left(n);
}

QString formatThousands(qint64 count) {
  const bool negative = count < 0;
  // Work on the digits as text so that INT64_MIN needs no negation.
  QString digits = QString::number(count);
  if (negative) digits.remove(0, 1);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  // For 1234567 lead is 1, so commas go before indexes 1 and 4; with lead 0, `i > 0` prevents a
  // leading comma.
  const qsizetype lead = digits.size() % 3;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (i - lead) % 3 == 0) out += u',';
    out += digits[i];
  }
  return negative ? QStringLiteral("-") + out : out;
}

}  // namespace qv
