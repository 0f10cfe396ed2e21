// The own Firestore client's wire work:
//   decoding one listen batch of 4,000 DocumentChange responses and its
//   current, for song documents with the 24 song fields and 3,000-character
//   charts, about 14 MB (aim: 20 ms), and the same plus aggregation into the
//   one full-set WatchBatch;
//   encoding a 313-write merge batch of the same documents (aim: 3 ms);
//   decoding one listen response holding a 4 MiB bytes value (aim: 50 ms and
//   10 MB more memory, counted as "MB_more": the heap the decoded response
//   holds).
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/watch_aggregator.h"
#include "sync/merge.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vector>

namespace {

using qv::Value;
using qv::ValueMap;

const QString kDatabase = QStringLiteral("projects/demo-bench/databases/(default)");

QString chart(int n) {
  QString body = QStringLiteral("{title: Song %1}\n{key: G}\n").arg(n);
  while (body.size() < 3000) body += QStringLiteral("[G]Some words to [C]sing along [D]with the band\n");
  body.truncate(3000);
  return body;
}

ValueMap songFields(int n) {
  ValueMap fields;
  int i = 0;
  for (const QString& name : qv::songFieldList()) {
    if (name == u"chordproBody") {
      fields.set(name, Value(chart(n)));
    } else if (i % 3 == 0) {
      fields.set(name, Value(static_cast<qint64>(n * 31 + i)));
    } else {
      fields.set(name, Value(QStringLiteral("%1 value %2").arg(name).arg(n)));
    }
    ++i;
  }
  return fields;
}

QString songName(int n) { return kDatabase + QStringLiteral("/documents/bands/b/songs/song-%1").arg(n); }

// The responses of one first snapshot, as the server sends them.
const std::vector<QByteArray>& batchResponses() {
  static const std::vector<QByteArray> responses = [] {
    std::vector<QByteArray> out;
    for (int n = 0; n < 4000; ++n) {
      qv::FirestoreDocument doc{songName(n), songFields(n), 1'767'225'600'000'000 + n};
      qv::ProtoWriter response;
      response.writeMessage(3, [&](qv::ProtoWriter& change) {
        change.writeMessage(1, [&](qv::ProtoWriter& d) { qv::writeDocument(d, doc); });
        change.writeInt64(5, 1);
      });
      out.push_back(response.toBytes());
    }
    qv::ProtoWriter current;
    current.writeMessage(2, [](qv::ProtoWriter& change) {
      change.writeInt64(1, 3);
      change.writeBytes(4, QByteArray("resume"));
    });
    out.push_back(current.toBytes());
    return out;
  }();
  return responses;
}

void BM_DecodeAListenBatchOf4000Songs(benchmark::State& state) {
  const auto& responses = batchResponses();
  qint64 bytes = 0;
  for (const auto& r : responses) bytes += r.size();
  for (auto _ : state) {
    for (const QByteArray& response : responses) {
      auto decoded = qv::decodeListenResponse(response);
      benchmark::DoNotOptimize(decoded);
    }
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_DecodeAListenBatchOf4000Songs)->Unit(benchmark::kMillisecond);

void BM_DecodeAndAggregateIntoOneFullSet(benchmark::State& state) {
  const auto& responses = batchResponses();
  for (auto _ : state) {
    qv::WatchAggregator aggregator;
    aggregator.beginConnection(false);
    std::optional<qv::WatchBatch> batch;
    for (const QByteArray& response : responses) batch = aggregator.onResponse(qv::decodeListenResponse(response));
    if (!batch || batch->docs.size() != 4000) state.SkipWithError("no full set of 4,000 documents");
    benchmark::DoNotOptimize(batch);
  }
}
BENCHMARK(BM_DecodeAndAggregateIntoOneFullSet)->Unit(benchmark::kMillisecond);

void BM_EncodeA313WriteMergeBatch(benchmark::State& state) {
  qv::OrderedMap<QString, qv::RemoteFieldMap> documents;
  for (int n = 0; n < 313; ++n) documents.set(songName(n), qv::remoteFieldsOf(songFields(n)));
  for (auto _ : state) {
    QByteArray request = qv::encodeMergeCommitBatch(kDatabase, documents);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_EncodeA313WriteMergeBatch)->Unit(benchmark::kMillisecond);

// The heap in use now: what malloc handed out, mapped blocks included.
double heapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / 1e6;
}

void BM_DecodeAListenResponseWithAFourMebibyteBytesValue(benchmark::State& state) {
  const QByteArray blob(4 << 20, '\x5a');
  qv::ProtoWriter response;
  response.writeMessage(3, [&](qv::ProtoWriter& change) {
    change.writeMessage(1, [&](qv::ProtoWriter& doc) {
      doc.writeString(1, songName(1));
      doc.writeMessage(2, [&](qv::ProtoWriter& entry) {
        entry.writeString(1, QStringLiteral("blob"));
        entry.writeMessage(2, [&](qv::ProtoWriter& value) { value.writeBytes(18, blob); });
      });
    });
  });
  const QByteArray bytes = response.toBytes();
  double more = 0;
  for (auto _ : state) {
    const double before = heapMegabytes();
    auto decoded = qv::decodeListenResponse(bytes);
    more = std::max(more, heapMegabytes() - before);
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["MB_more"] = more;
}
BENCHMARK(BM_DecodeAListenResponseWithAFourMebibyteBytesValue)->Unit(benchmark::kMillisecond);

}  // namespace
