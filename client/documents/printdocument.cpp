// Printing the shown document: brings the print layout of the document type up to date with the
// window (head items, totals, capital amounts, grid columns, operator, shop data), copies the lines
// into printtemp (grouped by goods name and price for wholesale when asked), may post the document,
// and hands everything to the print window.
#include "client/documents/printdocument.h"

#include "client/documents/entryhelpers.h"
#include "client/printing/layoutrows.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace documents::entry;

namespace {

const QString kAssembly = QStringLiteral("拆装/生产单录入");
const QString kVoucher = QStringLiteral("会计凭证录入");
const QString kInspection = QStringLiteral("加工检测单录入");
const QString kNameCaption = QStringLiteral("商品全名");
const QString kQtyCaption = QStringLiteral("数量");
const QString kPriceCaption = QStringLiteral("价格");
const QString kAmountCaption = QStringLiteral("金额");

using documents::LayoutRows;

using Values = QList<std::pair<QString, QVariant>>;

// The goods name and the power text of a "商品全名" cell: the power follows the last full-width colon.
std::pair<QString, QString> splitGoodsName(const QString& cell) {
  const QStringList pieces = common::SplitString(cell, QStringLiteral("："));
  if (pieces.isEmpty()) return {QString(), QString()};
  const QString goods = pieces.size() <= 2 ? pieces.first() : pieces.mid(0, pieces.size() - 1).join(QStringLiteral("："));
  return {goods, pieces.last()};
}

// The smallest and largest value of one power and sign; largest -1 means none seen.
struct Range {
  double smallest = 30, largest = -1;
  void take(double v) {
    if (v < smallest) smallest = v;
    if (v > largest) largest = v;
  }
  bool seen() const { return largest != -1; }
};

QString twoDecimals(double v) { return common::FormatTwoDecimals(db::formatNumber(v)); }

// "-1.00至-2.00" and "+0.50至+1.00" for one power, blank between them.
QString rangeText(const Range& minus, const Range& plus) {
  QString t;
  if (minus.seen()) t += QStringLiteral("-") + twoDecimals(minus.smallest) + QStringLiteral("至-") + twoDecimals(minus.largest);
  if (plus.seen()) {
    if (minus.seen()) t += QLatin1Char(' ');
    t += QStringLiteral("+") + twoDecimals(plus.smallest) + QStringLiteral("至+") + twoDecimals(plus.largest);
  }
  return t;
}

QString column(int k) { return QStringLiteral("AB%1").arg(k); }

// Drops the print data tables however the print ends.
struct PrintTablesGuard {
  bool lines = false;
  ~PrintTablesGuard() {
    if (!printing::hasStore()) return;
    try {
      printing::dropTable(printing::store().tables(), printing::kDataTable);
      if (lines) printing::dropTable(printing::store().tables(), printing::kLinesTable);
    } catch (const db::Error&) {
    }
  }
};

}  // namespace

namespace documents {

void ensurePrintStore() { printing::sessionStore(); }

void wirePrinting(TFwcheck* w) {
  auto press = [w](QPushButton* button) {
    if (w->ChoosePrintType) {
      w->PopupMenu4->popup(button->mapToGlobal(QPoint(0, button->height())));
      return;
    }
    client::guarded([w] { w->PrintDocument(false); });
  };
  QObject::connect(w->SpeedButton3, &QPushButton::clicked, w, [w, press] { press(w->SpeedButton3); });
  QObject::connect(w->SpeedButton10, &QPushButton::clicked, w, [w, press] { press(w->SpeedButton10); });
  QObject::connect(w->N6, &QAction::triggered, w, [w] { client::guarded([w] { w->PrintDocument(false); }); });
  QObject::connect(w->N7, &QAction::triggered, w, [w] { client::guarded([w] { w->PrintDocument(true); }); });
  for (QPushButton* b : {w->SpeedButton3, w->SpeedButton10}) b->setEnabled(true);
  for (QAction* a : {w->N6, w->N7}) a->setEnabled(true);
}

}  // namespace documents

void TFwcheck::PrintDocument(bool special) {
  // 1: the editor being typed in finishes its exit handling first.
  Panel1->setFocus();
  // 2
  if (built_.isEmpty()) return;
  // 3
  if (CashierMode) {
    PrintDirectly = true;
    PostAfterPrint = true;
  }
  // 4
  if (DoType == QStringLiteral("添加") && SaveBeforePrint) {
    if (!SaveDocument()) return;
    Changed = true;  // the opener's list now holds this document
    ClearBuilt();
    DoType = QStringLiteral("修改");
    FormShow();
  }
  documents::ensurePrintStore();
  db::Connection& printset = printing::store().layouts();
  db::Connection& tables = printing::store().tables();
  const QString kind = WriteName;
  const QString type = kind.left(kind.size() - 2);
  // 5
  const QString name = type + (special ? QStringLiteral("特殊打印") : QStringLiteral("打印"));
  LayoutRows L(printset, name);
  const QString user = client::sessionUserName();

  // 6
  db::Connection writeset(documents::writesetPath(client::sessionRoot()), db::OpenMode::ReadOnly);
  const std::vector<db::Row> headRows = writeset.query(
      QStringLiteral("SELECT * FROM writeset WHERE wname = ? AND setname = '主表字段' AND ifw = 'true' "
                     "AND coalesce(cfname, '') <> '' ORDER BY site, rowid"),
      {kind});

  db::Transaction t(printset);
  // 7: head items.
  std::optional<QStringList> memoLines;
  QStringList headCaptions;
  for (const db::Row& r : headRows) {
    const QString caption = r.text("cfname");
    headCaptions << caption;
    QWidget* control = controlByTag(int(r.integer("ord")));
    if (!control) continue;
    const QString site = r.text("site");
    const QString part = site == QStringLiteral("上") ? printing::kTop : site == QStringLiteral("下") ? printing::kBottom : QString();
    std::optional<QString> value;
    QString ptype = printing::kind::NameValue;
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
      value = e->text();
      // Printed before saving, the deal and received amounts are the ones the save stores: an empty
      // deal amount is the goods total, the received amount is what was paid less the change.
      const QString column = headColumnOf(control);
      if (value->isEmpty() || sameText(column, QStringLiteral("sfmoney")))
        if (const QString stored = amountToStore(column); !stored.isEmpty()) value = twoDecimals(stored);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) value = c->currentText();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) {
      value = m->toPlainText();
      ptype = printing::kind::NameMemo;
      memoLines = m->toPlainText().split(QLatin1Char('\n'));
    }
    if (const auto id = L.find(QStringLiteral("cfname"), caption, {}, true)) {
      Values v{{QStringLiteral("ptype"), ptype}};
      if (!part.isEmpty()) v.append({QStringLiteral("setname"), part});
      if (value) v.append({QStringLiteral("content"), *value});
      L.update(*id, v);
    } else {
      L.create({{QStringLiteral("ord"), r.integer("ord")}, {QStringLiteral("setname"), part},
                {QStringLiteral("cfname"), caption}, {QStringLiteral("idstring"), caption},
                {QStringLiteral("content"), value ? QVariant(*value) : QVariant()}, {QStringLiteral("ptype"), ptype},
                {QStringLiteral("ifp"), printing::kTrue}});
    }
  }

  // 8: totals.
  const bool assembly = kind == kAssembly;
  auto label = [this](const char* objectName) -> std::optional<QString> {
    if (auto* l = qobject_cast<QLabel*>(builtControl(QString::fromLatin1(objectName)))) return l->text();
    return std::nullopt;
  };
  auto total = [&](const char* field, bool allowed, const QString& byColumn, const QString& key, bool mayCreate,
                   const Values& created) {
    const auto text = label(field);
    if (!text || !allowed) return;
    if (const auto id = L.find(byColumn, key, {}, true)) {
      L.update(*id, {{QStringLiteral("content"), *text}, {QStringLiteral("ptype"), printing::kind::NameValue}});
    } else if (mayCreate) {
      Values v{{QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("ptype"), printing::kind::NameValue},
               {QStringLiteral("ifp"), printing::kTrue}, {QStringLiteral("content"), *text}};
      v += created;
      L.create(v);
    }
  };
  const bool inspection = kind == kInspection;
  total("hjnumber", !inspection, QStringLiteral("idstring"), QStringLiteral("合计数量"), true,
        assembly ? Values{{QStringLiteral("ord"), 1}, {QStringLiteral("idstring"), QStringLiteral("合计数量")},
                          {QStringLiteral("cfname"), QStringLiteral("合计出库数量")}, {QStringLiteral("width"), 70}}
                 : Values{{QStringLiteral("ord"), 1}, {QStringLiteral("idstring"), QStringLiteral("合计数量")},
                          {QStringLiteral("cfname"), QStringLiteral("合计数量")}, {QStringLiteral("lft"), 70},
                          {QStringLiteral("width"), 70}});
  total("hjmoney", !inspection, QStringLiteral("idstring"), QStringLiteral("合计金额"), !assembly,
        {{QStringLiteral("ord"), 2}, {QStringLiteral("cfname"), QStringLiteral("合计金额")},
         {QStringLiteral("idstring"), QStringLiteral("合计金额")}});
  total("hjnumber1", true, QStringLiteral("idstring"), QStringLiteral("合计入库数量"), true,
        {{QStringLiteral("ord"), 3}, {QStringLiteral("idstring"), QStringLiteral("合计入库数量")},
         {QStringLiteral("cfname"), assembly ? QStringLiteral("合计入库数量") : QStringLiteral("合计数量")}});
  total("hjmoney1", true, QStringLiteral("idstring"), QStringLiteral("合计入库金额"), true,
        {{QStringLiteral("ord"), 4}, {QStringLiteral("idstring"), QStringLiteral("合计入库金额")},
         {QStringLiteral("cfname"), assembly ? QStringLiteral("合计入库金额") : QStringLiteral("合计金额")}});
  total("jfhj", true, QStringLiteral("cfname"), QStringLiteral("借方合计"), true,
        {{QStringLiteral("ord"), 1}, {QStringLiteral("cfname"), QStringLiteral("借方合计")},
         {QStringLiteral("idstring"), QStringLiteral("借方合计")}});
  total("dfhj", true, QStringLiteral("cfname"), QStringLiteral("贷方合计"), true,
        {{QStringLiteral("ord"), 2}, {QStringLiteral("cfname"), QStringLiteral("贷方合计")},
         {QStringLiteral("idstring"), QStringLiteral("贷方合计")}});

  // 9: amounts in capitals.
  auto capitals = [&](const QString& caption, const QString& amount, qint64 ord, const QString& ifp) {
    const QString text = common::AmountToCapitals(amount);
    if (const auto id = L.find(QStringLiteral("cfname"), caption, {}, true)) {
      L.update(*id, {{QStringLiteral("content"), text}, {QStringLiteral("ptype"), printing::kind::NameValue}});
    } else {
      L.create({{QStringLiteral("ord"), ord}, {QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("cfname"), caption},
                {QStringLiteral("idstring"), caption}, {QStringLiteral("content"), text},
                {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), ifp}, {QStringLiteral("width"), 50}});
    }
  };
  if (const auto money = label("hjmoney"); money && !assembly && kind != kVoucher && !inspection)
    capitals(QStringLiteral("合计金额大写"), *money, 3, printing::kTrue);
  static const QStringList tradeKinds = {"进货单录入", "进货退货单录入", "零售单录入", "批发单录入", "销售退货单录入"};
  if (tradeKinds.contains(kind)) capitals(QStringLiteral("成交金额大写"), dealAmountText(), 5, printing::kFalse);

  // 10: table columns.
  widgets::StringGrid* g = qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid")));
  widgets::StringGrid* columnsGrid = assembly ? qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid1"))) : g;
  QStringList gridCaptions;
  if (columnsGrid)
    for (int c = 1; c < columnsGrid->colCount(); ++c) gridCaptions << columnsGrid->cell(c, 0);
  if (!inspection && columnsGrid) {
    if (const auto id = L.find(QStringLiteral("cfname"), QStringLiteral("行号")))
      L.update(*id, {{QStringLiteral("ord"), 0}, {QStringLiteral("efname"), column(1)}, {QStringLiteral("idstring"), column(1)}});
    else
      L.create({{QStringLiteral("setname"), printing::kTable}, {QStringLiteral("ord"), 0}, {QStringLiteral("width"), 10},
                {QStringLiteral("cfname"), QStringLiteral("行号")}, {QStringLiteral("efname"), column(1)},
                {QStringLiteral("idstring"), column(1)}, {QStringLiteral("ifp"), printing::kTrue}});
    for (int k = 2; k < columnsGrid->colCount(); ++k) {
      const QString caption = columnsGrid->cell(k, 0);
      if (const auto id = L.find(QStringLiteral("cfname"), caption, printing::kTable))
        L.update(*id, {{QStringLiteral("efname"), column(k)}, {QStringLiteral("idstring"), column(k)}});
      else
        L.create({{QStringLiteral("setname"), printing::kTable}, {QStringLiteral("ord"), k}, {QStringLiteral("cfname"), caption},
                  {QStringLiteral("efname"), column(k)}, {QStringLiteral("idstring"), column(k)},
                  {QStringLiteral("ifp"), printing::kTrue}});
    }
  }

  // 11: items the window no longer has.
  static const QStringList kept = {"合计数量", "合计金额", "合计入库数量", "合计入库金额", "借方合计", "贷方合计",
                                   "合计金额大写", "成交金额大写", "录单时间"};
  auto listed = [](const QStringList& list, const QString& text) {
    for (const QString& s : list)
      if (sameText(s, text)) return true;
    return false;
  };
  for (const db::Row& r : L.all()) {
    const QString part = r.text("setname");
    const QString caption = r.text("cfname");
    if ((part == printing::kTop || part == printing::kBottom) && r.text("ptype") == printing::kind::NameValue) {
      if (!listed(headCaptions, caption) && !listed(kept, r.text("idstring"))) L.remove(r.integer("rid"));
    } else if (part == printing::kTable && !listed(gridCaptions, caption) && !sameText(caption, QStringLiteral("行号"))) {
      L.update(r.integer("rid"), {{QStringLiteral("ifp"), printing::kFalse}, {QStringLiteral("idstring"), caption}});
    }
  }

  // 12: the data table, with the columns of the line grid.
  PrintTablesGuard guard;
  const int columnCount = columnsGrid ? columnsGrid->colCount() - 1 : 1;
  printing::createDataTable(tables, printing::kDataTable, std::max(columnCount, 1));
  int nameCol = 0, qtyCol = 0, priceCol = 0, amountCol = 0;
  if (g)
    for (int c = 0; c < g->colCount(); ++c) {
      const QString caption = g->cell(c, 0);
      if (caption == kNameCaption) nameCol = c;
      if (caption == kQtyCaption) qtyCol = c;
      if (caption == kPriceCaption) priceCol = c;
      if (caption == kAmountCaption) amountCol = c;
    }
  if (assembly) printing::appendDataRow(tables, printing::kDataTable, {QString(), QStringLiteral("原材料：")});

  // 13: time of entry.
  const QString entered = Qmcheck.text(QStringLiteral("ldsj"));
  if (const auto id = L.find(QStringLiteral("cfname"), QStringLiteral("录单时间")))
    L.update(*id, {{QStringLiteral("content"), entered}});
  else
    L.create({{QStringLiteral("setname"), printing::kTop}, {QStringLiteral("cfname"), QStringLiteral("录单时间")},
              {QStringLiteral("idstring"), QStringLiteral("录单时间")}, {QStringLiteral("content"), entered},
              {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), printing::kFalse}});

  // 14: the lens power details of grouped wholesale lines.
  const bool grouping = GroupWholesaleLines && g && nameCol > 0;
  if (grouping) {
    if (!L.find(QStringLiteral("cfname"), QStringLiteral("光度明细"), {}, false, printing::kind::NameLines))
      L.create({{QStringLiteral("setname"), printing::kBottom}, {QStringLiteral("ord"), 1},
                {QStringLiteral("cfname"), QStringLiteral("光度明细")}, {QStringLiteral("idstring"), QStringLiteral("光度明细")},
                {QStringLiteral("ptype"), printing::kind::NameLines}, {QStringLiteral("ifp"), printing::kFalse},
                {QStringLiteral("width"), 100}});
    printing::createLinesTable(tables, true);
    guard.lines = true;
  }

  // 15: the lines.
  auto rowCells = [](widgets::StringGrid* grid, int r) {
    QStringList cells;
    for (int c = 1; c < grid->colCount(); ++c) cells << grid->cell(c, r);
    return cells;
  };
  auto add = [](const QString& a, const QString& b) {
    return db::formatNumber(number(a).value_or(0) + number(b).value_or(0));
  };
  if (g) {
    for (int r = 1; r < g->rowCount(); ++r) {
      if (g->cell(0, r).isEmpty()) continue;
      if (!grouping) {
        printing::appendDataRow(tables, printing::kDataTable, rowCells(g, r));
        continue;
      }
      const auto [goods, power] = splitGoodsName(g->cell(nameCol, r));
      const QString qty = qtyCol ? g->cell(qtyCol, r) : QString();
      tables.exec(QStringLiteral("INSERT INTO printtemp2 (goodsname, gd) VALUES (?, ?)"),
                  {QVariant(goods), QVariant(QString(power + QStringLiteral("(") + qty + QStringLiteral(")")))});
      const QString price = priceCol ? g->cell(priceCol, r) : QString();
      const QString priceMatch = priceCol ? QStringLiteral(" AND %1 = ? COLLATE NOCASE").arg(column(priceCol)) : QString();
      QVariantList args{goods};
      if (priceCol) args << price;
      const auto found = tables.queryOne(
          QStringLiteral("SELECT rowid AS rid, * FROM printtemp WHERE %1 = ? COLLATE NOCASE%2 ORDER BY rowid LIMIT 1")
              .arg(column(nameCol), priceMatch),
          args);
      if (found) {
        if (qtyCol && !qty.isEmpty())
          tables.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(qtyCol)),
                      {add(found->text(column(qtyCol)), qty), found->integer("rid")});
        if (amountCol && !g->cell(amountCol, r).isEmpty())
          tables.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(amountCol)),
                      {add(found->text(column(amountCol)), g->cell(amountCol, r)), found->integer("rid")});
      } else {
        const int before = printing::rowCount(tables, printing::kDataTable);
        QStringList cells = rowCells(g, r);
        cells[nameCol - 1] = goods;
        cells[0] = QString::number(before + 1);
        printing::appendDataRow(tables, printing::kDataTable, cells);
      }
    }
  }

  // 16: the power ranges of each grouped line.
  if (grouping) {
    for (const db::Row& rec : tables.query(QStringLiteral("SELECT rowid AS rid, * FROM printtemp ORDER BY rowid"))) {
      const QString goods = rec.text(column(nameCol));
      const QString price = priceCol ? rec.text(column(priceCol)) : QString();
      Range sphereMinus, spherePlus, cylMinus, cylPlus;
      for (int r = 1; r < g->rowCount(); ++r) {
        if (g->cell(0, r).isEmpty()) continue;
        const auto [rowGoods, power] = splitGoodsName(g->cell(nameCol, r));
        if (rowGoods != goods || (priceCol ? g->cell(priceCol, r) : QString()) != price) continue;
        const QStringList pieces = common::SplitString(power, QStringLiteral("/"));
        if (pieces.size() != 2) continue;
        for (int i = 0; i < 2; ++i) {
          const QString& p = pieces[i];
          if (p.isEmpty()) continue;
          const auto v = number(p.mid(1));
          if (!v) continue;
          if (p.at(0) == QLatin1Char('-')) (i == 0 ? sphereMinus : cylMinus).take(*v);
          else if (p.at(0) == QLatin1Char('+')) (i == 0 ? spherePlus : cylPlus).take(*v);
        }
      }
      const QString sphere = rangeText(sphereMinus, spherePlus);
      const QString cylinder = rangeText(cylMinus, cylPlus);
      QString range = QStringLiteral("(") + sphere;
      if (!sphere.isEmpty()) range += QStringLiteral("/");
      range += cylinder;
      if (sphere.isEmpty() && cylinder.isEmpty()) continue;
      range += QStringLiteral(")");
      tables.exec(QStringLiteral("UPDATE printtemp SET %1 = ? WHERE rowid = ?").arg(column(nameCol)),
                  {QVariant(QString(goods + range)), rec.integer("rid")});
    }
  }

  // 17: the finished goods of an assembly.
  if (assembly && columnsGrid) {
    printing::appendDataRow(tables, printing::kDataTable, {QString(), QStringLiteral("成品：")});
    for (int r = 0; r < columnsGrid->rowCount(); ++r)
      if (!columnsGrid->cell(0, r).isEmpty()) printing::appendDataRow(tables, printing::kDataTable, rowCells(columnsGrid, r));
  }

  // 18: the operator.
  const QString runner = Qmcheck.text(QStringLiteral("runner"));
  const QString operatorName = runner.isEmpty() ? user : runner;
  if (const auto id = L.find(QStringLiteral("cfname"), QStringLiteral("操作员")))
    L.update(*id, {{QStringLiteral("content"), operatorName}, {QStringLiteral("ptype"), printing::kind::NameValue}});
  else
    L.create({{QStringLiteral("setname"), printing::kTail}, {QStringLiteral("ord"), 1}, {QStringLiteral("cfname"), QStringLiteral("操作员")},
              {QStringLiteral("idstring"), QStringLiteral("操作员")}, {QStringLiteral("content"), operatorName},
              {QStringLiteral("ptype"), printing::kind::NameValue}, {QStringLiteral("ifp"), printing::kTrue}});

  // 19: the shop's own data.
  transport::ClientDataset shop;
  shop.open(server(), 2, QStringLiteral("select * from systemset where mkey=?"), {QStringLiteral("本单位信息")});
  documents::provideShopItems(L, shop);

  // 20: print date and page number, only when missing.
  for (const auto& [item, ord] : {std::pair{printing::kind::PrintDate, 4}, std::pair{printing::kind::PageNumber, 5}})
    if (!L.find(QStringLiteral("cfname"), item))
      L.create({{QStringLiteral("setname"), printing::kTail}, {QStringLiteral("ord"), ord}, {QStringLiteral("cfname"), item},
                {QStringLiteral("idstring"), item}, {QStringLiteral("ptype"), item}, {QStringLiteral("ifp"), printing::kTrue}});
  t.commit();

  // 21: posting as part of printing.
  bool closeAfterPrint = false;
  if (PostAfterPrint && DoType != QStringLiteral("查看")) {
    if (!SaveBeforePrint) {
      if (!SaveDocument()) return;
      Changed = true;
    }
    const QStringList args{type, QString::number(DocId), QStringLiteral("审核"), QString()};
    QString reply = server().call(QStringLiteral("shcheck"), args).value_or(QString());
    bool quiet = false;
    for (const QString& question : {QStringLiteral("的应收款已经超过其应收上限，是否继续发货。"),
                                    QStringLiteral("本单据审核后，就意味着您已经进入了正轨")}) {
      if (!reply.contains(question)) continue;
      if (ui::confirm(reply, this))
        reply = server().call(QStringLiteral("shcheck"), {type, QString::number(DocId), QStringLiteral("审核"), QStringLiteral("yes")})
                    .value_or(QString());
      else
        quiet = true;
    }
    if (reply != QLatin1String("true")) {
      if (!quiet) ui::information(reply, this);
      ClearBuilt();
      DoType = QStringLiteral("修改");
      FormShow();
      return;
    }
    if (DoType == QStringLiteral("添加")) {
      ClearBuilt();
      DocId = 0;
      FormShow();
    } else {
      closeAfterPrint = true;
    }
  }

  // 22
  {
    TFprintset window(this);
    window.LayoutName = name;
    window.DataTable = printing::kDataTable;
    window.MemoLines = memoLines;
    if (PrintDirectly) {
      window.FormShow();
      window.SpeedButton11Click();
      window.FormClose();
    } else {
      window.exec();
    }
  }
  // 23: the guard drops the print tables.
  if (closeAfterPrint) close();
}
