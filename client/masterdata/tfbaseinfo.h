// The master-data list window: the records of one master-data kind (WriteName, the kind's entry
// layout name such as 零售客户录入) in a grid, where staff add, modify, delete and search them. The
// columns, the table read and the entry window opened all follow from the kind's layout. The opener
// sets WriteName and, for the kinds that use them, ContextArg or PayYear and PayMonth, shows it
// modally and frees it.
#pragma once

#include "platform/transport/dataset.h"

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QToolButton;

namespace db {
class Connection;
}

namespace widgets {
class StringGrid;
}

class TFbaseinfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFbaseinfo(QWidget* parent = nullptr);
  ~TFbaseinfo() override;

  // Set by the opener.
  QString WriteName;
  QString ContextArg;  // 客户病历录入: "id:number:name"; 客户备注录入: "id:name"
  QString PayYear, PayMonth;

  // Working fields.
  QString TableName;
  QString BaseSql;        // the list statement before the kind's filter and order
  QString GoodsQuerySql;  // the last goods search; emptied on every build
  bool ContinuousEnvelopes = false;

  widgets::StringGrid* StringGrid1;
  // The list page's buttons.
  QWidget* ListPage;
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton8, *SpeedButton4, *SpeedButton5,
      *SpeedButton7, *SpeedButton17, *SpeedButton6;
  // The page "pay" of 工资录入, shown instead of the list page.
  QWidget* PayPage;
  QToolButton *SpeedButton9, *SpeedButton10, *SpeedButton11, *SpeedButton12, *SpeedButton14, *SpeedButton15,
      *SpeedButton13;

  // The screen the window sizes itself to; tests set it, empty takes the real screen.
  static std::optional<QSize> ScreenSize;

  // Builds the caption, buttons, columns and statement, and the rows of the kinds read at open.
  // Runs when the window is shown and again after the column settings changed.
  void FormShow();
  void SpeedButton1Click();   // 添加
  void SpeedButton2Click();   // 修改 (also double click and Enter in the grid)
  void SpeedButton3Click();   // 删除
  void SpeedButton8Click();   // 查询
  void SpeedButton4Click();   // 设置
  void SpeedButton5Click();   // 打印: the listed rows through "<kind without 录入>打印" (listprint.cpp)
  void SpeedButton7Click();   // the kind's own action
  void PrintEnvelopes();      // 打印信封 of the partner kinds (listprint.cpp)
  void PrintGoodsLabels();    // 打印标签 of the goods kinds (listprint.cpp)
  // The pay page (paysheet.cpp).
  void SpeedButton9Click();   // 添加
  void SpeedButton10Click();  // 修改
  void SpeedButton11Click();  // 删除
  void SpeedButton12Click();  // 设置, without a rights test
  void SpeedButton14Click();  // 打印工资表
  void SpeedButton15Click();  // 打印工资条
  void SpeedButton17Click();  // 批量修改 of the selected goods
  void SortNotes();           // 排序 of a customer's notes
  void SendMassSms();         // 短信群发 to the listed staff from the current row on (sendsms.cpp)
  // Shows one saved record: mode "添加" takes the next free row, "修改" overwrites the current one.
  void ReloadRow(qint64 id, const QString& mode);

  // The statement the rows were last read with.
  QString ListSql() const { return listSql_; }
  // The kind's search dialog; empty for the kinds without a search.
  static QString SearchDialogKind(const QString& kind);
  static bool IsGoodsKind(const QString& kind);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The pay sheet's year and month as the subtitle of a pay print layout.
  void stateMonth(db::Connection& layouts, const QString& layoutName) const;
  // The select list and table of the kind's shown layout rows.
  QString selectFromLayout();
  // Reads a statement and fills the rows from 1 on; with clearFirst every row is emptied once the
  // result has arrived.
  void runList(const QString& sql, bool clearFirst);
  void fillRows(const transport::ClientDataset& list);
  // The cells of a record as the grid shows them: id, row number, then the fields.
  void writeRow(int row, const transport::ClientDataset& list, int record);
  // The rows below row move up by one; the row that ends the list and the last grid row are emptied.
  void removeRow(int row);
  // The first and last selected rows, or the current row twice.
  std::pair<int, int> selectedRange() const;
  bool deleteRecord(const QString& id);
  // Subject kinds: the name and class switches of the layout, locked for a system subject.
  void resetSubjectLocks(const QString& id);
  int lastRow() const;
  QSize screenSize() const;

  QString listSql_;
  bool shown_ = false;
  TFbaseinfo* previous_;
  std::function<void(qint64)> previousReload_;
};

// The list window open now, nullptr when none is.
extern TFbaseinfo* Fbaseinfo;
