#include "export/filename.h"

#include "core/text.h"

namespace qv {
namespace {

// Linux names hold 255 bytes; this leaves room for " (999999)" and an
// extension of up to five characters with its full stop.
constexpr qsizetype kMaxStemUtf8Bytes = 240;

bool isForbidden(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'/' || u == u'\\' || u == u'|' ||
         u == u'?' || u == u'*';
}

void dropTrailingDotsAndBlanks(QString& name) {
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
}

// The longest prefix of `name` of at most `limit` UTF-8 bytes that ends at a
// code-point boundary.
void cutToUtf8Bytes(QString& name, qsizetype limit) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t u = name[i].unicode();
    qsizetype width = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    qsizetype units = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      width = 4;
      units = 2;
    }
    if (bytes + width > limit) {
      name.truncate(i);
      return;
    }
    bytes += width;
    i += units - 1;
  }
}

// Compared in place: copying the whole set in lower case for every name made
// a large export quadratic in allocations. Case folding maps one code point
// to one of the same plane, so only names of the candidate's length can match.
bool isTakenIgnoringCase(const QSet<QString>& used, const QString& candidate) {
  if (used.contains(candidate)) return true;
  for (const QString& name : used) {
    if (name.size() == candidate.size() && name.compare(candidate, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QString sanitizeFilename(const QString& name) {
  QString safe = name;
  for (QChar& c : safe) {
    if (isForbidden(c)) c = u'_';
  }
  safe = trimUnicode(safe);
  dropTrailingDotsAndBlanks(safe);
  cutToUtf8Bytes(safe, kMaxStemUtf8Bytes);
  dropTrailingDotsAndBlanks(safe);
  return safe.isEmpty() ? QStringLiteral("Untitled") : safe;
}

QString uniqueFilename(const QString& base, const QSet<QString>& used, const QString& extension) {
  const QString stem = sanitizeFilename(base);
  QString candidate = stem + extension;
  for (int counter = 2; isTakenIgnoringCase(used, candidate); ++counter)
    candidate = stem + QStringLiteral(" (%1)").arg(counter) + extension;
  return candidate;
}

QString uniqueSetlistFolderName(const QString& setlistName, const QSet<QString>& used) {
  return uniqueFilename(setlistName, used, QString());
}

}  // namespace qv
