/*
 * Cuts a keys text into parts from the outside in, with regexes that are compiled once per thread.
 * splitKeyCaps takes the note off the end, splitAt cuts the rest into alternatives, and keysOf
 * uses splitAt again to cut each alternative into tokens.
 */
#include "keyboard/key_caps_text.h"

#include "core/ecma_regex.h"
#include "core/text.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const EcmaRegex& trailingParen() {
  static thread_local const EcmaRegex regex(u"\\s*\\((.+)\\)$"_s);
  return regex;
}

const EcmaRegex& alternativeSeparator() {
  // A comma separates with or without blanks, while "or" and "/" need blanks on both sides, so the
  // slash in "Ctrl+/" stays a key.
  static thread_local const EcmaRegex regex(u"\\s+or\\s+|\\s*,\\s*|\\s+/\\s+"_s);
  return regex;
}

const EcmaRegex& blanks() {
  static thread_local const EcmaRegex regex(u"\\s+"_s);
  return regex;
}

struct Piece {
  QString text;
  QString separatorBefore;  // null for the first piece
};

// The pieces between the matches of `separator`, each with the match that
// came before it (String.split with the separators kept).
std::vector<Piece> splitAt(const EcmaRegex& separator, const QString& text) {
  std::vector<Piece> pieces;
  qsizetype start = 0;
  QString before;
  auto it = separator.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    pieces.push_back({text.mid(start, m.capturedStart() - start), before});
    before = m.captured(0);
    start = m.capturedEnd();
  }
  // The text after the last match still has to go out; without a match this is the whole text with
  // a null separator.
  pieces.push_back({text.mid(start), before});
  return pieces;
}

QStringList keysOf(const QString& alternative) {
  QStringList keys;
  for (const Piece& token : splitAt(blanks(), trimUnicode(alternative))) {
    // A lone "+" is a key, and the size test keeps it from being split into nothing.
    if (token.text.size() > 1 && token.text.contains(u'+')) {
      keys.append(token.text.split(u'+', Qt::SkipEmptyParts));
    } else if (!token.text.isEmpty()) {
      keys.append(token.text);
    }
  }
  return keys;
}

}  // namespace

std::vector<KeyCapsPart> splitKeyCaps(const QString& keys) {
  QString rest = keys;
  QString note;
  if (const auto m = trailingParen().match(rest); m.hasMatch()) {
    note = m.captured(1);
    rest = rest.left(m.capturedStart());
  }

  std::vector<KeyCapsPart> parts;
  for (const Piece& piece : splitAt(alternativeSeparator(), rest)) {
    if (trimUnicode(piece.text).isEmpty()) continue;
    // In ", A" the blank piece before the comma was skipped, so parts is still empty here and the
    // comma is not drawn.
    if (!parts.empty() && !piece.separatorBefore.isNull()) {
      parts.push_back({KeyCapsPart::Kind::separator, {}, trimUnicode(piece.separatorBefore)});
    }
    QStringList caps = keysOf(piece.text);
    if (!caps.isEmpty()) parts.push_back({KeyCapsPart::Kind::caps, std::move(caps), {}});
  }
  if (!note.isEmpty()) parts.push_back({KeyCapsPart::Kind::note, {}, note});
  return parts;
}

}  // namespace qv
