// Every shipped query definition composes, as the window composes it, into a statement that SQLite
// prepares on the account-set template: with the panel as it first shows, for a user scoped to one
// store and to retail, by category, on the custom tab with an empty condition, and with every choice
// of the kind's sort dialog. A broken definition fails here, not in a shop.
#include "client/dialogs/dialogkinds.h"
#include "client/query/customtab.h"
#include "client/query/querysort.h"
#include "client/query/querysql.h"
#include "client/query/tfquery.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

namespace {

struct Definition {
  QList<query::ResultColumnDef> results;
  QStringList tables;
  QList<query::ConditionDef> conditions;
  QString grouping, sorting;
};

class ShippedDefinitions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    rootgen::buildLocalTables(dir_->path());
    rootgen::buildTemplate(QDir(dir_->path()).filePath("template.gdb"));
    defs_ = new QMap<QString, Definition>;
    db::Connection local(QDir(dir_->path()).filePath("readset.db"), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("SELECT * FROM readset ORDER BY rowid")) {
      const QString name = r.text("rname"), set = r.text("setname");
      if (name.endsWith(QStringLiteral("选择"))) continue;
      Definition& d = (*defs_)[name];
      if (set == QStringLiteral("查询表名")) d.tables << r.text("etname");
      if (set == QStringLiteral("分组") && d.grouping.isEmpty()) d.grouping = r.text("qstring");
      if (set == QStringLiteral("排序") && d.sorting.isEmpty()) d.sorting = r.text("qstring");
      if (r.text("ifr") != QLatin1String("true")) continue;
      if (set == QStringLiteral("查询结果"))
        d.results.append({int(r.integer("ord")), r.text("efname"), r.text("cfname"), int(r.integer("width"))});
      if (set == QStringLiteral("查询条件"))
        d.conditions.append({int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"), r.text("wobject"),
                             r.text("content"), r.text("qstring"), r.text("xzname")});
    }
    for (Definition& d : *defs_)
      std::stable_sort(d.results.begin(), d.results.end(), [](const auto& a, const auto& b) { return a.ord < b.ord; });
  }
  static void TearDownTestSuite() {
    delete defs_;
    delete dir_;
  }

  // The common kinds: a definition with tables that is neither a custom nor a by-category one.
  static QStringList commonKinds() {
    QStringList out;
    for (auto it = defs_->cbegin(); it != defs_->cend(); ++it)
      // Detail kinds on the work table readtemp are the detail window's, filled by their row actions.
      if (!it.value().tables.isEmpty() && !it.key().endsWith(QStringLiteral("自定义查询")) && !TFquery::isComputedKind(it.key()) &&
          it.value().tables.first().compare(QStringLiteral("readtemp"), Qt::CaseInsensitive) != 0)
        out << it.key();
    return out;
  }

  // The panel as it first shows: edits empty, boxes and buttons in their stored state.
  static query::ComposeInput commonInput(const QString& kind) {
    const Definition& d = defs_->value(kind);
    query::ComposeInput in;
    in.kind = kind;
    in.results = d.results;
    in.tables = d.tables;
    in.conditions = d.conditions;
    in.grouping = d.grouping;
    in.sorting = d.sorting;
    in.userName = QStringLiteral("超级用户");
    in.workDate = QStringLiteral("2024-03-05");
    for (const query::ConditionDef& c : d.conditions)
      if (c.qstring.isEmpty()) in.controls.insert(c.ord, {QString(), c.etname == QStringLiteral("true")});
    // The stocktake runs only for a named store.
    for (const query::ConditionDef& c : d.conditions)
      if (kind == QStringLiteral("库存盘点") && c.efname == QStringLiteral("store.name")) in.controls[c.ord].text = QStringLiteral("一店");
    in.lookup = [](const QString&, const QString&, const QString&, const QString&) { return std::optional<QString>(QStringLiteral("0")); };
    return in;
  }

  static query::CustomInput customInput(const QString& kind) {
    const Definition& d = defs_->value(query::customDefinitionName(kind));
    query::CustomInput in;
    in.kind = kind;
    in.results = d.results;
    in.tables = d.tables;
    for (const query::ConditionDef& c : d.conditions)
      if (!c.qstring.isEmpty()) in.fixedClauses << c.qstring;
    in.grouping = d.grouping;
    in.sorting = d.sorting;
    in.userName = QStringLiteral("超级用户");
    in.workDate = QStringLiteral("2024-03-05");
    return in;
  }

  static QString prepares(const QString& sql) {
    db::Connection tpl(QDir(dir_->path()).filePath("template.gdb"), db::OpenMode::ReadOnly);
    try {
      tpl.resultColumns(sql);
      return {};
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what()) + QStringLiteral("\n    ") + sql;
    }
  }

  static testsupport::TempDir* dir_;
  static QMap<QString, Definition>* defs_;
};
testsupport::TempDir* ShippedDefinitions::dir_ = nullptr;
QMap<QString, Definition>* ShippedDefinitions::defs_ = nullptr;

TEST_F(ShippedDefinitions, EveryCommonDefinitionComposesForEveryUserAndCategory) {
  const QStringList kinds = commonKinds();
  ASSERT_TRUE(kinds.contains(QStringLiteral("销售成本查询")));
  for (const QString& kind : kinds) {
    SCOPED_TRACE(kind.toStdString());
    query::ComposeInput in = commonInput(kind);
    query::ComposeResult plain = query::composeCommonQuery(in);
    ASSERT_TRUE(plain.message.isEmpty()) << plain.message.toStdString();
    EXPECT_EQ(prepares(plain.sql), QString());
    // A user scoped to one store and to retail: the store term needs store in the statement.
    if (query::scopeApplies(kind)) {
      in.userName = QStringLiteral("店员");
      in.scope = query::UserScope{QStringLiteral("总店"), QStringLiteral("零售"), QString()};
      const query::ComposeResult scoped = query::composeCommonQuery(in);
      EXPECT_TRUE(scoped.sql.contains(QStringLiteral("store.name='总店'")));
      EXPECT_EQ(prepares(scoped.sql), QString());
      in.userName = QStringLiteral("超级用户");
      in.scope.reset();
    }
    // By category, where the kind has a class column.
    if (!query::classColumn(kind).isEmpty() && defs_->contains(query::resultDefinitionName(kind, QStringLiteral("常用按类查询")))) {
      in.results = defs_->value(query::resultDefinitionName(kind, QStringLiteral("常用按类查询"))).results;
      in.categories = QList<query::CategoryBlock>{{QStringLiteral("镜片"), QStringLiteral("/镜片"), false}};
      const query::ComposeResult blocks = query::composeCommonQuery(in);
      ASSERT_EQ(blocks.blocks.size(), 1);
      EXPECT_EQ(prepares(blocks.blocks.first().sql), QString());
    }
  }
}

TEST_F(ShippedDefinitions, EveryCustomDefinitionComposesWithAnEmptyCondition) {
  int seen = 0;
  for (auto it = defs_->cbegin(); it != defs_->cend(); ++it) {
    if (!it.key().endsWith(QStringLiteral("自定义查询"))) continue;
    // The custom definition of kind K is K less two characters and 自定义查询: find K among the kinds.
    QString kind;
    for (const QString& k : commonKinds())
      if (query::customDefinitionName(k) == it.key()) kind = k;
    if (kind.isEmpty()) kind = it.key().chopped(5) + QStringLiteral("查询");
    SCOPED_TRACE(it.key().toStdString());
    ++seen;
    query::CustomInput in = customInput(kind);
    const query::ComposeResult r = query::composeCustomQuery(in);
    ASSERT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_EQ(prepares(r.sql), QString());
    if (!query::classColumn(kind).isEmpty() && defs_->contains(query::resultDefinitionName(kind, QStringLiteral("自定义按类查询")))) {
      in.results = defs_->value(query::resultDefinitionName(kind, QStringLiteral("自定义按类查询"))).results;
      in.categories = QList<query::CategoryBlock>{{QStringLiteral("镜片"), QStringLiteral("/镜片"), false}};
      const query::ComposeResult blocks = query::composeCustomQuery(in);
      ASSERT_EQ(blocks.blocks.size(), 1);
      EXPECT_EQ(prepares(blocks.blocks.first().sql), QString());
    }
  }
  EXPECT_GE(seen, 9);
}

// Every answer of a kind's sort dialog names a result name or a column of one table of the FROM
// list: SQLite refuses an ambiguous ORDER BY name.
TEST_F(ShippedDefinitions, EverySortChoiceComposes) {
  for (const QString& kind : commonKinds()) {
    const dialogs::Layout* layout = dialogs::findLayout(query::sortDialogKind(kind));
    if (!layout || layout->radioGroups.empty()) continue;
    for (const QString& mode : {QStringLiteral("常用一般查询"), QStringLiteral("自定义一般查询")}) {
      const QString definition = query::sortDefinitionName(kind, mode);
      if (!defs_->contains(definition) || defs_->value(definition).tables.isEmpty()) continue;
      // A kind without a custom tab never sorts in a custom mode (客户备注记录查询 keeps one order for both).
      if (mode == QStringLiteral("自定义一般查询") && !defs_->contains(query::customDefinitionName(kind))) continue;
      for (const dialogs::Radio& key : layout->radioGroups.front().radios) {
        QStringList answers{key.answer.isEmpty() ? key.caption : key.answer};
        if (layout->radioGroups.size() > 1) {
          const dialogs::Radio& way = layout->radioGroups.at(1).radios.back();
          answers << (way.answer.isEmpty() ? way.caption : way.answer);
        }
        const auto plan = query::planSort(kind, mode, answers);
        if (!plan) continue;
        SCOPED_TRACE(QString(kind + " / " + mode + " / " + answers.join(',')).toStdString());
        query::ComposeResult r;
        if (mode == QStringLiteral("常用一般查询")) {
          query::ComposeInput in = commonInput(kind);
          in.sorting = plan->clause;
          r = query::composeCommonQuery(in);
        } else {
          query::CustomInput in = customInput(kind);
          in.sorting = plan->clause;
          r = query::composeCustomQuery(in);
        }
        ASSERT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        EXPECT_TRUE(r.sql.contains(plan->clause));
        EXPECT_EQ(prepares(r.sql), QString());
      }
    }
  }
}

}  // namespace
