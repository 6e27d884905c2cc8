// The query window: one window for every query of the navigator. The opener sets QueryKind (and
// optionally QueryArg), shows it modally and frees it. From the kind the window reads its query
// definition (the local readset rows), builds the condition panel, composes and runs the SELECT,
// fills the result grid and the totals and builds the bottom button bar.
#pragma once

#include "client/query/querysql.h"
#include "client/query/reportconditions.h"
#include "platform/transport/client.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QRadioButton;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace widgets {
class StringGrid;
}
namespace db {
class Connection;
}

namespace query {
class AnalysisActions;
class ComputedReports;
class CustomTabPanel;
class StockMatrix;
}  // namespace query

class TFquery : public QDialog {
  Q_OBJECT
 public:
  explicit TFquery(QWidget* parent = nullptr);
  ~TFquery() override;

  // Set by the opener.
  QString QueryKind;
  QString QueryArg;

  // The screen the window sizes itself to; tests set it, empty takes the real screen.
  static std::optional<QSize> ScreenSize;

  // The widgets.
  QTabWidget* PageControl1;
  QWidget* TabSheet1;       // 常用查询
  QWidget* TabSheet2;       // 自定义查询
  QScrollArea* ConditionArea;  // scrolls the condition panel when its lines need more room
  QWidget* ScrollBox1;      // the condition panel
  QToolButton* SpeedButton1;   // 查询(&Q)
  QToolButton* SpeedButton7;   // 按类查询(&T)
  QToolButton* SpeedButton3;   // 条件重置(&R)
  QToolButton* SpeedButton19;  // 条件设置(&S)
  QToolButton* SpeedButton9;   // 帮助(&H), hidden
  QToolButton* SpeedButton6;   // 查询(&Q) of 自定义查询
  QPlainTextEdit* Memo1;       // the custom condition text
  // The custom tab: "(" tick, field and operator lists, ")" tick, 添加, the connectors and the
  // reset, save and load buttons. The value editor "qvalue" is made per field.
  QCheckBox* CheckBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QToolButton* SpeedButton4 = nullptr;   // 添加(&I)
  QRadioButton* RadioButton1 = nullptr;  // 并且
  QRadioButton* RadioButton2 = nullptr;  // 或者
  QToolButton* SpeedButton5 = nullptr;   // 重置(&R)
  QToolButton* Speedutton2 = nullptr;    // 保存条件(&S)
  QToolButton* SpeedButton13 = nullptr;  // 装入条件(&O)
  // By category (categorynavigation.h): the kind's category tree (hidden, loaded at show), the
  // current node (none: the top level) and 按类查询(&T) of the custom tab.
  QTreeWidget* CategoryTree = nullptr;
  QTreeWidgetItem* CategoryNode = nullptr;
  QToolButton* SpeedButton12 = nullptr;
  widgets::StringGrid* StringGrid1;
  QFrame* StatusBar1;
  QFrame* Panel2;  // the bottom button bar
  // 实际数量(&N)'s menu (单个输入, 批量输入), made at its first use (rowactions.h).
  QMenu* PopupMenu1 = nullptr;

  // The handlers, by the controls' names. 按类查询(&T), 上一层(&U) and 下一层(&N) of the common and the
  // custom tab are told apart by caption.
  void SpeedButton7Click(QToolButton* sender);
  void SpeedButton12Click(QToolButton* sender);
  void ComboBox1Change();
  void ComboBox2Change();
  void SpeedButton4Click();
  void Memo1Change();
  void SpeedButton6Click();
  void SpeedButton5Click();
  void Speedutton2Click();
  void SpeedButton13Click();
  // Enter in the custom value editor: 添加, or the field's picker.
  void CustomValueKeyDown(QWidget* editor);
  // Opens the picker of a condition row and writes the chosen value into its edit.
  void PickConditionValue(int tag, QWidget* sender);
  // 打印(&P): the result through the kind's print layout (printLayoutName) and the print window; a
  // matrix prints the selected block when one is chosen.
  void PrintClick(QObject* sender = nullptr);
  // Sorting and ranking (排序): the kind's dialog, the 排序 row of the definition the mode names,
  // then the result again.
  void SortClick(QObject* sender = nullptr);
  // The drill-down: the kind's row action on the current row. Enter on the grid does the same.
  void StringGrid1DblClick(QObject* sender = nullptr);
  void StringGrid1KeyDown(QObject* sender, int key);
  // The one way from the bar buttons and the drill-down to a handler, by its name (queryactions.h);
  // a name the window's table of handlers does not list does nothing. The row actions are objects
  // of their own (rowactions.h).
  virtual void RunAction(const QString& handler, QObject* sender);
  // Whether the named handler acts for this kind; the bar disables the buttons of the others.
  bool ActionAvailable(const QString& handler) const;

  // The steps the handlers and the window's parts run.
  // Prepares the window for the kind; showing runs it once.
  void FormShow();
  void BuildConditionPanel();
  void BuildCustomTab();
  void BuildButtonBar(int top, int left, const QString& mode);
  // 查询 of either tab: the bar in normal mode, the run of the mode (常用一般查询 or 自定义一般查询)
  // under the wait cursor, the price basis of 库存查询, the totals.
  void RunInNormalMode(const QString& mode);
  // The result again as the current mode runs it (display settings, sorting); priceBasis: the
  // chosen price basis of 库存查询 applied again after a plain common run.
  void RunInCurrentMode(bool priceBasis);
  // The common query, the custom query and the client-computed reports (computedreports.h), in
  // mode "一般查询" or "按类查询".
  void RunCommonQuery(const QString& mode);
  void RunCustomQuery(const QString& mode);
  void RunSpecialQuery(const QString& mode);
  // Grid header and fixed columns from the 查询结果 rows of a definition.
  void SetupResultColumns(const QList<query::ResultColumnDef>& rows);
  // Fills grid rows from ResultRow on with the rows of a result.
  void FillResultGrid(const QString& category, const transport::OpenResult& result);
  // The same with the rows of sql read on provider 1, filled batch by batch as they arrive. With
  // clearFirst the grid's rows go once the server has taken the statement, so that a refused
  // statement leaves them.
  void FillResultGridFrom(const QString& category, const QString& sql, bool clearFirst = false);
  // The grid emptied below its header.
  void clearGridRows();
  void ShowTotals();
  // Stock at another price basis (库存查询).
  void ApplyPriceMode();

  // What the window's parts read of it.
  // The texts of the status panels, left to right.
  QStringList statusTexts() const;
  // The controls of the condition panel in creation order (labels included).
  const QList<QPointer<QWidget>>& panelControls() const { return panel_; }
  // The first panel control with a tag, and the edit created right after the label captioned caption.
  QWidget* controlByTag(int tag) const;
  QWidget* editLabelled(const QString& caption) const;
  query::CustomTabPanel& customTab() { return *customTab_; }

  static QString readsetPath();
  static bool isMatrixKind(const QString& kind);
  static bool isLensKind(const QString& kind);
  // The kinds whose result the client computes (RunSpecialQuery) instead of one SELECT.
  static bool isComputedKind(const QString& kind);
  static QString printLayoutName(const QString& kind);

  // The mode and the statements of the current result. ResultSql: the whole text that filled the
  // grid last, grouping and ordering included (empty before the first run); ResultLocal: it read
  // the client's work tables rather than the server. CategoryFilter: the one term of a plain run
  // into a category.
  QString QueryMode;
  QString CurrentSql;
  QString ResultSql;
  bool ResultLocal = false;
  int ResultRow = 1;
  QString CategoryFilter;

  // What the user may see, read at show.
  bool CanSeeCost = false;
  bool CanQueryReceivable = false;
  bool CanQueryPayable = false;
  bool TodayOnly = false;
  bool SingleCustomerOnly = false;
  bool SinglePartnerOnly = false;

  // Settings and choices of the display: 操作界面使用大字体 and 往来对帐中按商品类别显示对帐明细 of
  // the system settings, the queries' own settings, the price basis of 库存查询, and the envelope
  // printer's last choice of a continuous run.
  bool LargeFont = false;
  bool ReconcileByCategory = false;
  bool ShowReversed = true;
  bool ShowZeroBalance = true;
  QString PriceMode;
  QString CommissionBase;
  QString CommissionRate;
  bool ContinuousEnvelopes = false;

  // What a run leaves for the row actions: the store of the stocktake; 迟到早退查询's counts by
  // column ("上午迟到" …), each by employee id, and its period; the store (分店仓库) of the last run
  // of 经营情况查询 (empty in every other kind).
  QString StocktakeStore;
  QHash<QString, QHash<QString, int>> AttendanceCounts;
  QString AttendanceFrom, AttendanceTo;
  QString StoreFilter;

 public Q_SLOTS:
  void SpeedButton1Click();
  void SpeedButton3Click();
  // 条件设置: the layout chooser on the kind's conditions; a saved choice rebuilds the panel.
  void SpeedButton19Click();
  // 显示设置: the layout chooser on the result columns of the mode's definition; a saved choice
  // runs the query again in the same mode.
  void DisplaySettingsClick();
  // Closing: resized columns keep their widths in the definition of the current mode.
  void FormClose();
  void CloseClick();

 protected:
  void setVisible(bool visible) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The parts that read the definition and the work tables through the window's own steps.
  friend class query::AnalysisActions;
  friend class query::ComputedReports;
  friend class query::StockMatrix;

  struct PanelRow {
    int ord = 0;
    QString cfname, wobject, xzname, xzparam, efname, etname, def, content;
    int width = 0, lft = 0, tp = 0;
  };
  class ResultFill;
  class PanelBuilder;
  QList<query::ResultColumnDef> resultRows(const QString& rname) const;
  void widenForColumns();
  const PanelRow* panelRow(int tag) const;
  // A computed report's grid read from the work tables, kept as the result's statement.
  transport::OpenResult readLocalResult(db::Connection& work, const QString& sql);
  void setStatusPanels(const QList<QPair<QString, int>>& panels);
  void moveFocusFrom(QWidget* control, int steps);
  void storeConditionValues(const query::ComposeResult& composed);
  // The kind's FROM list, condition rows with their controls' values (a button's text is its
  // caption), 分组 and 排序.
  void readDefinition(query::ComposeInput& in) const;
  void wireDrillDown();
  void makeCustomControls();
  void placeCustomButtons();
  void fitConditionPanel();

  std::unique_ptr<query::CustomTabPanel> customTab_;
  int panelHeight_ = 0;  // what the condition panel's lines need
  int ColumnWidthTotal = 0;  // the columns' widths when the result was laid out
  bool shown_ = false;
  bool closed_ = false;
  QString panelName_;  // the definition the panel was built from
  QList<PanelRow> panelRows_;
  QList<QPointer<QWidget>> panel_;
  QList<QLabel*> status_;
  TFquery* previous_ = nullptr;
};

// The query window being shown: a window sets it and puts back the one it replaced when freed.
extern TFquery* Fquery;

namespace query {

// Held by an action that opens other windows: Fquery is put back as it was when the action ends.
class KeepFquery {
 public:
  KeepFquery() : kept_(Fquery) {}
  ~KeepFquery() { Fquery = kept_; }
  KeepFquery(const KeepFquery&) = delete;
  KeepFquery& operator=(const KeepFquery&) = delete;

 private:
  TFquery* kept_;
};

}  // namespace query
