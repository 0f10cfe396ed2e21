/*
 * Turns a copied lyrics page into ChordPro text in two passes. The first cleans each line with
 * cleanLine, which unwraps links through findAnnotationLink, and notes which cleaned lines are
 * section labels. The second walks the two parallel vectors by index and writes the result,
 * tracking the open section and the blank lines held back. The passes are separate because text
 * above the first label is dropped only when the page has a label at all.
 */
#include "import/genius.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "core/text.h"
#include "import/import_hosts.h"
#include "import/import_text.h"
#include "import/section_label.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace qv {
namespace {

// Whether "(http(s)://<host>/" + one or more of [^\s)] + ")" starts at
// `at`; its end when it does. The link target has one shape, so a failed
// target fails for every "[" that shares its "]".
qsizetype targetEnd(QStringView text, qsizetype at) {
  QStringView rest = text.mid(at);
  qsizetype i = 0;
  for (const QStringView scheme : {QStringView(u"(https://"), QStringView(u"(http://")}) {
    if (rest.startsWith(scheme)) {
      i = scheme.size();
      break;
    }
  }
  // A zero `i` means that neither scheme matched. Taking left(1) instead of indexing lets a text
  // that stops right after the host fail without reading past its end.
  if (i == 0 || !rest.mid(i).startsWith(kGeniusHost) || rest.mid(i + kGeniusHost.size()).left(1) != u"/") return -1;
  i += kGeniusHost.size() + 1;
  const qsizetype pathStart = i;
  while (i < rest.size() && rest[i] != u')' && !isPatternSpace(rest[i])) ++i;
  if (i == pathStart || i == rest.size() || rest[i] != u')') return -1;
  return at + i + 1;
}

QString cleanLine(const QString& line) {
  AnnotationLink link = findAnnotationLink(line);
  QString cleaned = link.found() ? QString() : line;
  qsizetype copied = 0;
  for (; link.found(); link = findAnnotationLink(line, link.end)) {
    cleaned += QStringView(line).mid(copied, link.start - copied);
    cleaned += QStringView(line).mid(link.textStart, link.textEnd - link.textStart);
    copied = link.end;
  }
  // A found link ends past 0, so `copied` tells whether the tail after the last link is still
  // owed; without links `cleaned` is already the whole line.
  if (copied > 0) cleaned += QStringView(line).mid(copied);
  // This comes before the embed test, so that 'la12EmbedYou might also like' then ends with
  // "Embed" and gives 'la'.
  cleaned.remove(QStringLiteral("You might also like"));
  // The first match of "\d*Embed$" starts where the digits before a final
  // "Embed" start.
  if (cleaned.endsWith(u"Embed")) {
    qsizetype start = cleaned.size() - 5;
    while (start > 0 && cleaned[start - 1] >= u'0' && cleaned[start - 1] <= u'9') --start;
    cleaned.truncate(start);
  }
  return cleaned;
}

}  // namespace

AnnotationLink findAnnotationLink(QStringView text, qsizetype from) {
  qsizetype close = -1;  // the first "]" after the "[" being tried
  qsizetype triedClose = -1;
  for (qsizetype i = text.indexOf(u'[', from); i >= 0; i = text.indexOf(u'[', i + 1)) {
    // Neighbouring "[" can share a "]", so it is looked up again only once passed. In '[[a]' both
    // share the one at 3, and a target that failed there is not tried twice.
    if (close <= i) close = text.indexOf(u']', i + 1);
    if (close < 0) break;
    if (close == i + 1 || close == triedClose) continue;
    const qsizetype end = targetEnd(text, close + 1);
    if (end >= 0) return {i, end, i + 1, close};
    triedClose = close;
  }
  return {};
}

QString convertGeniusToChordPro(const QString& text) {
  static thread_local const EcmaRegex ticketPromo(QStringLiteral("get tickets as low as"), {.caseInsensitive = true});
  const QStringList raw = importLines(text);
  std::vector<QString> lines;
  std::vector<std::optional<QString>> labels;
  lines.reserve(raw.size());
  labels.reserve(raw.size());
  bool hasLabels = false;
  for (const QString& line : raw) {
    lines.push_back(cleanLine(line));
    labels.push_back(standaloneNonChordBracketLabel(trimShared(lines.back())));
    hasLabels = hasLabels || labels.back().has_value();
  }

  QString out;
  out.reserve(text.size() + static_cast<qsizetype>(lines.size()) + 64);
  const auto write = [&out](QStringView line) {
    out += line;
    out += u'\n';
  };
  QString openEnv;
  // Blank lines wait here until a text line follows, so those right before a label or at the end
  // of the page vanish.
  int pendingBlanks = 0;
  bool preamble = hasLabels;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const auto& label = labels[i]) {
      if (!openEnv.isEmpty()) write(QString(QStringLiteral("{end_of_") + openEnv + u'}'));
      openEnv = envNameForLabel(*label);
      write(QString(QStringLiteral("{start_of_") + openEnv + QStringLiteral(": ") + *label + u'}'));
      pendingBlanks = 0;
      preamble = false;
      continue;
    }
    // A skipped ticket line leaves pendingBlanks alone, so the blanks on both sides of it add up.
    if (preamble || ticketPromo.hasMatch(lines[i])) continue;
    if (trimShared(lines[i]).isEmpty()) {
      ++pendingBlanks;
      continue;
    }
    for (; pendingBlanks > 0; --pendingBlanks) write(u"");
    write(lines[i]);
  }
  if (!openEnv.isEmpty()) write(QString(QStringLiteral("{end_of_") + openEnv + u'}'));
  return out;
}

}  // namespace qv
