#include "auth/sign_in_crypto.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace qv {

QString generateNonce() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
  static_assert(sizeof kAlphabet - 1 == 64);
  QString nonce;
  nonce.reserve(32);
  for (int i = 0; i < 32; ++i) nonce.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(64)]));
  return nonce;
}

QString sha256OfString(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace qv
