// The instance key and the host's copy of the data-folder rule.
#include "instance_key.h"

#include "db/data_directory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// One row: a path, the folder that a relative path starts from, and the key expected for the two.
struct KeyCase {
  QString path;
  QString workingFolder;
  const char* key;
};

TEST(InstanceKey, HashesTheCleanedPathByUtf16Units) {
  // The rows for "/home/u/qv" share one key despite a trailing slash, a doubled slash, "." or ".."
  // parts, or being given as "qv" relative to "/home/u". The empty path is not resolved against
  // the working folder, as its key differs from that of "/". "Lib" and "lib" differ, so case
  // counts. The last path holds a character outside the 16-bit range, which is hashed as two
  // units.
  const KeyCase cases[] = {
      {u""_s, u"/"_s, "Quorvella-cbf29ce484222325"},
      {u"/home/u/qv"_s, u"/"_s, "Quorvella-dc0bf00157207d09"},
      {u"/home/u/qv/"_s, u"/"_s, "Quorvella-dc0bf00157207d09"},
      {u"/home/u//qv"_s, u"/"_s, "Quorvella-dc0bf00157207d09"},
      {u"/home/u/./qv"_s, u"/"_s, "Quorvella-dc0bf00157207d09"},
      {u"/home/u/x/../qv"_s, u"/"_s, "Quorvella-dc0bf00157207d09"},
      {u"qv"_s, u"/home/u"_s, "Quorvella-dc0bf00157207d09"},
      {u"/"_s, u"/"_s, "Quorvella-af63a24c860189fe"},
      {u"//"_s, u"/"_s, "Quorvella-af63a24c860189fe"},
      {u"/home/u/Lib"_s, u"/"_s, "Quorvella-c1686048057692c5"},
      {u"/home/u/lib"_s, u"/"_s, "Quorvella-ab5f404767bd8665"},
      {u"/home/ü"_s, u"/"_s, "Quorvella-840ae0ea7b2a2a92"},
      {u"/home/𝄞"_s, u"/"_s, "Quorvella-7f337a701972761c"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(host::instanceKeyFor(c.path, c.workingFolder), QString::fromLatin1(c.key)) << c.path.toStdString();
  }
  // The hash alone, over a path of the other platform's shape.
  EXPECT_EQ(host::dataFolderHash(u"D:\\MUSIC\\LIB"_s), u"36cef4eecc9949e7"_s);
}

// The module's resolution for the same inputs.
QString moduleDataFolder(const host::DataFolderInputs& inputs) {
  // The module's state is process-wide, so it is reset before the providers are set and again once
  // the result is copied out.
  resetDataDirectoryForTesting();
  auto& providers = dataDirectoryProviders();
  providers.environmentProvider = [inputs] {
    QHash<QString, QString> env;
    // An empty input leaves the variable unset instead of setting it to an empty string.
    if (!inputs.dataDirVariable.isEmpty()) env.insert(u"QUORVELLA_DATA_DIR"_s, inputs.dataDirVariable);
    return env;
  };
  providers.resolvedExecutableProvider = [inputs] { return inputs.executableFolder + u"/quorvella"_s; };
  providers.envProvider = [] { return Env::Prod; };
  providers.appSupportDirectoryProvider = [inputs] { return inputs.perUserFolder; };
  auto future = resolvedDataDirectory();
  future.waitForFinished();
  const QString folder = future.result().directory;
  resetDataDirectoryForTesting();
  return folder;
}

TEST(HostDataFolder, NamesTheModulesFolderForTheSameInputs) {
  test::TempDir dir;
  const QString exe = dir.file(u"bin"_s);
  dir.write(u"bin/placeholder"_s, "");
  const host::DataFolderInputs plain{{}, exe, dir.file(u"support/Quorvella/Quorvella"_s)};
  // The per-user folder is given here too, which shows that the variable wins over it.
  const host::DataFolderInputs fromVariable{dir.file(u"chosen"_s), exe, plain.perUserFolder};

  EXPECT_EQ(host::hostDataFolder(fromVariable), dir.file(u"chosen"_s));
  EXPECT_EQ(host::hostDataFolder(plain), plain.perUserFolder);
  EXPECT_EQ(moduleDataFolder(fromVariable), host::hostDataFolder(fromVariable));
  EXPECT_EQ(moduleDataFolder(plain), host::hostDataFolder(plain));

  // A folder named like the marker does not switch to portable mode.
  ASSERT_TRUE(QDir().mkpath(exe + u"/portable.txt"_s));
  EXPECT_EQ(host::hostDataFolder(plain), plain.perUserFolder);
  EXPECT_EQ(moduleDataFolder(plain), host::hostDataFolder(plain));
  // The folder must go before a file of the same name can be written.
  ASSERT_TRUE(QDir(exe + u"/portable.txt"_s).removeRecursively());

  dir.write(u"bin/portable.txt"_s, "");
  // The marker as a regular file moves the data beside the executable, even though a per-user
  // folder is given.
  EXPECT_EQ(host::hostDataFolder(plain), exe + u"/qvdata"_s);
  EXPECT_EQ(moduleDataFolder(plain), host::hostDataFolder(plain));
}

TEST(HostDataFolder, WithoutAPerUserFolderIsEmpty) {
  // No variable, no marker, since the executable's folder does not exist, and no per-user folder:
  // nothing is left to choose from.
  const host::DataFolderInputs none{{}, u"/nonexistent-bin"_s, {}};
  EXPECT_EQ(host::hostDataFolder(none), QString());
  // The empty result still yields a usable key, the same as the empty path's row above.
  EXPECT_EQ(host::instanceKeyFor(host::hostDataFolder(none), u"/"_s), u"Quorvella-cbf29ce484222325"_s);
}

}  // namespace
