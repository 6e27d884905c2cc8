// The picker's record actions: add a record of the kind, change or delete a customer or a dictionary
// value, move dictionary values, search the list, look at the record or document behind a row, and
// the stock of a goods row in every store.
#include "pickerrecords.h"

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
// Joined to a base name to form the entry kind, the name under which layouts and entry windows are
// asked for.
const QString kEntry = QStringLiteral("录入");
const QString kAskDelete = QStringLiteral("数据删除后，将不可恢复，是否真的删除？");
const QString kReceivables = QStringLiteral("应收单据选择");
const QString kPayables = QStringLiteral("应付单据选择");
const QString kRetailDrafts = QStringLiteral("配镜单据选择");
const QString kSameCustomer = QStringLiteral("相同客户选择");
// The order counts: customerKindOf() keeps the last one that matches.
const QStringList kCustomerBases{QStringLiteral("零售客户"), QStringLiteral("批发客户"), QStringLiteral("供货商")};
// Category nodes with an entry kind of their own: adding with 镜片 selected opens 镜片录入, not the
// general kind.
const QStringList kGoodsRoots{QStringLiteral("镜片"), QStringLiteral("镜架"), QStringLiteral("隐形眼镜"),
                              QStringLiteral("服务项目"), QStringLiteral("设备")};

// Rights named after the entry kind that the rights catalogue does not hold: the writer's right of
// that kind stands in, so that users other than the super user can pass.
QString catalogueRight(const QString& right) {
  // The keys must match, character for character, the names that the callers of refused() put
  // together; a right not listed here is tested under its own name.
  static const QHash<QString, QString> standIns{{QStringLiteral("员工录入权限"), QStringLiteral("员工录入")},
                                                {QStringLiteral("科目录入权限"), QStringLiteral("科目录入")},
                                                {QStringLiteral("仓库录入权限"), QStringLiteral("仓库录入")},
                                                {QStringLiteral("短信录入权限"), QStringLiteral("短信录入")}};
  const auto it = standIns.find(right);
  return it == standIns.end() ? right : common::MasterDataEntryRight(*it);
}

bool refused(const QString& right) { return client::sessionRefuses(catalogueRight(right), true); }

// For looking only: whatever the window answers is dropped, and nothing is shown when TFwcheck is
// not linked.
void viewDocument(QWidget* parent, const QString& writeName, qint64 id) {
  client::WindowRequest view{.parent = parent, .kind = writeName, .mode = kView, .id = id};
  client::openWindow(QStringLiteral("TFwcheck"), view);
}

}  // namespace

namespace dialogs {

// Keeps a reference, so the window must outlive it. The button handlers below make a new one for
// each click; anything that has to last between clicks belongs in the window.
PickerRecords::PickerRecords(TFchoose& window) : w_(window) {}

// Swaps the last two characters, 选择, for 录入: 员工选择 becomes 员工录入. ChooseKind must have at least two
// characters.
QString PickerRecords::entryKind() const { return w_.ChooseKind.chopped(2) + kEntry; }

bool PickerRecords::entryKindHasLayout() const {
  return forms::isOpenableKind(client::writesetPath(), entryKind());
}

void PickerRecords::enableActions() {
  const QString k = w_.ChooseKind;
  const bool documentKind = k == kReceivables || k == kPayables || k == kRetailDrafts;
  const bool layout = entryKindHasLayout();
  w_.SpeedButton2->setEnabled(!w_.kind().isAttribute() && !documentKind && k != QStringLiteral("科目选择") && k != kSameCustomer &&
                           layout);
  // Other kinds leave these two buttons in the state they already had.
  if (w_.kind().isDictionary() || w_.kind().isCustomer()) {
    w_.SpeedButton1->setEnabled(w_.ChooseArg != QLatin1String("notedit"));
    w_.SpeedButton5->setEnabled(w_.ChooseArg != QLatin1String("notedit"));
  }
  // For dictionary values these two buttons move the row up and down instead of searching and
  // showing, so they need no layout. The early return also leaves SpeedButton7 untouched.
  if (w_.kind().isDictionary()) {
    w_.SpeedButton8->setEnabled(true);
    w_.SpeedButton6->setEnabled(true);
    return;
  }
  w_.SpeedButton8->setEnabled(!documentKind && k != QStringLiteral("科目选择") && k != kSameCustomer);
  // The record behind a row opens in its entry layout; customers in the layout of their class.
  w_.SpeedButton6->setEnabled(!w_.kind().isAttribute() && (documentKind || w_.kind().isCustomer() || k == kSameCustomer || layout));
  // 库存分布: the stock of a goods row in every store, while several goods are chosen.
  w_.SpeedButton7->setEnabled(k == QStringLiteral("商品选择") && w_.kind().isMultiSelect());
}

// Column 0 holds the record's id. Row 0 is the heading, so an empty result means that no data row
// is current.
QString PickerRecords::currentId() const {
  const int row = w_.StringGrid1->row();
  return row > 0 ? w_.StringGrid1->cell(0, row) : QString();
}

// The customer's kind from its class, each later match replacing an earlier one; underRoot asks
// for the kind as a top-level node ("/零售客户").
QString PickerRecords::customerKindOf(const QString& id, bool underRoot) {
  // A customer that is no longer there gives no row, hence an empty class and an empty kind.
  const transport::OpenResult r = client::connection().open(1, QStringLiteral("select class from customer where id=?"), {id});
  const QString cls = r.rows.isEmpty() ? QString() : db::valueText(r.rows.at(0).value(0));
  QString kind;
  // There is no break, so a class that holds both 零售客户 and 供货商 gives 供货商.
  for (const QString& base : kCustomerBases)
    if (cls.contains(underRoot ? QLatin1Char('/') + base : base)) kind = base;
  return kind;
}

// Shows the entry window; the shared instances are put back afterwards, as nested windows may
// open pickers of their own.
bool PickerRecords::openEntry(const QString& writeName, const QString& doType, qint64& id) {
  // Fchoose is a shared pointer to the current picker. A picker opened from within the entry
  // window may change it, and later code would then work on the wrong window.
  TFchoose* self = Fchoose;
  client::WindowRequest entry{.parent = &w_, .kind = writeName, .mode = doType, .id = id};
  client::openWindow(QStringLiteral("TFwbaseinfo"), entry);
  Fchoose = self;
  // Written back even when nothing was saved, so callers should use it only after a true result.
  // If the window is not linked, id keeps its value and the result is false.
  id = entry.id;
  return entry.saved;
}

void PickerRecords::reloadOn(const QString& condition) {
  w_.ChooseParam = condition;
  w_.FormShow();
}

void PickerRecords::reloadKeepingRow(int row) {
  w_.runList(w_.currentSql_);
  // After the last row was deleted the old number lies past the end, and the cursor stays where
  // runList() left it.
  if (row > 0 && row < w_.StringGrid1->rowCount()) w_.StringGrid1->setCurrent(w_.columns_.hidden() + 1, row);
}

void PickerRecords::addRecord() {
  QString base = w_.ChooseKind.chopped(2);
  const QList<QTreeWidgetItem*> selected = w_.TreeView1->selectedItems();
  QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.first();
  // Customers have no common entry kind: it comes from the class, so a tree node must be selected.
  // The climb to the top-level node turns a subclass under 零售客户 into the entry kind 零售客户录入.
  if (w_.kind().isCustomer()) {
    if (!node) {
      ui::information(QStringLiteral("请先选中'零售客户','批发客户','供货商'中的一种,再进行添加。"), &w_);
      return;
    }
    QTreeWidgetItem* top = node;
    while (top->parent()) top = top->parent();
    base = top->text(0);
  }
  // Looks at the selected node itself, not at its ancestors, so a node further down keeps the
  // general kind.
  if (node && kGoodsRoots.contains(node->text(0))) base = node->text(0);
  // Goods share one right whichever root is chosen; customers and staff are tested under the right
  // of their own base.
  if (w_.kind().isGoods() && refused(QStringLiteral("商品录入权限"))) return;
  if ((w_.kind().isCustomer() || w_.ChooseKind == QStringLiteral("员工选择")) && refused(base + QStringLiteral("录入权限"))) return;
  qint64 id = 0;
  // Goes in as 0, meaning no record yet, and comes back as the id of the new one, on which the
  // list is then reloaded.
  if (!openEntry(base + kEntry, kAdd, id)) return;
  reloadOn((w_.kind().isGoods() ? QStringLiteral("goods.id=") : QStringLiteral("id=")) + dialogs::quoted(QString::number(id)));
}

void PickerRecords::editRecord() {
  const QString id = currentId();
  if (id.isEmpty()) return;
  if (w_.kind().isCustomer()) {
    const QString kind = customerKindOf(id, true);
    if (refused(kind + QStringLiteral("录入权限"))) return;
    qint64 saved = id.toLongLong();
    // A saved customer reloads the list on that one record; the other kinds run the same list
    // again and keep the row.
    if (openEntry(kind + kEntry, kModify, saved)) reloadOn(QStringLiteral("id=") + dialogs::quoted(QString::number(saved)));
    return;
  }
  qint64 saved = id.toLongLong();
  if (openEntry(entryKind(), kModify, saved)) reloadKeepingRow(w_.StringGrid1->row());
}

void PickerRecords::deleteRecord() {
  const QString id = currentId();
  if (w_.kind().isCustomer()) {
    // The list is run again even when there is nothing to delete or the user declines.
    if (id.isEmpty() || !ui::confirm(kAskDelete, &w_)) {
      w_.runList(w_.currentSql_);
      return;
    }
    const transport::OpenResult r = client::connection().open(
        1, QStringLiteral("select qcysmoney,qcyfmoney,ysmoney,yfmoney from customer where id=?"), {id});
    const QString kind = customerKindOf(id, true);
    if (refused(kind + QStringLiteral("录入权限"))) return;
    if (kind == QStringLiteral("零售客户") && refused(QStringLiteral("零售客户删除权限"))) return;
    // Each of the four amounts must be null or zero. If no row came back this stays true, and the
    // decision is left to the server's writer.
    bool zero = true;
    if (!r.rows.isEmpty())
      for (const QVariant& v : r.rows.at(0)) zero = zero && (v.isNull() || v.toDouble() == 0);
    if (!zero) {
      ui::information(QStringLiteral("此往来客商的应收应付款不为零，不允许删除。"), &w_);
      return;
    }
    // The server's writer also refuses lent or borrowed goods and removes the case records.
    const QString reply =
        client::connection().call(QStringLiteral("writeBaseinfo"), {kind + kEntry, QStringLiteral("删除"), id, QString(), QString()})
            .value_or(QString());
    // Only the exact text "true" means success; any other reply is shown to the user as it came.
    if (reply != QLatin1String("true")) ui::information(reply, &w_);
    reloadKeepingRow(w_.StringGrid1->row());
    return;
  }
  // Whatever is not a customer ends here and is deleted from systemparam, so deletion must be
  // offered for no other kind than customers and dictionary values.
  const int row = w_.StringGrid1->row();
  if (!id.isEmpty() && ui::confirm(kAskDelete, &w_))
    client::connection().execute(2, QStringLiteral("delete from systemparam where id=?"), {id});
  reloadKeepingRow(row);
}

// Dictionary values list in the order of their ids: a move swaps the values of two rows in one
// statement, so no state between the two rows is ever stored.
void PickerRecords::moveValue(int step) {
  // step is -1 for up and +1 for down; the row to swap with is the neighbour on that side.
  const int row = w_.StringGrid1->row();
  const QString a = currentId();
  if (row < 1 || a.isEmpty()) return;
  if (a == QLatin1String("-1")) {
    ui::information(QStringLiteral("请先删除第一行后，再进行此项操作。"), &w_);
    return;
  }
  const int other = row + step;
  // Stops at the heading, at the end of the list and at a neighbour whose row number cell is
  // empty.
  if (other < 1 || other >= w_.StringGrid1->rowCount() || w_.StringGrid1->cell(w_.columns_.hidden(), other).isEmpty()) return;
  const QString b = w_.StringGrid1->cell(0, other);
  const transport::OpenResult values =
      client::connection().open(1, QStringLiteral("select id,pvalue from systemparam where id in (?,?)"), {a, b});
  QVariant valueA, valueB;
  // The query promises no order for its two rows, so each value is matched by its id.
  for (const QVariantList& v : values.rows) (db::valueText(v.value(0)) == a ? valueA : valueB) = v.value(1);
  // The values cross over while the ids stay: with 4 "red" and 7 "blue", the rows become 4 "blue"
  // and 7 "red". The parameter order matters: a, the value for a, the value for b, then both ids.
  client::connection().execute(2, QStringLiteral("update systemparam set pvalue=case when id=? then ? else ? end where id in (?,?)"),
                   {a, valueB, valueA, a, b});
  // Mirrors the swap in the grid without running the list again. All columns change places first;
  // the ids and row numbers belong to the position, so the next loop puts them back.
  for (int c = 0; c < w_.StringGrid1->colCount(); ++c) {
    const QString t = w_.StringGrid1->cell(c, row);
    w_.StringGrid1->setCell(c, row, w_.StringGrid1->cell(c, other));
    w_.StringGrid1->setCell(c, other, t);
  }
  for (const auto& [r, id] : {std::pair{row, a}, std::pair{other, b}}) {
    w_.StringGrid1->setCell(0, r, id);
    w_.StringGrid1->setCell(w_.columns_.hidden(), r, QString::number(r));
  }
  // The cursor follows the moved value, so pressing the button again carries the same value on.
  w_.StringGrid1->setCurrent(w_.columns_.hidden() + 1, other);
}

void PickerRecords::searchList() {
  QString kind, order;
  if (w_.kind().isCustomer()) {
    kind = QStringLiteral("客商查询");
    order = QStringLiteral(" order by number,name collate PINYIN");
  } else if (w_.kind().isGoods()) {
    kind = QStringLiteral("商品查询");
    order = QStringLiteral(" order by number,name collate PINYIN");
  } else if (w_.ChooseKind == QStringLiteral("短信选择")) {
    kind = QStringLiteral("短信查询");
    order = QStringLiteral(" order by number");
  } else {
    return;
  }
  // Kept and put back around the dialog for the same reason as in openEntry().
  TFchoose* self = Fchoose;
  TFdialog dialog(&w_);
  dialog.DialogKind = kind;
  dialog.Inputs = {w_.SearchNumber};
  dialog.exec();
  Fchoose = self;
  if (!dialog.Confirmed) return;
  // Starts from the base query and not the current one, so a new search replaces the previous one
  // instead of narrowing it.
  QString sql = w_.baseSql_;
  for (const QString& line : dialog.Results)
    if (!line.trimmed().isEmpty()) sql = dialogs::whereJoined(sql, line);
  // The order clause can only go on last, after all the conditions have been joined in.
  w_.runList(sql + order);  // the grid's ticks come from SelectedIds
}

void PickerRecords::showDetail() {
  const QString id = currentId();
  if (id.isEmpty()) return;
  // These lists mix several document types, so the row's own 单据名称 names the entry kind to open.
  // Without that column, or with a blank cell, nothing opens.
  if (w_.ChooseKind == kReceivables || w_.ChooseKind == kPayables) {
    const int col = w_.StringGrid1->columnHeaded(QStringLiteral("单据名称"));
    const QString type = col < 0 ? QString() : w_.StringGrid1->cell(col, w_.StringGrid1->row()).trimmed();
    if (!type.isEmpty()) viewDocument(&w_, type + kEntry, id.toLongLong());
    return;
  }
  if (w_.ChooseKind == kRetailDrafts) {
    viewDocument(&w_, QStringLiteral("零售单录入"), id.toLongLong());
    return;
  }
  // For customers the kind comes from the class, matched anywhere in it; when no base matches, the
  // kind derived from ChooseKind stays.
  QString kind = entryKind();
  if (w_.kind().isCustomer() || w_.ChooseKind == kSameCustomer)
    if (const QString base = customerKindOf(id, false); !base.isEmpty()) kind = base + kEntry;
  if (refused(kind + QStringLiteral("权限"))) return;
  qint64 viewed = id.toLongLong();
  openEntry(kind, kView, viewed);
}

// The order matters: header first, then the rows in readtemp, then the window that reads both, and
// the table dropped last.
void PickerRecords::showStockSpread() {
  const QString id = currentId();
  if (id.isEmpty() || refused(QStringLiteral("库存查询权限"))) return;
  bool whole = false;
  // An id that is not a whole number ends the action before any query runs.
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
  client::WindowRequest detail{.parent = &w_, .kind = QStringLiteral("商品分布查询"), .arg = QStringLiteral("成本均价")};
  client::openWindow(QStringLiteral("TFqdetail"), detail);
  Fchoose = self;
  // The window is modal, so it has finished reading the table by now.
  work.exec(QStringLiteral("DROP TABLE IF EXISTS readtemp"));
}

}  // namespace dialogs

void TFchoose::SpeedButton2Click() { dialogs::PickerRecords(*this).addRecord(); }

// One button with two meanings: up for dictionary values, search for the rest. enableActions() has
// to enable it with both in mind.
void TFchoose::SpeedButton8Click() {
  if (kind().isDictionary())
    dialogs::PickerRecords(*this).moveValue(-1);
  else
    dialogs::PickerRecords(*this).searchList();
}

// The counterpart: down for dictionary values, the record or document behind the row for the rest.
void TFchoose::SpeedButton6Click() {
  if (kind().isDictionary())
    dialogs::PickerRecords(*this).moveValue(+1);
  else
    dialogs::PickerRecords(*this).showDetail();
}

void TFchoose::SpeedButton7Click() { dialogs::PickerRecords(*this).showStockSpread(); }
