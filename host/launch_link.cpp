/*
 * Sorts a start's arguments into a link or files, and checks the same kinds of data when they
 * arrive over the socket. The sending side treats a single argument with a scheme shape as a link
 * and turns other non-empty arguments into file URIs. The accepting functions test size, strict
 * UTF-8 and form, and return none when a test fails. Both sides share hasSchemeShape and the token
 * check, so a change there affects what is sent and what is accepted.
 */
#include "launch_link.h"

#include <QDir>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

namespace qv::host {
namespace {
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'; }

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}
}  // namespace

bool hasSchemeShape(const QByteArray& text) {
  if (text.isEmpty() || !isLetter(text.front())) return false;
  qsizetype i = 1;
  while (i < text.size() && isSchemeChar(text.at(i))) ++i;
  // "ab:x" stops at 2, on the colon, and passes; "C:\x" stops at 1 and fails; "abc" runs to the
  // end without a colon.
  return i >= 2 && i < text.size() && text.at(i) == ':';
}

std::optional<QByteArray> launchLinkOf(const QList<QByteArray>& arguments) {
  if (arguments.size() != 1 || !hasSchemeShape(arguments.front())) return std::nullopt;
  return arguments.front();
}

std::optional<QList<QByteArray>> openedFilesOf(const QList<QByteArray>& arguments, const QString& folder) {
  // A lone "ab:notes.txt" counts as a link even if such a file exists; "./ab:notes.txt" starts
  // with no letter and counts as a file.
  if (launchLinkOf(arguments)) return std::nullopt;
  QList<QByteArray> uris;
  const QDir base(folder);
  for (const QByteArray& argument : arguments) {
    // Arguments that were not valid UTF-8 arrive here empty; without the skip they would name the
    // folder itself.
    if (argument.isEmpty()) continue;
    const QString path = QDir::cleanPath(base.absoluteFilePath(QString::fromUtf8(argument)));
    uris << QUrl::fromLocalFile(path).toEncoded();
  }
  if (uris.isEmpty()) return std::nullopt;
  return uris;
}

std::optional<QStringList> acceptedFiles(const QByteArray& part) {
  // The 2 stands for the kind byte and the NUL, which the cap includes but `part` lacks.
  if (part.isEmpty() || part.size() + 2 > kMaxFilesFrameBytes) return std::nullopt;
  QStringList uris;
  for (const QByteArray& line : part.split('\n')) {
    const std::optional<QString> text = strictUtf8(line);
    if (!text) return std::nullopt;
    const QUrl uri(*text, QUrl::StrictMode);
    // An empty line is not a valid URL, so a stray line feed refuses the whole part.
    if (!uri.isValid() || !uri.isLocalFile()) return std::nullopt;
    uris << *text;
  }
  return uris;
}

std::optional<QString> acceptedLink(const QByteArray& link) {
  if (link.size() + 1 > kMaxLinkFrameBytes || !hasSchemeShape(link)) return std::nullopt;
  return strictUtf8(link);
}

std::optional<QByteArray> activationTokenOf(const QByteArray& xdgActivationToken, const QByteArray& desktopStartupId) {
  // The second variable is used only when the first is empty, not when the first holds an unusable
  // token.
  const QByteArray& token = xdgActivationToken.isEmpty() ? desktopStartupId : xdgActivationToken;
  if (!acceptedActivationToken(token)) return std::nullopt;
  return token;
}

std::optional<QString> acceptedActivationToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > kMaxActivationTokenBytes) return std::nullopt;
  return strictUtf8(token);
}

}  // namespace qv::host
