#pragma once

// The protocol-buffer wire format, as far as the Firestore messages use it:
// tags, base-128 varints, length-delimited fields and little-endian fixed
// 64-bit fields. No zigzag, no packed writing, no groups.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv {

// Appends tagged fields to a growing buffer; one writer per message. Default
// values are written like any other: leaving a field out is the caller's
// decision.
class ProtoWriter {
 public:
  // Tag with wire type 0, then the value as a varint (negatives take ten
  // bytes). For every integer and enum field, int32 ones included.
  void writeInt64(int field, qint64 value);
  void writeBool(int field, bool value);
  // Tag with wire type 1, then the eight little-endian bytes of the double.
  void writeDouble(int field, double value);
  // Tag with wire type 2, the byte count, then the bytes.
  void writeBytes(int field, QByteArrayView bytes);
  // The text as UTF-8, written as bytes.
  void writeString(int field, const QString& text);
  // Builds the nested message in its own writer, then writes it as bytes.
  template <class Build>
  void writeMessage(int field, Build&& build) {
    ProtoWriter inner;
    std::forward<Build>(build)(inner);
    writeBytes(field, inner.bytes_);
  }

  const QByteArray& toBytes() const { return bytes_; }

 private:
  void tag(int field, int wireType);
  void varint(quint64 value);

  QByteArray bytes_;
};

// A cursor over one message inside one contiguous received buffer. Nested
// readers share the buffer (nothing is copied), so the buffer must outlive
// every reader and every view they return.
//
// Every read, length and skip stays inside the reader's own limit: damaged
// or hostile input fails with RangeError and is never read past its end.
class ProtoReader {
 public:
  // A reader over the whole of `bytes`.
  explicit ProtoReader(QByteArrayView bytes);

  // Reads the next tag into fieldNumber() and wireType(); false at the end
  // of the message.
  bool nextField();
  int fieldNumber() const { return fieldNumber_; }
  int wireType() const { return wireType_; }

  // One varint as a signed 64-bit value. RangeError when the limit cuts it
  // off or it runs past ten bytes.
  qint64 readVarint();
  // Eight little-endian bytes as a double.
  double readDouble();
  // A length and a view of that many bytes, valid while the buffer lives.
  // RangeError when the length runs past this reader's limit.
  QByteArrayView readBytes();
  // A nested message: `parse` gets a reader over exactly its bytes, and this
  // reader moves behind it whatever `parse` reads.
  template <class Parse>
  auto readMessage(Parse&& parse) -> std::invoke_result_t<Parse, ProtoReader&> {
    ProtoReader nested = nestedReader();
    return std::forward<Parse>(parse)(nested);
  }
  // Skips the value of the last tag. Wire types 3, 4, 6 and 7 abandon the
  // rest of the message without an error.
  void skip();

  qsizetype position() const { return position_; }
  qsizetype limit() const { return limit_; }

 private:
  ProtoReader(const char* data, qsizetype position, qsizetype limit)
      : data_(data), position_(position), limit_(limit) {}
  ProtoReader nestedReader();
  qsizetype readLength();
  void advance(qsizetype count);

  const char* data_;
  qsizetype position_ = 0;
  qsizetype limit_ = 0;
  int fieldNumber_ = 0;
  int wireType_ = 0;
};

}  // namespace qv
