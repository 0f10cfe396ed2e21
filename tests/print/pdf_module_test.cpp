// The PDF module behind printing: while it is not there every use fails
// with its cause and nothing is remembered, so the use after it is copied in
// loads it; loaded, it writes, opens and joins documents.
#include "print/pdf_module.h"

#include "core/errors.h"
#include "core/runtime_module.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Turns the outcome into text that can be compared. Any error other than StateError passes through
// and fails the test.
QString loadFailure(RuntimeModule& file) {
  try {
    (void)pdfModuleIn(file);
  } catch (const StateError& error) {
    return error.message();
  }
  return u"(loaded)"_s;
}

TEST(PdfModule, AMissingModuleFailsEachUseWithItsCause_OnceCopiedInItWritesOpensAndJoins) {
  test::TempDir folder;
  const QString path = folder.file(u"libquorvella_pdf.so"_s);
  // The module is looked up in an empty temporary folder, so the first uses find no file.
  RuntimeModule file{u"libquorvella_pdf.so"_s, folder.path()};
  const QString missing = u"Couldn't load the PDF module: "_s + path + u" is missing"_s;
  EXPECT_EQ(loadFailure(file), missing);
  EXPECT_EQ(loadFailure(file), missing) << "the failure is not remembered";
  EXPECT_FALSE(file.isLoaded());

  QFile broken(path);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a shared library");
  broken.close();
  // Now the file exists but cannot be loaded. The rest of the message is the system loader's own
  // wording, so just the start is compared.
  EXPECT_TRUE(loadFailure(file).startsWith(u"Couldn't load the PDF module: "_s + path + u": "_s))
      << loadFailure(file).toStdString();
  // QFile::copy does not overwrite, so the broken file has to go before the real module is copied
  // in.
  ASSERT_TRUE(QFile::remove(path));

  ASSERT_TRUE(QFile::copy(pdfModuleFile().path(), path)) << pdfModuleFile().path().toStdString();
  // The same RuntimeModule object that failed three times must load now, which shows that no
  // failure was kept.
  PdfModule& module = pdfModuleIn(file);
  EXPECT_TRUE(file.isLoaded());

  const auto writer = module.newWriter(u"Two pages"_s);
  writer->beginPage(612, 792);
  writer->fillRect(QRectF(72, 72, 100, 30), PrintColor::grey(0.5));
  // Starting the second page also ends the first; there is no separate call for it.
  writer->beginPage(595, 842);
  EXPECT_EQ(writer->pageCount(), 2);
  const QByteArray two = writer->finish();

  const PrintPdfPtr opened = module.open(two, u"two.pdf"_s);
  EXPECT_EQ(opened->pageCount(), 2);
  EXPECT_EQ(module.liveDocuments(), 1);
  // The same open document may be joined twice, giving 2 + 2 pages.
  EXPECT_EQ(module.open(module.join({opened, opened}), u"joined.pdf"_s)->pageCount(), 4);
  // Bytes that are no PDF must throw instead of opening as an empty document.
  EXPECT_THROW((void)module.open("no PDF at all", u"text.pdf"_s), StateError);
}

}  // namespace
