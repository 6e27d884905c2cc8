// The page "pay" of the list window: the pay records of one year and month added, modified and
// deleted, the salary sheet with its totals and the pay stubs.
#include "tfbaseinfo.h"

#include "client/dialogs/tfset.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/printing/gridprint.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

namespace {

const QString kPayKind = QStringLiteral("工资录入");

// The pay records' FROM part on: the pay table and the month's filter of the list's statement.
QString payFromPart(const QString& sql) {
  const qsizetype at = sql.indexOf(QStringLiteral(" from "), 0, Qt::CaseInsensitive);
  return at < 0 ? QString() : sql.mid(at + 1);
}

bool hasListedRows(const widgets::StringGrid& g) { return g.rowCount() > 1 && !g.cell(1, 1).isEmpty(); }

void printPayLayout(QWidget* parent, const QString& layoutName) {
  TFprintset w(parent);
  w.LayoutName = layoutName;
  w.DataTable = printing::kDataTable;
  w.exec();
}

}  // namespace

void TFbaseinfo::SpeedButton9Click() {
  TFwbaseinfo entry(this);
  entry.WriteName = kPayKind;
  entry.PayYear = PayYear;
  entry.PayMonth = PayMonth;
  entry.DoType = QStringLiteral("添加");
  entry.exec();
  if (entry.Saved) FormShow();
}

void TFbaseinfo::SpeedButton10Click() { SpeedButton2Click(); }

void TFbaseinfo::SpeedButton11Click() {
  const int row = StringGrid1->row();
  const QString id = row > 0 ? StringGrid1->cell(0, row) : QString();
  if (id.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("数据删除后，将不可恢复，是否真的删除？"), this)) return;
  // Through the master-data writer: one record by id, under the pay right on the server.
  const QString reply = client::connection()
                            .call(QStringLiteral("writeBaseinfo"), {kPayKind, QStringLiteral("删除"), id, QString(), QString()})
                            .value_or(QString());
  if (reply != QLatin1String("true")) {
    ui::information(reply == QLatin1String("false") ? QStringLiteral("操作失败。") : reply, this);
    return;
  }
  FormShow();
  StringGrid1->setCurrent(2, std::min(row, StringGrid1->rowCount() - 1));
}

void TFbaseinfo::SpeedButton12Click() {
  TFset set(this);
  set.SetKind = QStringLiteral("录入");
  set.LayoutName = kPayKind;
  set.WritesetPart = QStringLiteral("主表");
  set.exec();
  if (set.Saved) FormShow();
}

// The sheet's month under its title: the subtitle names it at every print.
void TFbaseinfo::stateMonth(db::Connection& layouts, const QString& layoutName) const {
  layouts.exec(QStringLiteral("UPDATE printset SET cfname = ? WHERE pname = ? COLLATE NOCASE AND setname = '小标题'"),
               {QString(PayYear + QStringLiteral("年") + PayMonth + QStringLiteral("月")), layoutName});
}

void TFbaseinfo::SpeedButton14Click() {
  if (!hasListedRows(*StringGrid1)) return;
  const QString layoutName = QStringLiteral("工资表打印");
  // Totals over every record of the month on the server, whatever columns the grid shows.
  const transport::OpenResult records =
      client::connection().open(1, QStringLiteral("select yfmoney, ykmoney, sfmoney ") + payFromPart(ListSql()));
  double sums[3] = {0, 0, 0};
  for (const auto& r : records.rows)
    for (int i = 0; i < 3; ++i) sums[i] += db::valueReal(r.value(i));
  printing::PrintStore& store = printing::sessionStore();
  {
    db::Transaction t(store.layouts());
    printing::LayoutUpdater L(store.layouts(), layoutName);
    const QString captions[3] = {QStringLiteral("应发合计"), QStringLiteral("应扣合计"), QStringLiteral("实发合计")};
    for (int i = 0; i < 3; ++i)
      L.provide(printing::kBottom, {captions[i], db::formatReadable(sums[i]), printing::kind::NameValue, {}, captions[i], 1, 50});
    stateMonth(store.layouts(), layoutName);
    t.commit();
  }
  printing::printShownList(*StringGrid1, layoutName, [&] { printPayLayout(this, layoutName); });
}

void TFbaseinfo::SpeedButton15Click() {
  if (!hasListedRows(*StringGrid1)) return;
  const QString layoutName = QStringLiteral("工资条打印");
  printing::PrintStore& store = printing::sessionStore();
  printing::GridPrint how;
  how.layoutName = layoutName;
  how.deleteVanished = true;
  how.footerUser = client::sessionUserName();
  how.extraColumn = QStringLiteral("签字");
  how.titleRecords = true;
  stateMonth(store.layouts(), layoutName);
  printing::DataTableGuard guard;
  if (!printing::prepareGridPrint(store.layouts(), store.tables(), printing::printedColumns(*StringGrid1, 1), how)) return;
  printPayLayout(this, layoutName);
}
