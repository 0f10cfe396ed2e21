/*
 * Compresses and inflates files through zlib in chunks of 256 KiB, so memory use does not grow
 * with the file. Both directions feed one input chunk at a time and drain the output buffer before
 * reading the next. Output goes to a QSaveFile, which replaces the target only on commit; a throw
 * before that leaves an existing target as it was.
 */
#include "backup/gzip_files.h"

#include "backup/snapshot_files.h"
#include "core/errors.h"
#include "core/file_system.h"

#include <zlib.h>
#include <QFile>
#include <QSaveFile>
#include <array>

namespace qv {

namespace {

constexpr qsizetype kChunk = 256 * 1024;

}  // namespace

void gzipFile(const QString& source, const QString& target, int level) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), source, in.errorString());
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) failFile(QStringLiteral("write"), target, out.errorString());
  z_stream stream{};
  // 15 window bits + 16: a gzip wrapper rather than zlib's.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw StateError(QStringLiteral("gzip could not start"));
  std::array<unsigned char, kChunk> output{};
  try {
    int flush = Z_NO_FLUSH;
    do {
      QByteArray input = in.read(kChunk);
      if (input.isEmpty() && in.error() != QFileDevice::NoError)
        failFile(QStringLiteral("read"), source, in.errorString());
      // The last chunk itself carries Z_FINISH: 600,000 bytes are read as 262,144, 262,144 and
      // 75,712, and the third finishes the stream. An empty source finishes at once and still
      // gives a valid, empty gzip file.
      flush = in.atEnd() ? Z_FINISH : Z_NO_FLUSH;
      stream.next_in = reinterpret_cast<Bytef*>(input.data());
      stream.avail_in = uInt(input.size());
      // A full output buffer may mean that more is pending, so the same input is drained until
      // deflate leaves room to spare.
      do {
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        deflate(&stream, flush);
        const qint64 produced = qint64(output.size()) - stream.avail_out;
        if (out.write(reinterpret_cast<const char*>(output.data()), produced) != produced)
          failFile(QStringLiteral("write"), target, out.errorString());
      } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
  } catch (...) {
    // zlib's state is plain C memory that no destructor frees, so the error path releases it too.
    deflateEnd(&stream);
    throw;
  }
  deflateEnd(&stream);
  if (!out.commit()) failFile(QStringLiteral("replace"), target, out.errorString());
}

void gunzipFile(const QString& source, const QString& target, qint64 limit) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), source, in.errorString());
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) failFile(QStringLiteral("write"), target, out.errorString());
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw StateError(QStringLiteral("gunzip could not start"));
  std::array<unsigned char, kChunk> output{};
  qint64 inflated = 0;
  int rc = Z_OK;
  try {
    // Only the gzip end mark ends the loop; running out of input first is an error, which catches
    // a truncated download.
    while (rc != Z_STREAM_END) {
      QByteArray input = in.read(kChunk);
      if (input.isEmpty()) {
        if (in.error() != QFileDevice::NoError) failFile(QStringLiteral("read"), source, in.errorString());
        throw FormatError(QStringLiteral("The gzip data ends before its end mark"));
      }
      stream.next_in = reinterpret_cast<Bytef*>(input.data());
      stream.avail_in = uInt(input.size());
      do {
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, as when the previous round filled
        // the buffer exactly and used up the input; the outer loop then reads on.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
          throw FormatError(QStringLiteral("The gzip data is damaged: ") +
                            QString::fromLatin1(stream.msg ? stream.msg : "inflate failed"));
        const qint64 produced = qint64(output.size()) - stream.avail_out;
        inflated += produced;
        // Checked before the write, so no byte beyond the limit reaches the disk; exactly `limit`
        // bytes still pass.
        if (inflated > limit) throw FormatError(QStringLiteral("The gzip data inflates beyond %1 bytes").arg(limit));
        if (out.write(reinterpret_cast<const char*>(output.data()), produced) != produced)
          failFile(QStringLiteral("write"), target, out.errorString());
      } while (stream.avail_out == 0 && rc != Z_STREAM_END);
    }
  } catch (...) {
    inflateEnd(&stream);
    throw;
  }
  inflateEnd(&stream);
  if (!out.commit()) failFile(QStringLiteral("replace"), target, out.errorString());
}

bool hasGzipMagic(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), path, in.errorString());
  const QByteArray head = in.read(2);
  // A file shorter than two bytes is simply not gzip. The casts matter where char is signed: 0x8B
  // would read as -117 and never match.
  return head.size() == 2 && quint8(head[0]) == 0x1F && quint8(head[1]) == 0x8B;
}

}  // namespace qv
