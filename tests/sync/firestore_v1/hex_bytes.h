#pragma once

#include <QByteArray>

namespace qv::test {

// The bytes written in hex digits; spaces between them are only for reading.
inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace qv::test
