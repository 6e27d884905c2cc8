// The document list's printing: the grid as it shows, through the print window; and the wiring of
// the list's sort, query and print buttons.
#include "tfcheckinfo.h"

#include "client/documents/printdocument.h"
#include "client/printing/gridprint.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"

#include <QPushButton>

// Connects the list's sort, query and print buttons to their handlers and prints the grid as it
// stands. Each print handler picks only a layout name and a flag for the empty top. The shared
// print method then turns the grid's columns into a data table and opens the print window on it,
// so the paper follows the rows on screen and not a new query.
void TFcheckinfo::wireSortAndPrint() {
  const std::pair<const char*, void (TFcheckinfo::*)()> handlers[] = {
      {"SpeedButton30", &TFcheckinfo::SpeedButton30Click}, {"SpeedButton29", &TFcheckinfo::SpeedButton29Click},
      {"SpeedButton33", &TFcheckinfo::SpeedButton33Click}, {"SpeedButton5", &TFcheckinfo::SpeedButton5Click},
      {"SpeedButton9", &TFcheckinfo::SpeedButton9Click},   {"SpeedButton20", &TFcheckinfo::SpeedButton20Click},
      {"SpeedButton21", &TFcheckinfo::SpeedButton21Click}, {"SpeedButton31", &TFcheckinfo::SpeedButton31Click},
  };
  for (const auto& [name, handler] : handlers) {
    QPushButton* b = button(QString::fromLatin1(name));
    b->setEnabled(true);
    // The handler is captured by value because the local table it comes from is gone when a click
    // arrives.
    connect(b, &QPushButton::clicked, this, [this, handler] { client::guarded([&] { (this->*handler)(); }); });
  }
}

void TFcheckinfo::printList(const QString& layoutName, bool emptyTop) {
  widgets::StringGrid* g = StringGrid1;
  // The last fixed column is the one tested: with two fixed columns it is column 1.
  const int numberColumn = g->fixedCols() - 1;
  // An empty list prints nothing.
  if (g->cell(numberColumn, 1).isEmpty()) return;
  documents::ensurePrintStore();
  printing::PrintStore& store = printing::store();
  printing::GridPrint how;
  how.layoutName = layoutName;
  how.emptyTop = emptyTop;
  how.footerUser = client::sessionUserName();
  // Declared before the table is prepared, so its scope covers the early return as well as the
  // whole run of the print window.
  printing::DataTableGuard guard;
  if (!printing::prepareGridPrint(store.layouts(), store.tables(), printing::printedColumns(*g, numberColumn), how)) return;
  TFprintset w(this);
  w.LayoutName = layoutName;
  w.DataTable = printing::kDataTable;
  w.exec();
}

void TFcheckinfo::SpeedButton5Click() { printList(QStringLiteral("业务草稿打印"), true); }
void TFcheckinfo::SpeedButton9Click() { printList(QStringLiteral("经营历程打印"), true); }
void TFcheckinfo::SpeedButton20Click() { printList(QStringLiteral("未执行进货订单打印"), false); }
void TFcheckinfo::SpeedButton21Click() { printList(QStringLiteral("未执行销售订单打印"), false); }
void TFcheckinfo::SpeedButton31Click() {
  // Both kinds of executed orders share this button; a Mode other than 已处理进货订单 takes the sales
  // layout.
  printList(Mode == QStringLiteral("已处理进货订单") ? QStringLiteral("已执行进货订单打印") : QStringLiteral("已执行销售订单打印"), false);
}
