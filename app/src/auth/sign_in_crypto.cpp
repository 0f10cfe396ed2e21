/*
 * Makes random texts from the system's secure generator and SHA-256 digests as hex; the nonce is a
 * random text over a fixed alphabet.
 */
#include "auth/sign_in_crypto.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace qv {

QString secureRandomText(QLatin1StringView alphabet, int length) {
  QString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i) {
    text.append(alphabet.at(QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size()))));
  }
  return text;
}

QString generateNonce() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
  // sizeof counts the closing zero byte, so 65 - 1 gives the 64 characters to draw from.
  static_assert(sizeof kAlphabet - 1 == 64);
  return secureRandomText(QLatin1StringView(kAlphabet), 32);
}

QString sha256OfString(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace qv
