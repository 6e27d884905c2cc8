// The retail sale walked by keys on the demo shop: the window, the goods in stock, the books; shared by
// the tests of what a sale stores and of the customer it is charged to.
#pragma once

#include "client/tests/demoshopfixture.h"

#include "client/documents/printdocument.h"
#include "client/documents/tfcheckinfo.h"
#include "client/documents/tfwcheck.h"
#include "client/forms/builtcontrols.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The prescription and personal columns a taken customer brings into the head, by their captions.
const QList<std::pair<const char*, const char*>> kCopiedItems = {
    {"手机", "khsj"},      {"性别", "khxb"},      {"会员卡号", "hykh"},  {"球镜(右)", "ABC75"}, {"柱镜(右)", "ABC77"},
    {"轴向(右)", "ABC79"}, {"球镜(左)", "ABC74"}, {"柱镜(左)", "ABC76"}, {"轴向(左)", "ABC78"}};

class SaleRecordTest : public DemoShopTest {
 protected:
  std::unique_ptr<db::Connection> books;
  QStringList store;  // id, number, name
  QStringList goods;  // id, number, lsprice of goods in stock at the store

  void SetUp() override {
    DemoShopTest::SetUp();
    posting::registerMethods();
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    store = serverRow("select id, number, name from store order by number limit 1");
    goods = serverRow("select g.id, g.number, g.lsprice from goods g join storegoods s on s.goodsid=g.id "
                      "where s.storeid=? and s.kcnumber>=5 and g.lsprice>0 and g.number<>'' order by g.id limit 1",
                      {store.value(0)});
    ASSERT_EQ(goods.size(), 3);
    accountSetExec("update goods set lszk=0, ifdz='是' where id=?", {goods[0]});
  }
  void TearDown() override {
    books.reset();
    DemoShopTest::TearDown();
  }
  QString text(const QString& sql, const QVariantList& params = {}) { return db::valueText(books->scalar(sql, params)); }
  double real(const QString& sql, const QVariantList& params = {}) { return db::valueReal(books->scalar(sql, params)); }

  std::unique_ptr<TFwcheck> shown(const QString& mode = "添加", qint64 id = 0) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = "零售单录入";
    w->DoType = mode;
    w->DocId = id;
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
  }
  // The head editor after the caption, whatever its kind (edit or combo box).
  static QWidget* editorAfter(TFwcheck* w, const QString& caption) {
    const auto& built = w->builtControls();
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return built[i + 1];
    return nullptr;
  }
  static QString shownText(TFwcheck* w, const QString& caption) { return forms::builtText(editorAfter(w, caption)); }
  // Typed over what the field shows, as the clerk does after clicking into it.
  static void typeInto(QWidget* editor, const QString& text) {
    ASSERT_NE(editor, nullptr);
    QLineEdit* e = qobject_cast<QLineEdit*>(editor);
    if (auto* c = qobject_cast<QComboBox*>(editor)) e = c->lineEdit();
    ASSERT_NE(e, nullptr);
    e->setFocus();
    e->selectAll();
    bool ascii = true;
    for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
    if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
    else if (ascii) QTest::keyClicks(e, text);
    else e->insert(text);  // Chinese comes from the input method as a whole, replacing the selection
  }
  void typeStore(TFwcheck* w, const QString& caption = "出货仓库", const QString& column = "chstoreid") {
    typeInto(editorAfter(w, caption), store[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w->Qmcheck.text(column), store[0]);
  }
  // The customer (id, number) taken by her number typed into 客户编号 and Enter.
  static void takeByNumber(TFwcheck* w, const QStringList& customer) {
    typeInto(editorAfter(w, "客户编号"), customer[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w->Qmcheck.text("customerid"), customer[0]);
  }
  // One line of the goods by its code, quantity 1; the line is recalculated on leaving it.
  void typeLine(TFwcheck* w) {
    widgets::StringGrid* g = w->grid();
    typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
    ASSERT_EQ(g->cell(0, 1), goods[0]);
    typeInCell(g, w->QtyCol, 1, "1", Qt::Key_Return);
    w->GridExit(g);
    ASSERT_DOUBLE_EQ(num(label(w, "hjmoney")), num(goods[2]));
  }
  // 打印(&P) on the page shown: the head items the print layout got, by caption.
  QMap<QString, QString> printedHead(TFwcheck* w) {
    QMap<QString, QString> out;
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      documents::ensurePrintStore();
      for (const db::Row& r : printing::store().layouts().query(
               "SELECT cfname, content FROM printset WHERE pname = ? AND setname IN (?, ?)", {p->LayoutName, printing::kTop, printing::kBottom}))
        out.insert(r.text("cfname"), r.text("content"));
      p->close();
    });
    (w->Notebook1->currentIndex() == 1 ? w->SpeedButton10 : w->SpeedButton3)->click();
    EXPECT_TRUE(script.done());
    return out;
  }
  qint64 sales() { return db::valueInteger(books->scalar("SELECT count(*) FROM maincheck WHERE djtype = '零售单'")); }
  // A sale of one line stored as a draft, unpaid (实收金额 typed 0: nothing typed is paid at the
  // counter); its id, 0 when the store failed.
  qint64 unpaidDraft() {
    auto w = shown();
    typeStore(w.get());
    typeLine(w.get());
    typeInto(editorAfter(w.get(), "实收金额"), "0");
    w->SpeedButton1->click();  // 存入草稿
    return w->DocId;
  }
  // The darkest grey a control draws: its text, on a light field.
  static int darkest(QWidget* w) {
    const QImage image = w->grab().toImage();
    int out = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) out = std::min(out, qGray(image.pixel(x, y)));
    return out;
  }
};

}  // namespace
