// A report printed to a PDF file: its text can be extracted, so the CJK fonts went in with their
// Unicode maps.
#include "printfixture.h"

#include "client/printing/render.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace printing;

namespace {

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Optionally keeps pictures of the pages for a look by eye.
void keepPictures(const QString& pdf, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) return;
  QFile::copy(pdf, QDir(dir).filePath(name + ".pdf"));
  QProcess::execute("pdftoppm", {"-png", "-r", "60", pdf, QDir(dir).filePath(name)});
}

TEST_F(PrintTest, PdfHoldsTheItemsAsText) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  paper("A4", 0, 0);
  setting("大标题", "cfname, fontname, fontsize", {"零售销售单", "隶书", 24});
  setting("小标题", "cfname, fontname, fontsize", {"光明眼镜店", "黑体", 14});
  item(kTable, 1, "行号", "", 15, "", "AB1");
  item(kTable, 2, "商品全名", "", 70, "", "AB2");
  item(kTable, 3, "金额", "", 30, "", "AB3");
  item(kTop, 1, "客户名称", kind::NameValue, 90, "张三丰");
  item(kTop, 2, "单据编号", kind::NameValue, 60, "LS000123");
  item(kTop, 3, "商品编号", kind::NameValue, 90, "AA1001");
  item(kTop, 4, "镜片", kind::NameValue, 120, "明视非球面树脂AA1001：1.56");
  item(kBottom, 1, "合计金额", kind::NameValue, 60, "12750");
  item(kBottom, 2, "备注", kind::DataValue, 100, "欢迎再次光临", {}, "true", 0, 0, 7);
  LayoutUpdater(layouts(), layout).ensureListFooter("王经理");
  dataRows(50);
  const auto report = build();
  ASSERT_TRUE(report);
  const auto pages = paginate(*report);
  ASSERT_GE(pages.size(), 2u);
  const QString pdf = dir.file("sale.pdf");
  ASSERT_TRUE(writePdf(pdf, report->page, pages, layout));
  const QString text = pdfText(pdf);
  for (const char* expected : {"零售销售单", "光明眼镜店", "客户名称", "张三丰", "LS000123", "AA1001",
                               "明视非球面树脂AA1001：1.56", "商品全名", "商品1", "商品50", "合计金额",
                               "12750", "欢迎再次光临", "操作员", "王经理", "打印日期", "2024-03-15", "页号"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // The footer is on both pages, the title and the totals once.
  EXPECT_EQ(text.count("王经理"), int(pages.size()));
  EXPECT_EQ(text.count("零售销售单"), 1);
  EXPECT_EQ(text.count("合计金额"), 1);
  keepPictures(pdf, "sale");
}

}  // namespace

namespace {

// Printing to a file instead of a printer tells the user where the pages went, or why they did not:
// a missing folder is made, a path that cannot be a file is named with the reason.
TEST_F(PrintTest, PrintToFileSaysWhereThePdfWent) {
  paper("A4", 0, 0);
  item(kTop, 1, "客户名称", kind::NameValue, 90, "张三丰");
  const auto report = build(false);
  ASSERT_TRUE(report);
  const auto pages = paginate(*report);
  QFile blocker(dir.file("afile"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const struct {
    QString path;
    bool written;
  } cases[] = {
      {dir.file("新文档/打印/sale.pdf"), true},  // the documents folder does not exist yet
      {dir.file("afile/sale.pdf"), false},     // its folder is a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    messages.clear();
    StandardOutput out(c.path, {}, layout);
    out.print(*report, pages);
    out.endRun();
    EXPECT_EQ(QFile::exists(c.path), c.written);
    EXPECT_EQ(out.writtenPdf(), c.written ? c.path : QString());
    ASSERT_EQ(messages.texts().size(), 1);
    const QString told = messages.texts()[0];
    if (c.written) {
      EXPECT_EQ(told, "已打印到文件：" + QDir::toNativeSeparators(c.path));
    } else {
      EXPECT_TRUE(told.startsWith("无法打印到文件：" + QDir::toNativeSeparators(c.path) + "\n")) << told.toStdString();
      EXPECT_GT(told.section('\n', 1).size(), 0);
    }
  }
}

}  // namespace
