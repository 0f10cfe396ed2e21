// The channels the host answers, and what the module gets without a host.
#include "core/channel_registry.h"
#include "main/platform/host_channels.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The handler returns each of the three kinds of reply, the last by way of a default ChannelReply,
// whose kind is NotImplemented. The registry has to pass them on unchanged.
TEST(ChannelRegistry, AnswersThroughTheHandlerOfTheNameOrMissingHandler) {
  ChannelRegistry registry;
  QStringList seen;
  registry.setHandler(u"a"_s, [&](const QString& method, const QVariant& arguments) {
    seen << method + u'=' + arguments.toString();
    if (method == u"value") return ChannelReply::ofValue(42);
    if (method == u"error") return ChannelReply::ofError(u"bad"_s, u"Bad."_s, QVariantMap{{u"k"_s, 1}});
    return ChannelReply{};
  });

  const ChannelReply value = registry.call(u"a"_s, u"value"_s, u"x"_s);
  EXPECT_EQ(value.kind, ChannelReply::Kind::Value);
  EXPECT_EQ(value.value, QVariant(42));
  const ChannelReply error = registry.call(u"a"_s, u"error"_s, {});
  EXPECT_EQ(error.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(error.code, u"bad"_s);
  EXPECT_EQ(error.message, u"Bad."_s);
  EXPECT_EQ(error.details, QVariant(QVariantMap{{u"k"_s, 1}}));
  EXPECT_EQ(registry.call(u"a"_s, u"other"_s, {}).kind, ChannelReply::Kind::NotImplemented);
  // Each call reached the handler once and in order. Arguments given as {} arrive as an invalid
  // QVariant, whose text is empty, hence "error=".
  EXPECT_EQ(seen, (QStringList{u"value=x"_s, u"error="_s, u"other="_s}));

  // No handler at all is an Error with its own code, which sets it apart from a handler that does
  // not know the method.
  const ChannelReply missing = registry.call(u"b"_s, u"value"_s, {});
  EXPECT_EQ(missing.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(missing.code, u"missing-handler"_s);

  // A replaced handler answers from then on.
  registry.setHandler(u"a"_s, [](const QString&, const QVariant&) { return ChannelReply::ofValue(7); });
  EXPECT_EQ(registry.call(u"a"_s, u"value"_s, {}).value, QVariant(7));
}

TEST(HostChannels, AModuleWithoutAHostGetsTheMissingHandlerError) {
  // The host's registry is state shared by the whole process, so the test first clears whatever an
  // earlier one may have left.
  setHostChannels(nullptr);
  const ChannelReply reply = callHostChannel(u"app.quorvella/auth_persistence"_s, u"checkpoint"_s, {});
  EXPECT_EQ(reply.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(reply.code, u"missing-handler"_s);

  ChannelRegistry host;
  host.setHandler(u"app.quorvella/auth_persistence"_s,
                  [](const QString&, const QVariant&) { return ChannelReply::ofValue(true); });
  setHostChannels(&host);
  EXPECT_EQ(callHostChannel(u"app.quorvella/auth_persistence"_s, u"checkpoint"_s, {}).kind, ChannelReply::Kind::Value);
  // `host` is a local variable. Without this reset the process would keep a pointer to a registry
  // that is gone once the test returns.
  setHostChannels(nullptr);
}

}  // namespace
