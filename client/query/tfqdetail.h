// The query detail window "查询明细": the rows behind one result row (the documents behind a total,
// a ledger, a monthly comparison, the stock of one goods item per store ...). One window for every
// detail kind: the kind names its query definition (readset rows) and switches the kind's caption,
// buttons, computed columns and footer totals. The opener writes the header's values into the
// kind's 查询条件 rows, fills readtemp for a local kind, sets DetailKind (and DetailWhere, PriceBasis
// or GoodsId), shows it modally and frees it.
#pragma once

#include "platform/transport/client.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QToolButton;

namespace widgets {
class StringGrid;
}

class TFqdetail : public QDialog {
  Q_OBJECT
 public:
  explicit TFqdetail(QWidget* parent = nullptr);
  ~TFqdetail() override;

  // Set by the opener.
  QString DetailKind;
  QString DetailWhere;  // joins and the WHERE clause after the FROM list
  QString PriceBasis;   // 商品分布查询: 进货价, 零售价, 调拨价 or 成本均价
  QString GoodsId;      // 单仓库上下限设置: the goods whose whole-stock limits are set

  // State.
  QString TitlePrefix;    // the last header value that has one
  double DealAmount = 0;  // 成交金额 of the receivable and payable document details
  bool CanSeeCost = false;
  int WidthTotal = 0;     // the columns' widths right after the first build
  // The statement last run and where it ran: the work tables (local) or the server.
  QString LastSql;
  bool LocalMode = false;

  QWidget* ScrollBox1;  // the condition header, display only
  widgets::StringGrid* StringGrid1;
  QFrame* StatusBar1;
  QFrame* Panel2;  // the bottom buttons

  void FormShow();
  // Caption, header, grid columns and buttons from the kind.
  void BuildDetailWindow();
  // The grid's columns from the kind's 查询结果 rows (display settings build them again).
  void BuildGridColumns();
  // Composes and runs the statement, fills the grid, the price basis and the footer.
  void RunDetailQuery();
  // The statement of the kind's columns, tables, DetailWhere, grouping and sort, as RunDetailQuery runs it.
  QString DetailSql() const;
  // A statement read where the window reads: the work tables in local mode, else the server.
  transport::OpenResult ReadDetail(const QString& sql) const;
  void ShowDetailTotals();
  // Stores changed widths and a changed column order in the definition.
  void FormClose();

  // Double-click or Enter on the grid: the kind's row action.
  void StringGrid1DblClick();
  void ViewDocumentClick();
  void DisplaySettingsClick();
  void CloseClick();
  // 自动盘盈盘亏(&V) of 盘盈盘亏: the server writes the 报溢单 and 报损单 drafts of the counted rows.
  void AutoStocktakeClick();
  // The bar's other actions are an object of their own (detailactions.h).
  // The print layout of a kind: the kind less two characters, the two collection details whole, and 打印.
  static QString printLayoutName(const QString& kind);
  // Runs a bottom button's action by its handler name; a handler without a body does nothing.
  virtual void RunAction(const QString& handler);
  static bool actionBuilt(const QString& handler);

  // The texts of the footer panels, left to right.
  QStringList statusTexts() const;
  // The caption a kind gives the window.
  static QString captionOf(const QString& kind);
  // Local mode regardless of the definition.
  static bool forcedLocal(const QString& kind);
  // The window's size on a screen of that size.
  static QSize windowSize(const QSize& screen);
  // Wider than windowSize when the shown columns need it, within the screen's room (as the query
  // window opens).
  void widenForColumns(const QRect& room);

 protected:
  void setVisible(bool visible) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Column {
    QString cfname, efname;
    int width = 0;
    bool computed = false;  // efname holds "truth-": shown, not selected
  };
  class Fill;
  QList<Column> resultColumns(bool selectedOnly) const;
  void buildHeader();
  void buildButtons();
  void applyPriceBasis();
  void setStatusPanels(const QList<QPair<QString, double>>& panels);

  bool shown_ = false;
  bool closed_ = false;
  bool noColumns_ = false;       // told "请选择查询结果。" for this build
  QList<Column> shownColumns_;   // the visible columns of the build, left to right as built
  QList<QLabel*> status_;
  QList<QToolButton*> buttons_;
};
