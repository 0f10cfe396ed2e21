#pragma once

#include <QString>

namespace qv {

// `length` characters, each drawn by the system's secure random generator
// uniformly from `alphabet` (ASCII). Any thread.
QString secureRandomText(QLatin1StringView alphabet, int length);

// A nonce for Sign in with Apple: 32 characters drawn by the system's secure
// random generator, uniformly from the 64 characters
// "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._" (no
// capital W). Any thread.
QString generateNonce();

// The SHA-256 of the text's UTF-8 bytes, in lower-case hexadecimal.
QString sha256OfString(const QString& text);

}  // namespace qv
