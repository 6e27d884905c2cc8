// The document list window: drafts, business templates, the business history of a date range, the
// open purchase, sales and retail orders and the executed orders of a date range. The opener sets
// Mode (and DateFrom, DateTo, KindFilter where the mode takes them), shows it modally and frees it.
// The rows come from the server; the columns, captions, widths, tables and stored ordering of each
// list come from its query definition in the local readset table.
#pragma once

#include "platform/transport/dataset.h"

#include <QDialog>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace documents {

// The operator's data scope of the drafts and the history: the ids of the stores named in the user's
// row (0 for a name no store has; none: every store) and the sales scope.
struct ListScope {
  QVariantList storeIds;
  QString sell;
};
struct ListRequest {
  QString mode, dateFrom, dateTo, kindFilter;
  bool showReversed = true;
  std::optional<ListScope> scope;  // none for the super user
};
// A list's statement, every value bound; baseQuery (the executed orders) stops before the ordering.
struct ListStatement {
  QString sql;
  QVariantList params;
  QString baseQuery;
  QVariantList baseParams;
};
// The statement of a list from its definition in the readset table at readset.
ListStatement listStatement(const QString& readset, const ListRequest& request);

}  // namespace documents

class QFrame;
class QPushButton;
class QStackedWidget;

namespace widgets {
class StringGrid;
}

class TFcheckinfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFcheckinfo(QWidget* parent = nullptr);

  // Set by the opener.
  QString Mode;
  QString DateFrom, DateTo;  // inclusive bounds on maincheck.rq (经营历程 and the executed orders)
  QString KindFilter;        // a document type name: the drafts and the history list only that type

  // Kept by the window.
  bool ShowReversed = true;  // false: the history leaves out reversed documents
  QString BaseQuery;         // executed orders: the statement before its ordering ...
  QVariantList BaseParams;   // ... and the values bound into it
  int ColumnWidthTotal = 0;  // the grid's width sum right after the last build
  transport::ClientDataset List;  // the rows of the last build, in list order

  QFrame* Panel1;
  QStackedWidget* Notebook1;
  widgets::StringGrid* StringGrid1;
  // The buttons by name (SpeedButton1 … SpeedButton33).
  QHash<QString, QPushButton*> buttons;
  QPushButton* button(const QString& name) const { return buttons.value(name); }

  // The query definition, caption and button page of a mode; empty for an unknown mode.
  static QString definitionOf(const QString& mode);
  static QString captionOf(const QString& mode);
  static QString pageOf(const QString& mode);
  // The window size on a screen of the size given.
  static QSize windowSize(QSize screen);

  // Builds the list: size, caption and page, the statement from the definition, the grid.
  void FormShow();
  // Runs FormShow again and selects the row of the same index, or the last row.
  void Rebuild();
  // Writes the widths of the grid columns into the definition when their sum changed.
  void FormClose();
  // The row's main action of the mode (double click and Enter).
  void StringGrid1DblClick();

  // Opening (修改, 查看凭证, 查看订单) and deleting (删除) the selected document.
  void SpeedButton2Click();   // draft
  void SpeedButton7Click();   // posted document
  void SpeedButton10Click();  // open purchase order
  void SpeedButton14Click();  // open sales or retail order
  void SpeedButton22Click();  // template
  void SpeedButton25Click();  // executed order
  void SpeedButton3Click();   // delete a draft
  void SpeedButton18Click();  // delete a purchase order
  void SpeedButton19Click();  // delete a sales or retail order
  void SpeedButton23Click();  // delete a template

  // Posting, reversal, corrections and documents made from the selected row (listactions.cpp).
  void SpeedButton4Click();   // post every listed draft
  void SpeedButton8Click();   // red-letter reversal
  void SpeedButton28Click();  // corrections of a posted document
  void SpeedButton27Click();  // template from a posted document
  void SpeedButton11Click();  // purchase from an open purchase order
  void SpeedButton15Click();  // sale from an open sales or retail order
  void SpeedButton24Click();  // document from a template
  void SpeedButton12Click();  // purchase order set executed
  void SpeedButton16Click();  // sales or retail order set executed
  // Sorting the drafts and the history, narrowing the executed orders.
  void SpeedButton30Click();
  void SpeedButton29Click();
  void SpeedButton33Click();
  // Printing the list as the grid shows it: drafts, history, open purchase and sales orders,
  // executed orders.
  void SpeedButton5Click();
  void SpeedButton9Click();
  void SpeedButton20Click();
  void SpeedButton21Click();
  void SpeedButton31Click();

  // The selected row's document id (grid column 0); empty on an empty row.
  QString SelectedId() const;
  // The selected row's text in the column of that heading, wherever the user moved it; empty when
  // the grid has no such column.
  QString SelectedText(const QString& heading) const;
  // A command that needs a row says so when none is chosen (an empty list, a blank row).
  bool noRowChosen();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::optional<documents::ListScope> scope() const;
  void fill();
  void fillRows();
  void wireSortAndPrint();
  void storeOrdering(const QString& definition, const QString& choice);
  void printList(const QString& layoutName, bool emptyTop);
  // The entry window on the selected document; rebuilds when asked to or when it reports a change.
  struct Opened {
    bool changed = false;
    qint64 failedRetailId = 0;
  };
  Opened openSelected(const QString& writeName, const QString& doType);
  bool entryAllowed(const QString& writeName);
  void deleteSelected(const QString& question);
  void shiftUp(int row);
  QString headType(const QString& id) const;
  bool built_ = false;
  bool placed_ = false;  // sized and centred by the first show; a rebuild keeps the user's place
};

namespace documents {

// Registers the list window and the list commands' own steps (type choice, date range, the purchase
// order for negative stock) with the main window's command table.
void registerDocumentLists();

}  // namespace documents
