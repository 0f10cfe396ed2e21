/*
 * Encodes and decodes protocol-buffer messages by hand. The typed writers append a tag and then a
 * value to one growing byte array, with tag() and varint() doing the work underneath. The reader
 * moves a position towards a fixed limit: nextField() loads a tag, and the caller must then
 * consume that field's value with the matching read or with skip() before calling nextField()
 * again, or value bytes would be taken for a tag.
 */
#include "sync/firestore_v1/proto_codec.h"

#include "core/errors.h"

#include <cstring>

namespace qv {

void ProtoWriter::writeInt64(int field, qint64 value) {
  tag(field, 0);
  varint(static_cast<quint64>(value));
}

void ProtoWriter::writeBool(int field, bool value) {
  tag(field, 0);
  varint(value ? 1 : 0);
}

void ProtoWriter::writeDouble(int field, double value) {
  tag(field, 1);
  quint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char out[8];
  // Shifting instead of copying memory gives little-endian output on any host: 1.0 has the bits
  // 0x3FF0000000000000 and goes out as six zero bytes, then F0 3F.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  bytes_.append(out, 8);
}

void ProtoWriter::writeBytes(int field, QByteArrayView bytes) {
  tag(field, 2);
  varint(static_cast<quint64>(bytes.size()));
  bytes_.append(bytes.data(), bytes.size());
}

void ProtoWriter::writeString(int field, const QString& text) { writeBytes(field, text.toUtf8()); }

void ProtoWriter::tag(int field, int wireType) {
  // The wire type takes the low three bits: field 2 with type 2 gives 2 * 8 + 2 = 18, the single
  // byte 0x12.
  varint((static_cast<quint64>(field) << 3) | static_cast<quint64>(wireType));
}

void ProtoWriter::varint(quint64 value) {
  char out[10];
  int n = 0;
  // Seven bits a byte, lowest group first, the high bit meaning that more follows: 300 becomes AC
  // 02. A 64-bit value needs at most ten groups, the size of the buffer.
  while (value > 0x7F) {
    out[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out[n++] = static_cast<char>(value);
  bytes_.append(out, n);
}

ProtoReader::ProtoReader(QByteArrayView bytes) : data_(bytes.data()), position_(0), limit_(bytes.size()) {}

bool ProtoReader::nextField() {
  if (position_ >= limit_) return false;
  const auto tag = static_cast<quint64>(readVarint());
  // The mask keeps 29 bits, so the number fits an int whatever the varint held.
  fieldNumber_ = static_cast<int>(tag >> 3 & 0x1FFFFFFF);
  wireType_ = static_cast<int>(tag & 7);
  return true;
}

qint64 ProtoReader::readVarint() {
  quint64 result = 0;
  // The tenth byte is shifted by 63, so just its lowest bit lands in the result.
  for (int shift = 0; shift < 70; shift += 7) {
    if (position_ >= limit_) throw RangeError(QStringLiteral("varint cut off by the end of the message"));
    const auto byte = static_cast<quint8>(data_[position_++]);
    result |= static_cast<quint64>(byte & 0x7F) << shift;
    if (byte < 0x80) return static_cast<qint64>(result);
  }
  throw RangeError(QStringLiteral("varint longer than ten bytes"));
}

double ProtoReader::readDouble() {
  if (limit_ - position_ < 8) throw RangeError(QStringLiteral("fixed 64-bit value cut off by the end of the message"));
  quint64 bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<quint64>(static_cast<quint8>(data_[position_ + i])) << (8 * i);
  position_ += 8;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

qsizetype ProtoReader::readLength() {
  // Compared as an unsigned count with what is left, never added first: a
  // huge length cannot wrap the position around.
  const auto length = static_cast<quint64>(readVarint());
  if (length > static_cast<quint64>(limit_ - position_)) {
    throw RangeError(QStringLiteral("length %1 runs past the end of the message").arg(length));
  }
  return static_cast<qsizetype>(length);
}

QByteArrayView ProtoReader::readBytes() {
  const qsizetype length = readLength();
  QByteArrayView view(data_ + position_, length);
  position_ += length;
  return view;
}

ProtoReader ProtoReader::nestedReader() {
  const qsizetype length = readLength();
  ProtoReader nested(data_, position_, position_ + length);
  position_ += length;
  return nested;
}

void ProtoReader::advance(qsizetype count) {
  if (limit_ - position_ < count)
    throw RangeError(QStringLiteral("fixed-width value cut off by the end of the message"));
  position_ += count;
}

void ProtoReader::skip() {
  switch (wireType_) {
    case 0: readVarint(); return;
    case 1: advance(8); return;
    // readLength() has already moved past the length prefix, so advance() covers the payload
    // alone.
    case 2: advance(readLength()); return;
    case 5: advance(4); return;
    default: position_ = limit_; return;  // groups and undefined types end the message
  }
}

}  // namespace qv
