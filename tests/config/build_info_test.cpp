#include "config/build_info.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {
BuildInfo sample(const QString& buildNumber) {
  return BuildInfo{u"1.2.3"_s, buildNumber, u"abc1234"_s, u"2026-03-07"_s};
}
}  // namespace

TEST(BuildInfo, LinesLeaveOutEmptyPartsWithoutDoubledSeparators) {
  struct Case {
    QString buildNumber;
    Env env;
    QString support;
    QString identity;
    QString source;
  } cases[] = {
      {u"417"_s, Env::Prod, u"Quorvella 1.2.3 (abc1234, 2026-03-07, CI 417, linux)"_s,
       u"v1.2.3 · abc1234 · 2026-03-07 · CI 417"_s, u"CI 417"_s},
      {u"417"_s, Env::Stg, u"Quorvella 1.2.3 (abc1234, 2026-03-07, CI 417, STG, linux)"_s,
       u"v1.2.3 · abc1234 · 2026-03-07 · CI 417"_s, u"CI 417"_s},
      {u""_s, Env::Prod, u"Quorvella 1.2.3 (abc1234, 2026-03-07, linux)"_s, u"v1.2.3 · abc1234 · 2026-03-07"_s, u""_s},
      {u""_s, Env::Dev, u"Quorvella 1.2.3 (abc1234, 2026-03-07, DEV, linux)"_s, u"v1.2.3 · abc1234 · 2026-03-07"_s,
       u""_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.support.toStdString());
    const BuildInfo info = sample(c.buildNumber);
    EXPECT_EQ(info.supportLine(c.env), c.support);
    EXPECT_EQ(info.identityLine(), c.identity);
    EXPECT_EQ(info.sourceLabel(), c.source);
  }
}

TEST(BuildInfo, AMissingCommitOrDateIsLeftOut) {
  const BuildInfo info{u"1.2.3"_s, u""_s, u""_s, u""_s};
  EXPECT_EQ(info.supportLine(Env::Prod), u"Quorvella 1.2.3 (linux)"_s);
  EXPECT_EQ(info.identityLine(), u"v1.2.3"_s);
}

TEST(BuildInfo, CallersShareOneLoad) {
  int loads = 0;
  buildInfoLoader() = [&loads]() -> QCoro::Task<BuildInfo> {
    ++loads;
    return []() -> QCoro::Task<BuildInfo> { co_return sample(u"9"_s); }();
  };
  auto first = BuildInfo::load();
  auto second = BuildInfo::load();
  EXPECT_EQ(runTask(std::move(first)).buildNumber, u"9"_s);
  EXPECT_EQ(runTask(std::move(second)).buildNumber, u"9"_s);
  EXPECT_EQ(runTask(BuildInfo::load()).buildNumber, u"9"_s);
  EXPECT_EQ(loads, 1);
}

TEST(BuildInfo, TheCompiledInValuesHaveTheirForms) {
  const BuildInfo info = runTask(BuildInfo::load());
  EXPECT_FALSE(info.version.isEmpty());
  EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2}$"_s).match(info.date).hasMatch()) << info.date.toStdString();
  EXPECT_TRUE(info.commit.isEmpty() || QRegularExpression(u"^[0-9a-f]{7}$"_s).match(info.commit).hasMatch())
      << info.commit.toStdString();
}
