#include "launch_link.h"

#include <QString>
#include <QStringDecoder>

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
  return i >= 2 && i < text.size() && text.at(i) == ':';
}

std::optional<QByteArray> launchLinkOf(const QList<QByteArray>& arguments) {
  if (arguments.size() != 1 || !hasSchemeShape(arguments.front())) return std::nullopt;
  return arguments.front();
}

std::optional<QString> acceptedLink(const QByteArray& link) {
  if (link.size() + 1 > kMaxLinkFrameBytes || !hasSchemeShape(link)) return std::nullopt;
  return strictUtf8(link);
}

std::optional<QByteArray> activationTokenOf(const QByteArray& xdgActivationToken, const QByteArray& desktopStartupId) {
  const QByteArray& token = xdgActivationToken.isEmpty() ? desktopStartupId : xdgActivationToken;
  if (!acceptedActivationToken(token)) return std::nullopt;
  return token;
}

std::optional<QString> acceptedActivationToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > kMaxActivationTokenBytes) return std::nullopt;
  return strictUtf8(token);
}

}  // namespace qv::host
