// Printing the opening-balance grid: the layout "<kind without 录入>打印" gets the totals of the
// status bar under the table, one column per grid column and the operator, date and page footer;
// the rows the grid shows go into the print data table for the print window.
#include "tfbegininfo.h"

#include "client/printing/gridprint.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"

namespace {

const QString kColon = QStringLiteral("：");

// The 下部 items from the status panels: each total's caption and value, the caption as its name
// without the leading blanks. Totals that no longer exist go, unless the user made them captions.
void provideTotals(db::Connection& layouts, const QString& layoutName, const QStringList& panels) {
  printing::LayoutUpdater updater(layouts, layoutName);
  QStringList names;
  for (int i = 0; i < panels.size(); ++i) {
    const QString caption = panels[i].section(kColon, 0, 0);
    const QString value = panels[i].section(kColon, 1);
    QString name = caption;
    while (name.startsWith(QLatin1Char(' '))) name.remove(0, 1);
    names << name;
    printing::ProvidedItem item{name, value, printing::kind::NameValue, {}, caption, i + 1};
    updater.provideIfMissing(printing::kBottom, item);
    // An existing item keeps its identity: only its value and kind are rewritten.
    item.idstring.clear();
    updater.provide(printing::kBottom, item);
  }
  const std::vector<db::Row> rows = layouts.query(
      "SELECT rowid, cfname, ptype FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ?", {layoutName, printing::kBottom});
  for (const db::Row& r : rows)
    if (!names.contains(r.text("cfname"), Qt::CaseInsensitive) && r.text("ptype") != printing::kind::Name)
      layouts.exec("DELETE FROM printset WHERE rowid = ?", {r.integer("rowid")});
}

}  // namespace

void TFbegininfo::PrintGrid() {
  // An empty grid prints nothing.
  if (StringGrid1->rowCount() < 2 || StringGrid1->cell(1, 1).isEmpty()) return;
  printing::PrintStore& store = printing::sessionStore();
  const QString layoutName = kindCaption() + QStringLiteral("打印");
  // The panel's totals go to the layout's footer items.
  {
    db::Transaction t(store.layouts());
    provideTotals(store.layouts(), layoutName, panelTexts());
    t.commit();
  }
  // Columns (vanished ones deleted, 行号 kept), data and the footer naming whoever prints.
  printing::printShownList(*StringGrid1, layoutName, [&] {
    // The print window, over the rows in the data table.
    TFprintset w(this);
    w.LayoutName = layoutName;
    w.DataTable = printing::kDataTable;
    w.exec();
  });
}
