// The document details 明细帐 and the drill-down open from a result row. Every detail statement,
// composed with the condition tail its source kind hands over in each mode, prepares on the template.
// Over the posted demo shop with one document of each movement type (and one of each reversed), each
// drill shows the row's values above the grid and lists documents that add up to the row, none of them
// reversed, each opening with 查看凭证; the receivable and payable document details run their balance
// down from the deal amount to what is still due.
#include "movementdocuments.h"

#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/tfwcheck.h"
#include "client/query/categorysql.h"
#include "client/query/celltext.h"
#include "client/query/ledgerdetail.h"
#include "client/query/queryactions.h"
#include "client/query/tfqdetail.h"
#include "data/detailcheck.h"
#include "data/rootgen.h"

#include <QLabel>
#include <QSet>
#include <QTest>

namespace {

// A definition's rows as the window and the detail window read them.
struct Definition {
  QList<query::ResultColumnDef> results;
  QStringList tables;
  QList<query::ConditionDef> conditions;
  QString grouping, sorting;
};

QMap<QString, Definition> readDefinitions(const QString& readsetPath) {
  QMap<QString, Definition> defs;
  db::Connection local(readsetPath, db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query("SELECT * FROM readset ORDER BY rowid")) {
    const QString set = r.text("setname");
    Definition& d = defs[r.text("rname")];
    if (set == QStringLiteral("查询表名")) d.tables << r.text("etname");
    if (set == QStringLiteral("分组") && d.grouping.isEmpty()) d.grouping = r.text("qstring");
    if (set == QStringLiteral("排序") && d.sorting.isEmpty()) d.sorting = r.text("qstring");
    if (r.text("ifr") != QLatin1String("true")) continue;
    if (set == QStringLiteral("查询结果")) d.results.append({int(r.integer("ord")), r.text("efname"), r.text("cfname"), int(r.integer("width"))});
    if (set == QStringLiteral("查询条件"))
      d.conditions.append({int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"), r.text("wobject"), r.text("content"),
                           r.text("qstring"), r.text("xzname")});
  }
  for (Definition& d : defs) std::stable_sort(d.results.begin(), d.results.end(), [](const auto& a, const auto& b) { return a.ord < b.ord; });
  return defs;
}

// The statement the detail window runs for a tail: its selected fields, its tables, the tail, its
// grouping and its ordering.
QString detailStatement(const Definition& d, const QString& where) {
  QStringList fields;
  for (const query::ResultColumnDef& c : d.results)
    if (!c.efname.contains(QStringLiteral("truth-"))) fields << c.efname;
  QString sql = QStringLiteral("select ") + fields.join(',') + QStringLiteral(" from ") + d.tables.join(',') + ' ' + where;
  if (!d.grouping.isEmpty()) sql += ' ' + d.grouping;
  if (!d.sorting.isEmpty()) sql += ' ' + d.sorting;
  return sql;
}

}  // namespace

// The tail of each mode (plain, a user scoped to a store and to retail, custom with an empty condition,
// by category on either tab) reads only what the detail's FROM list holds.
TEST(DocumentDetailStatements, EveryDetailPreparesWithItsSourceTailInEachMode) {
  testsupport::TempDir dir;
  rootgen::buildLocalTables(dir.path());
  const QString templatePath = QDir(dir.path()).filePath("template.gdb");
  rootgen::buildTemplate(templatePath);
  const QMap<QString, Definition> defs = readDefinitions(QDir(dir.path()).filePath("readset.db"));
  db::Connection tpl(templatePath, db::OpenMode::ReadOnly);
  int prepared = 0;
  for (const layoutcheck::DetailSource& k : layoutcheck::documentDetails()) {
    SCOPED_TRACE(k.source.toStdString());
    EXPECT_EQ(query::ledgerDetailKind(k.source), k.detail);
    ASSERT_TRUE(defs.contains(k.detail));
    const Definition& source = defs.value(k.source);
    query::ComposeInput in;
    in.kind = k.source;
    in.results = source.results;
    in.tables = source.tables;
    in.conditions = source.conditions;
    in.grouping = source.grouping;
    in.sorting = source.sorting;
    in.userName = QStringLiteral("超级用户");
    in.workDate = QStringLiteral("2024-03-05");
    // Every edit typed, so that each condition term stands in the tail.
    for (const query::ConditionDef& c : source.conditions)
      if (c.qstring.isEmpty())
        in.controls.insert(c.ord, {c.wobject == QStringLiteral("edit") ? (c.cfname.contains(QStringLiteral("日期")) ? QStringLiteral("2024-03-01")
                                                                                                                   : QStringLiteral("O'甲"))
                                                                     : QString(),
                                   true});
    in.lookup = [](const QString&, const QString&, const QString&, const QString&) { return std::optional<QString>(QStringLiteral("0")); };
    QList<QPair<QString, QString>> modes;  // mode, CurrentSql
    const query::ComposeResult plain = query::composeCommonQuery(in);
    ASSERT_TRUE(plain.message.isEmpty()) << plain.message.toStdString();
    modes << qMakePair(QStringLiteral("常用一般查询"), plain.currentSql);
    if (query::scopeApplies(k.source)) {
      query::ComposeInput scoped = in;
      scoped.userName = QStringLiteral("店员");
      scoped.scope = query::UserScope{QStringLiteral("一店"), QStringLiteral("零售"), QString()};
      modes << qMakePair(QStringLiteral("常用一般查询"), query::composeCommonQuery(scoped).currentSql);
    }
    const bool byCategory = !query::classColumn(k.source).isEmpty();
    if (byCategory && defs.contains(query::resultDefinitionName(k.source, QStringLiteral("常用按类查询")))) {
      query::ComposeInput blocks = in;
      blocks.categories = QList<query::CategoryBlock>{{QStringLiteral("单光"), QStringLiteral("/镜片/单光"), false}};
      modes << qMakePair(QStringLiteral("常用按类查询"), query::composeCommonQuery(blocks).currentSql);
    }
    const QString customName = query::customDefinitionName(k.source);
    if (defs.contains(customName) && !defs.value(customName).tables.isEmpty()) {
      const Definition& custom = defs.value(customName);
      query::CustomInput ci;
      ci.kind = k.source;
      ci.results = custom.results;
      ci.tables = custom.tables;
      for (const query::ConditionDef& c : custom.conditions)
        if (!c.qstring.isEmpty()) ci.fixedClauses << c.qstring;
      ci.grouping = custom.grouping;
      ci.sorting = custom.sorting;
      ci.userName = QStringLiteral("超级用户");
      ci.workDate = QStringLiteral("2024-03-05");
      const query::ComposeResult r = query::composeCustomQuery(ci);
      ASSERT_TRUE(r.message.isEmpty()) << r.message.toStdString();
      modes << qMakePair(QStringLiteral("自定义一般查询"), r.currentSql);
      if (byCategory) modes << qMakePair(QStringLiteral("自定义按类查询"), r.currentSql);
    }
    for (const auto& [mode, currentSql] : modes) {
      SCOPED_TRACE(QString(mode + ": " + currentSql).toStdString());
      ASSERT_FALSE(currentSql.isEmpty());
      const std::optional<QString> where = query::ledgerDetailWhere(
          {k.source, mode, currentSql, "12", "57", "/镜片/单光", "O'Hara", "镜'片 1.56", "2024-02-01", "2024-03-31"});
      ASSERT_TRUE(where.has_value());
      const QString sql = detailStatement(defs.value(k.detail), *where);
      try {
        tpl.resultColumns(sql);
        ++prepared;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n    " << sql.toStdString();
      }
    }
  }
  EXPECT_GE(prepared, 23 * 2);
}

namespace {

// What the clerk saw of one detail.
struct Drill {
  QString kind, where, sql;
  QStringList header;    // caption=value
  QStringList captions;  // the visible columns
  QList<QStringList> rows;
  QStringList keys;  // column 0 of each row
  double sum(const QString& caption) const {
    double s = 0;
    const qsizetype c = captions.indexOf(caption);
    for (const QStringList& r : rows) s += db::parseNumber(r.value(c)).value_or(0);
    return s;
  }
  QString last(const QString& caption) const { return rows.isEmpty() ? QString() : rows.last().value(captions.indexOf(caption)); }
  QString headerOf(const QString& caption) const {
    for (const QString& h : header)
      if (h.section('=', 0, 0) == caption) return h.section('=', 1);
    return {};
  }
};

// How a detail adds up to its row: the source's caption, the detail's (or "#rows", the number of rows,
// "#客户名称", the number of customers, and "@应收余额", the last balance), and the running column
// whose last value is that sum.
struct SumPair {
  const char* source;
  const char* detail;
  const char* running = "";
};
struct DetailCase {
  const char* source;
  QList<SumPair> sums;
};

const QList<DetailCase>& detailCases() {
  static const QList<DetailCase> cases{
      {"进货查询", {{"进货数量", "进货数量", "累计进货量"}, {"进货金额", "进货金额"}}},
      {"商品销售查询", {{"销售数量", "销售数量", "累计销售量"}, {"销售金额", "销售金额", "累计销售额"}}},
      {"客户销售查询", {{"销售数量", "销售数量", "累计销售量"}, {"销售金额", "销售金额", "累计销售额"}}},
      {"职员销售查询", {{"销售数量", "销售数量", "累计销售量"}, {"销售金额", "销售金额", "累计销售额"}}},
      {"验光师销售查询", {{"销售数量", "销售数量", "累计销售量"}, {"销售金额", "销售金额", "累计销售额"}}},
      {"仓库销售查询", {{"销售数量", "销售数量", "累计销售量"}, {"销售金额", "销售金额", "累计销售额"}}},
      {"同价调拨查询", {{"调拨数量", "调拨数量", "累计调拨数量"}}},
      {"变价调拨查询", {{"调拨数量", "调拨数量", "累计调拨数量"}, {"调拨金额", "调拨金额", "累计调拨金额"}}},
      {"报损查询", {{"报损数量", "报损数量", "累计报损量"}, {"报损金额", "报损金额", "累计报损额"}}},
      {"报溢查询", {{"报溢数量", "报溢数量", "累计报溢量"}, {"报溢金额", "报溢金额", "累计报溢额"}}},
      {"赠送查询", {{"赠送数量", "赠送数量", "累计赠送量"}, {"赠送金额", "赠送金额", "累计赠送额"}}},
      {"获赠查询", {{"获赠数量", "获赠数量", "累计获赠量"}, {"获赠金额", "获赠金额", "累计获赠额"}}},
      {"商品调价查询", {{"调价数量", "调价数量", "累计调价数量"}, {"调价金额", "调价金额", "累计调价金额"}}},
      {"借进商品查询", {{"借进数量", "借进数量"}, {"还出数量", "还出数量"}, {"转进货数量", "转进货数量"}, {"未还数量", "未还数量", "累计借进量"}}},
      {"借出商品查询", {{"借出数量", "借出数量"}, {"还回数量", "还回数量"}, {"转销售数量", "转销售数量"}, {"未还数量", "未还数量"}}},
      {"供货商收款统计", {{"收款总数", "收款金额"}}},
      {"销售成本查询", {{"销售金额", "销售金额"}, {"销售成本", "出库金额"}}},
      {"拆装/生产查询", {{"入库数量", "入库数量"}, {"入库金额", "入库金额"}, {"出库数量", "出库数量"}, {"出库金额", "出库金额"}}},
      {"职员验光次数查询", {{"验光次数", "#rows"}}},
      {"职员制镜数量查询", {{"制镜数量", "#rows"}}},
      {"应收单据查询", {{"应收金额", "@应收余额"}}},
      {"应付单据查询", {{"应付金额", "@应付余额"}}},
      {"客户介绍人数查询", {{"介绍人数合计", "#客户名称"}, {"成交金额合计", "成交金额"}, {"实收金额合计", "实收金额"}}},
  };
  return cases;
}

bool borrowKind(const QString& kind) { return kind == QStringLiteral("借进商品查询") || kind == QStringLiteral("借出商品查询"); }

class DocumentDetailBooks : public querysmoke::MovementDemoSet {
 protected:
  void SetUp() override {
    MovementDemoSet::SetUp();
    if (HasFatalFailure()) return;
    postMovements();
    // One more document of each movement type, posted and reversed: neither it nor its red copy
    // appears in any detail.
    const auto first = posted;
    postMovements();
    for (auto it = postingOrder.crbegin(); it != postingOrder.crend(); ++it) {
      ASSERT_FALSE(posted.at(*it).isEmpty()) << skipped.join("; ").toStdString();
      reverse(*it, posted.at(*it));
    }
    posted = first;
    // A retail sale made by the optician's glasses and brought by the wholesale customer, part paid.
    introduced = post("零售单", "2024-03-16",
                      {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}, {"jyyid", optician}, {"jgsid", optician},
                       {"jsrid", wholesale}, {"subjectid", cash}},
                      {{2, 1, 50}}, 20);
    // Receipts settling the wholesale sale (one of them reversed) and a payment settling the purchase.
    receipts << settle("收款单", wholesale, wholesaleSale, "2024-03-22", 30);
    reverse("收款单", settle("收款单", wholesale, wholesaleSale, "2024-03-23", 20));
    receipts << settle("收款单", wholesale, wholesaleSale, "2024-03-24", 20);
    payments << settle("付款单", supplier, purchase, "2024-03-25", 40);
    ASSERT_FALSE(introduced.isEmpty()) << skipped.join("; ").toStdString();
    ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
    for (const QVariantList& r : connection().open(1, "select id from maincheck where ifrollback='true'").rows)
      reversed << db::valueText(r.value(0));
    ASSERT_GE(reversed.size(), 30);
  }

  QString settle(const QString& type, const QString& partner, const QString& document, const QString& rq, double amount) {
    return post(type, rq, {{"customerid", partner}, {"agentid", agent}, {"ysdjid", document}}, {{-1, 1, amount}}, amount);
  }

  // Runs a mode of the window: plain, custom with an empty condition, by category. False when the
  // kind does not offer it.
  bool runMode(TFquery& q, const QString& mode) {
    const bool commonTab = q.PageControl1->indexOf(q.TabSheet1) >= 0;
    if (mode == QStringLiteral("常用一般查询")) {
      run(q);
      return true;
    }
    if (mode == QStringLiteral("自定义一般查询")) {
      if (!commonTab || q.PageControl1->indexOf(q.TabSheet2) < 0 || !hasDefinition(query::customDefinitionName(q.QueryKind))) return false;
      q.Memo1->clear();
      q.SpeedButton6Click();
      return true;
    }
    run(q);
    if (!commonTab || !q.SpeedButton7->isEnabled()) return false;
    q.SpeedButton7Click(q.SpeedButton7);
    return q.QueryMode == mode;
  }

  // The 明细帐 button of the kind's bar.
  static QToolButton* ledgerButton(TFquery& q) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text().startsWith(QStringLiteral("明细帐"))) return b;
    return nullptr;
  }

  // Drills the row as the clerk does: Enter where the grid routes to 明细帐, else the button. The
  // borrow kinds ask the period first.
  Drill drill(TFquery& q, int row, const QString& pictureName = {}) {
    Drill d;
    widgets::StringGrid* g = q.StringGrid1;
    g->setCurrent(g->fixedCols(), row);
    if (borrowKind(q.QueryKind))
      script.then([](QWidget* m) {
        auto* dialog = qobject_cast<TFdialog*>(m);
        ASSERT_NE(dialog, nullptr) << m->metaObject()->className();
        dialog->findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2024, 2, 1));
        dialog->findChild<client::DateButton*>("DateTimePicker3")->setDate(QDate(2024, 3, 31));
        clickOk(dialog);
      });
    script.then([&](QWidget* m) {
      auto* w = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(w, nullptr) << m->metaObject()->className();
      d.kind = w->DetailKind;
      d.where = w->DetailWhere;
      d.sql = w->LastSql;
      QString caption;
      for (QWidget* c : w->ScrollBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* l = qobject_cast<QLabel*>(c)) caption = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(c)) d.header << caption + "=" + e->text();
      }
      widgets::StringGrid* dg = w->StringGrid1;
      for (int c = dg->fixedCols(); c < dg->colCount(); ++c) d.captions << dg->cell(c, 0);
      for (int r = 1; r < dg->rowCount() && !dg->cell(dg->fixedCols() - 1, r).isEmpty(); ++r) {
        QStringList cells;
        for (int c = dg->fixedCols(); c < dg->colCount(); ++c) cells << dg->cell(c, r);
        d.rows << cells;
        d.keys << dg->cell(0, r);
      }
      if (!pictureName.isEmpty()) {
        w->resize(1366 - 10, 768 - 40);
        picture(w, pictureName);
      }
      QTest::keyClick(w, Qt::Key_Escape);
    });
    if (query::drillHandler(q.QueryKind) == QStringLiteral("ShowLedgerDetail")) {
      QTest::keyClick(g, Qt::Key_Return);
    } else if (QToolButton* b = ledgerButton(q)) {
      b->click();
    }
    EXPECT_TRUE(script.done());
    return d;
  }

  // The detail of a row adds up to the row: the case's figures, the running columns, the header's
  // values, and only posted, unreversed documents.
  void expectDrill(TFquery& q, int row, const DetailCase& c, const Drill& d) {
    widgets::StringGrid* g = q.StringGrid1;
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(d.kind, query::ledgerDetailKind(q.QueryKind));
    // A row with figures lists its documents (a category without any shows an empty detail).
    bool figures = false;
    for (const SumPair& s : c.sums)
      if (const int col = columnOf(q, s.source); col >= 0 && db::parseNumber(g->cell(col, row)).value_or(0) != 0) figures = true;
    if (figures) { EXPECT_FALSE(d.rows.isEmpty()) << d.sql.toStdString(); }
    const bool byCategory = q.QueryMode.contains(QStringLiteral("按类"));
    // The header: what the row shows under the same caption; the category as its path.
    for (const QString& h : d.header) {
      const QString caption = h.section('=', 0, 0), shown = h.section('=', 1);
      if (byCategory && (caption == QStringLiteral("商品类别") || caption == QStringLiteral("客商类别"))) {
        const int col = columnOf(q, caption);
        EXPECT_EQ(shown, "/" + g->cell(col, row));
        continue;
      }
      const int col = columnOf(q, caption);
      if (col >= 0) { EXPECT_EQ(shown, g->cell(col, row).isEmpty() ? QStringLiteral("全部") : g->cell(col, row)) << caption.toStdString(); }
    }
    if (q.QueryMode == QStringLiteral("常用一般查询") && d.header.join('|').contains(QStringLiteral("起始日期"))) {
      EXPECT_EQ(d.headerOf(QStringLiteral("起始日期")), kFrom);
      EXPECT_EQ(d.headerOf(QStringLiteral("终止日期")), kTo);
    }
    for (const SumPair& s : c.sums) {
      const int col = columnOf(q, s.source);
      if (col < 0) continue;  // the by-category listing leaves it out
      SCOPED_TRACE(s.source);
      const double expected = db::parseNumber(g->cell(col, row)).value_or(0);
      const QString detail = QString::fromUtf8(s.detail);
      double got = 0;
      if (detail == QStringLiteral("#rows")) {
        got = d.rows.size();
      } else if (detail.startsWith('@')) {
        got = db::parseNumber(d.last(detail.mid(1))).value_or(0);
      } else if (detail.startsWith('#')) {
        QSet<QString> distinct;
        for (const QStringList& r : d.rows) distinct.insert(r.value(d.captions.indexOf(detail.mid(1))));
        got = distinct.size();
      } else {
        ASSERT_GE(d.captions.indexOf(detail), 0) << detail.toStdString();
        got = d.sum(detail);
      }
      // Each cell and the row show their value cut to two decimals.
      EXPECT_NEAR(got, expected, 0.01 * (d.rows.size() + 1)) << d.sql.toStdString();
      if (*s.running) { EXPECT_NEAR(db::parseNumber(d.last(s.running)).value_or(0), got, 0.01 * (d.rows.size() + 1)) << s.running; }
    }
    for (const QString& key : d.keys) {
      EXPECT_EQ(serverText("select count(*) from maincheck where id=? and ifcheck='true'", {key}), "1") << key.toStdString();
      EXPECT_FALSE(reversed.contains(key)) << "reversed " << key.toStdString();
    }
  }

  QString introduced;
  QStringList receipts, payments, reversed;
};

}  // namespace

TEST_F(DocumentDetailBooks, EverySourceKindEnablesItsLedgerButtonAndDrillDown) {
  ASSERT_EQ(detailCases().size(), layoutcheck::documentDetails().size());
  for (const DetailCase& c : detailCases()) {
    SCOPED_TRACE(c.source);
    auto q = open(c.source);
    EXPECT_TRUE(q->ActionAvailable("ShowLedgerDetail"));
    QToolButton* button = ledgerButton(*q);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    // The two document lists view their document on a double-click; every other kind drills into its detail.
    const bool documents = QString(c.source).endsWith(QStringLiteral("单据查询"));
    EXPECT_EQ(query::drillHandler(c.source), documents ? QStringLiteral("ViewDocumentClick") : QStringLiteral("ShowLedgerDetail"));
  }
}

TEST_F(DocumentDetailBooks, DrillingTheFirstRowsOfEachModeShowsDocumentsThatAddUpToTheRow) {
  for (const DetailCase& c : detailCases()) {
    for (const QString mode : {"常用一般查询", "自定义一般查询", "常用按类查询"}) {
      SCOPED_TRACE(std::string(c.source) + " " + mode.toStdString());
      auto q = open(c.source);
      messages->clear();
      if (!runMode(*q, mode)) continue;
      const QList<int> listed = filledRows(*q);
      if (mode == QStringLiteral("常用一般查询")) { EXPECT_FALSE(listed.isEmpty()) << "no rows"; }
      for (int row : listed.mid(0, 3)) {
        SCOPED_TRACE(row);
        messages->clear();
        const QString name = row == listed.first() && mode == QStringLiteral("常用一般查询")
                                 ? QString(c.source).replace('/', '-') + QStringLiteral("-detail.png")
                                 : QString();
        const Drill d = drill(*q, row, name);
        expectDrill(*q, row, c, d);
      }
    }
  }
  EXPECT_EQ(script.strays(), 0);
}

// 查看凭证 of every row of the first drill of each kind opens that document in the entry window.
TEST_F(DocumentDetailBooks, EveryDetailRowOpensItsDocument) {
  int opened = 0;
  for (const DetailCase& c : detailCases()) {
    SCOPED_TRACE(c.source);
    auto q = open(c.source);
    run(*q);
    const QList<int> listed = filledRows(*q);
    ASSERT_FALSE(listed.isEmpty());
    const Drill d = drill(*q, listed.first());
    ASSERT_FALSE(d.rows.isEmpty());
    // The header rows stay as the drill wrote them: the same window again, shown beside the query.
    auto w = std::make_unique<TFqdetail>(main.get());
    w->DetailKind = d.kind;
    w->DetailWhere = d.where;
    w->show();
    for (int r = 1; r <= d.keys.size(); ++r) {
      w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), r);
      QString got;
      script.then([&](QWidget* m) {
        auto* e = qobject_cast<TFwcheck*>(m);
        ASSERT_NE(e, nullptr) << m->metaObject()->className();
        got = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
        e->reject();
      });
      w->findChild<QToolButton*>("ViewDocumentClick")->click();
      const QString key = d.keys.at(r - 1);
      EXPECT_EQ(got, serverText("select djtype from maincheck where id=?", {key}) + "录入|查看|" + key);
      ++opened;
    }
  }
  EXPECT_GE(opened, 23);
  EXPECT_EQ(script.strays(), 0);
}

// The document and the receipts or payments that settle it, the reversed receipt left out: the
// balance runs from the header's 成交金额 down by each row's amount paid to what the row still owes.
TEST_F(DocumentDetailBooks, DocumentDetailsRunTheirBalanceDownToWhatIsDue) {
  struct Case {
    const char* kind;
    QString document;
    QStringList settling;
    const char* due;      // the source's column
    const char* paid;     // the detail's
    const char* balance;  // the detail's
  } cases[] = {
      {"应收单据查询", wholesaleSale, receipts, "应收金额", "收款金额", "应收余额"},
      {"应付单据查询", purchase, payments, "应付金额", "付款金额", "应付余额"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    run(*q);
    int row = 0;
    for (int r : filledRows(*q))
      if (q->StringGrid1->cell(0, r) == c.document) row = r;
    ASSERT_GT(row, 0);
    messages->clear();
    const Drill d = drill(*q, row, QString(c.kind) + "-detail.png");
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(d.keys, QStringList{c.document} + c.settling);
    const double deal = serverText("select cjmoney from maincheck where id=?", {c.document}).toDouble();
    EXPECT_EQ(d.headerOf("成交金额"), query::general(deal));
    double balance = deal;
    for (const QStringList& r : d.rows) {
      balance -= db::parseNumber(r.value(d.captions.indexOf(c.paid))).value_or(0);
      EXPECT_EQ(r.value(d.captions.indexOf(c.balance)), query::cutTwo(query::general(balance)));
    }
    EXPECT_EQ(d.last(c.balance), q->StringGrid1->cell(columnOf(*q, c.due), row));
    EXPECT_LT(balance, deal);
  }
  EXPECT_EQ(script.strays(), 0);
}

// The detail window masks only its own cost captions: a detail shows a cost under one of them, and
// without 查看成本及毛利权限 every such cell reads "..." while the quantities stay.
TEST_F(DocumentDetailBooks, WithoutTheCostRightTheCostColumnsReadMask) {
  struct Case {
    const char* kind;
    QStringList masked, shown;
  } cases[] = {
      {"进货查询", {"进货金额"}, {"进货数量", "累计进货量"}},
      {"销售成本查询", {"出库金额"}, {"销售数量", "销售金额"}},
      {"拆装/生产查询", {"入库金额", "出库金额"}, {"入库数量", "出库数量"}},
  };
  ensureUser(62, "无成本员", "", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    setUser("无成本员");
    auto q = open(c.kind);
    run(*q);
    const QList<int> listed = filledRows(*q);
    ASSERT_FALSE(listed.isEmpty());
    const Drill d = drill(*q, listed.first());
    setUser("超级用户");
    ASSERT_FALSE(d.rows.isEmpty());
    for (const QStringList& r : d.rows) {
      for (const QString& caption : c.masked) EXPECT_EQ(r.value(d.captions.indexOf(caption)), "...") << caption.toStdString();
      for (const QString& caption : c.shown) EXPECT_TRUE(db::parseNumber(r.value(d.captions.indexOf(caption))).has_value()) << caption.toStdString();
    }
  }
}
