// The picker's record actions: add a record of the kind, change or delete a customer or a dictionary
// value, move dictionary values, search the list, look at the record or document behind a row, and
// the stock of a goods row in every store.
#include "tfchoose.h"
#include "sqltext.h"
#include "stockspread.h"
#include "tfdialog.h"

#include "client/commands/windowlinks.h"
#include "client/printing/printtables.h"
#include "client/forms/entrylayout.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kAdd = QStringLiteral("添加");
const QString kModify = QStringLiteral("修改");
const QString kView = QStringLiteral("查看");
const QString kEntry = QStringLiteral("录入");
const QString kAskDelete = QStringLiteral("数据删除后，将不可恢复，是否真的删除？");
const QString kReceivables = QStringLiteral("应收单据选择");
const QString kPayables = QStringLiteral("应付单据选择");
const QString kRetailDrafts = QStringLiteral("配镜单据选择");
const QString kSameCustomer = QStringLiteral("相同客户选择");
const QStringList kCustomerBases{QStringLiteral("零售客户"), QStringLiteral("批发客户"), QStringLiteral("供货商")};
const QStringList kGoodsRoots{QStringLiteral("镜片"), QStringLiteral("镜架"), QStringLiteral("隐形眼镜"),
                              QStringLiteral("服务项目"), QStringLiteral("设备")};

// Rights named after the entry kind that the rights catalogue does not hold: the writer's right of
// that kind stands in, so that users other than the super user can pass.
QString catalogueRight(const QString& right) {
  static const QHash<QString, QString> standIns{{QStringLiteral("员工录入权限"), QStringLiteral("员工录入")},
                                                {QStringLiteral("科目录入权限"), QStringLiteral("科目录入")},
                                                {QStringLiteral("仓库录入权限"), QStringLiteral("仓库录入")},
                                                {QStringLiteral("短信录入权限"), QStringLiteral("短信录入")}};
  const auto it = standIns.find(right);
  return it == standIns.end() ? right : common::MasterDataEntryRight(*it);
}

bool refused(const QString& right) { return client::sessionRefuses(catalogueRight(right), true); }

void viewDocument(QWidget* parent, const QString& writeName, qint64 id) {
  client::WindowRequest view{.parent = parent, .kind = writeName, .mode = kView, .id = id};
  client::openWindow(QStringLiteral("TFwcheck"), view);
}

}  // namespace

QString TFchoose::entryKind() const { return ChooseKind.chopped(2) + kEntry; }

bool TFchoose::entryKindHasLayout() const {
  return forms::isOpenableKind(client::writesetPath(), entryKind());
}

void TFchoose::enableRecordActions() {
  const QString k = ChooseKind;
  const bool documentKind = k == kReceivables || k == kPayables || k == kRetailDrafts;
  const bool layout = entryKindHasLayout();
  SpeedButton2->setEnabled(!isAttributeKind() && !documentKind && k != QStringLiteral("科目选择") && k != kSameCustomer &&
                           layout);
  if (isDictionary() || isCustomerKind()) {
    SpeedButton1->setEnabled(ChooseArg != QLatin1String("notedit"));
    SpeedButton5->setEnabled(ChooseArg != QLatin1String("notedit"));
  }
  if (isDictionary()) {
    SpeedButton8->setEnabled(true);
    SpeedButton6->setEnabled(true);
    return;
  }
  SpeedButton8->setEnabled(!documentKind && k != QStringLiteral("科目选择") && k != kSameCustomer);
  // The record behind a row opens in its entry layout; customers in the layout of their class.
  SpeedButton6->setEnabled(!isAttributeKind() && (documentKind || isCustomerKind() || k == kSameCustomer || layout));
  // 库存分布: the stock of a goods row in every store, while several goods are chosen.
  SpeedButton7->setEnabled(k == QStringLiteral("商品选择") && isMultiSelect());
}

QString TFchoose::currentId() const {
  const int row = StringGrid1->row();
  return row > 0 ? StringGrid1->cell(0, row) : QString();
}

// The customer's kind from its class, each later match replacing an earlier one; underRoot asks
// for the kind as a top-level node ("/零售客户").
QString TFchoose::customerKindOf(const QString& id, bool underRoot) {
  const transport::OpenResult r = client::connection().open(1, QStringLiteral("select class from customer where id=?"), {id});
  const QString cls = r.rows.isEmpty() ? QString() : db::valueText(r.rows.at(0).value(0));
  QString kind;
  for (const QString& base : kCustomerBases)
    if (cls.contains(underRoot ? QLatin1Char('/') + base : base)) kind = base;
  return kind;
}

// Shows the entry window; the shared instances are put back afterwards, as nested windows may
// open pickers of their own.
bool TFchoose::openEntry(const QString& writeName, const QString& doType, qint64& id) {
  TFchoose* self = Fchoose;
  client::WindowRequest entry{.parent = this, .kind = writeName, .mode = doType, .id = id};
  client::openWindow(QStringLiteral("TFwbaseinfo"), entry);
  Fchoose = self;
  id = entry.id;
  return entry.saved;
}

void TFchoose::reloadOn(const QString& condition) {
  ChooseParam = condition;
  FormShow();
}

void TFchoose::reloadKeepingRow(int row) {
  runList(currentSql_);
  if (row > 0 && row < StringGrid1->rowCount()) StringGrid1->setCurrent(hiddenCols_ + 1, row);
}

void TFchoose::SpeedButton2Click() {
  QString base = ChooseKind.chopped(2);
  const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
  QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.first();
  if (isCustomerKind()) {
    if (!node) {
      ui::information(QStringLiteral("请先选中'零售客户','批发客户','供货商'中的一种,再进行添加。"), this);
      return;
    }
    QTreeWidgetItem* top = node;
    while (top->parent()) top = top->parent();
    base = top->text(0);
  }
  if (node && kGoodsRoots.contains(node->text(0))) base = node->text(0);
  if (isGoodsKind() && refused(QStringLiteral("商品录入权限"))) return;
  if ((isCustomerKind() || ChooseKind == QStringLiteral("员工选择")) && refused(base + QStringLiteral("录入权限"))) return;
  qint64 id = 0;
  if (!openEntry(base + kEntry, kAdd, id)) return;
  reloadOn((isGoodsKind() ? QStringLiteral("goods.id=") : QStringLiteral("id=")) + dialogs::quoted(QString::number(id)));
}

void TFchoose::editRecord() {
  const QString id = currentId();
  if (id.isEmpty()) return;
  if (isCustomerKind()) {
    const QString kind = customerKindOf(id, true);
    if (refused(kind + QStringLiteral("录入权限"))) return;
    qint64 saved = id.toLongLong();
    if (openEntry(kind + kEntry, kModify, saved)) reloadOn(QStringLiteral("id=") + dialogs::quoted(QString::number(saved)));
    return;
  }
  qint64 saved = id.toLongLong();
  if (openEntry(entryKind(), kModify, saved)) reloadKeepingRow(StringGrid1->row());
}

void TFchoose::deleteRecord() {
  const QString id = currentId();
  if (isCustomerKind()) {
    if (id.isEmpty() || !ui::confirm(kAskDelete, this)) {
      runList(currentSql_);
      return;
    }
    const transport::OpenResult r = client::connection().open(
        1, QStringLiteral("select qcysmoney,qcyfmoney,ysmoney,yfmoney from customer where id=?"), {id});
    const QString kind = customerKindOf(id, true);
    if (refused(kind + QStringLiteral("录入权限"))) return;
    if (kind == QStringLiteral("零售客户") && refused(QStringLiteral("零售客户删除权限"))) return;
    bool zero = true;
    if (!r.rows.isEmpty())
      for (const QVariant& v : r.rows.at(0)) zero = zero && (v.isNull() || v.toDouble() == 0);
    if (!zero) {
      ui::information(QStringLiteral("此往来客商的应收应付款不为零，不允许删除。"), this);
      return;
    }
    // The server's writer also refuses lent or borrowed goods and removes the case records.
    const QString reply =
        client::connection().call(QStringLiteral("writeBaseinfo"), {kind + kEntry, QStringLiteral("删除"), id, QString(), QString()})
            .value_or(QString());
    if (reply != QLatin1String("true")) ui::information(reply, this);
    reloadKeepingRow(StringGrid1->row());
    return;
  }
  const int row = StringGrid1->row();
  if (!id.isEmpty() && ui::confirm(kAskDelete, this))
    client::connection().execute(2, QStringLiteral("delete from systemparam where id=?"), {id});
  reloadKeepingRow(row);
}

// Dictionary values list in the order of their ids: a move swaps the values of two rows in one
// statement, so no state between the two rows is ever stored.
void TFchoose::moveValue(int step) {
  const int row = StringGrid1->row();
  const QString a = currentId();
  if (row < 1 || a.isEmpty()) return;
  if (a == QLatin1String("-1")) {
    ui::information(QStringLiteral("请先删除第一行后，再进行此项操作。"), this);
    return;
  }
  const int other = row + step;
  if (other < 1 || other >= StringGrid1->rowCount() || StringGrid1->cell(hiddenCols_, other).isEmpty()) return;
  const QString b = StringGrid1->cell(0, other);
  const transport::OpenResult values =
      client::connection().open(1, QStringLiteral("select id,pvalue from systemparam where id in (?,?)"), {a, b});
  QVariant valueA, valueB;
  for (const QVariantList& v : values.rows) (db::valueText(v.value(0)) == a ? valueA : valueB) = v.value(1);
  client::connection().execute(2, QStringLiteral("update systemparam set pvalue=case when id=? then ? else ? end where id in (?,?)"),
                   {a, valueB, valueA, a, b});
  for (int c = 0; c < StringGrid1->colCount(); ++c) {
    const QString t = StringGrid1->cell(c, row);
    StringGrid1->setCell(c, row, StringGrid1->cell(c, other));
    StringGrid1->setCell(c, other, t);
  }
  for (const auto& [r, id] : {std::pair{row, a}, std::pair{other, b}}) {
    StringGrid1->setCell(0, r, id);
    StringGrid1->setCell(hiddenCols_, r, QString::number(r));
  }
  StringGrid1->setCurrent(hiddenCols_ + 1, other);
}

void TFchoose::searchList() {
  QString kind, order;
  if (isCustomerKind()) {
    kind = QStringLiteral("客商查询");
    order = QStringLiteral(" order by number,name collate PINYIN");
  } else if (isGoodsKind()) {
    kind = QStringLiteral("商品查询");
    order = QStringLiteral(" order by number,name collate PINYIN");
  } else if (ChooseKind == QStringLiteral("短信选择")) {
    kind = QStringLiteral("短信查询");
    order = QStringLiteral(" order by number");
  } else {
    return;
  }
  TFchoose* self = Fchoose;
  TFdialog dialog(this);
  dialog.DialogKind = kind;
  dialog.exec();
  Fchoose = self;
  if (!dialog.Confirmed) return;
  QString sql = baseSql_;
  for (const QString& line : dialog.Results)
    if (!line.trimmed().isEmpty()) sql = dialogs::whereJoined(sql, line);
  runList(sql + order);  // the grid's ticks come from SelectedIds
}

void TFchoose::showDetail() {
  const QString id = currentId();
  if (id.isEmpty()) return;
  if (ChooseKind == kReceivables || ChooseKind == kPayables) {
    const int col = StringGrid1->columnHeaded(QStringLiteral("单据名称"));
    const QString type = col < 0 ? QString() : StringGrid1->cell(col, StringGrid1->row()).trimmed();
    if (!type.isEmpty()) viewDocument(this, type + kEntry, id.toLongLong());
    return;
  }
  if (ChooseKind == kRetailDrafts) {
    viewDocument(this, QStringLiteral("零售单录入"), id.toLongLong());
    return;
  }
  QString kind = entryKind();
  if (isCustomerKind() || ChooseKind == kSameCustomer)
    if (const QString base = customerKindOf(id, false); !base.isEmpty()) kind = base + kEntry;
  if (refused(kind + QStringLiteral("权限"))) return;
  qint64 viewed = id.toLongLong();
  openEntry(kind, kView, viewed);
}

void TFchoose::SpeedButton8Click() {
  if (isDictionary())
    moveValue(-1);
  else
    searchList();
}

void TFchoose::SpeedButton6Click() {
  if (isDictionary())
    moveValue(+1);
  else
    showDetail();
}

void TFchoose::SpeedButton7Click() {
  const QString id = currentId();
  if (id.isEmpty() || refused(QStringLiteral("库存查询权限"))) return;
  bool whole = false;
  const qint64 goodsId = id.toLongLong(&whole);
  if (!whole) return;
  const transport::OpenResult name = client::connection().open(1, QStringLiteral("select name from goods where id=?"), {goodsId});
  {
    db::Connection readset(client::readsetPath());
    dialogs::PrepareStockSpreadHeader(readset, name.rows.isEmpty() ? QString() : db::valueText(name.rows.at(0).value(0)));
  }
  // The work table of the session's scratch store, where the detail window reads it.
  db::Connection& work = printing::sessionStore().tables();
  dialogs::FillStockSpread(client::connection(), work, goodsId);
  TFchoose* self = Fchoose;
  client::WindowRequest detail{.parent = this, .kind = QStringLiteral("商品分布查询"), .arg = QStringLiteral("成本均价")};
  client::openWindow(QStringLiteral("TFqdetail"), detail);
  Fchoose = self;
  work.exec(QStringLiteral("DROP TABLE IF EXISTS readtemp"));
}
