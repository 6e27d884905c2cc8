// The document entry window: one window for every business document, built at run time from the
// entry layout of its kind (WriteName). The opener sets WriteName, DoType ("添加", "修改", "查看"),
// DocId and optionally PresetValues, shows it modally, reads Changed and FailedRetailId and frees it.
#pragma once

#include "client/documents/documentposting.h"
#include "client/documents/entryshow.h"
#include "client/documents/gridlines.h"
#include "client/documents/headfields.h"
#include "client/documents/moneyfields.h"
#include "client/forms/entrylayout.h"
#include "client/forms/recordbuffer.h"
#include "platform/transport/dataset.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class TFjpchoose;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace widgets {
class StringGrid;
}
namespace documents {
class DocumentPrint;
class HeadItemsBuild;
class LineGridBuild;
}

class TFwcheck : public QDialog {
  Q_OBJECT
 public:
  explicit TFwcheck(QWidget* parent = nullptr);
  ~TFwcheck() override;

  // The window kind.
  QString WriteName;
  QString DoType;
  qint64 DocId = 0;
  std::optional<QStringList> PresetValues;  // name=value items; consumed by the build
  bool Changed = false;
  qint64 FailedRetailId = 0;
  bool AutoNumber = false;
  bool AutoCustomerNumber = false;

  // Settings read at show.
  bool LargeFont = false;
  bool TrackCustomerPrices = false;
  bool FillLastPurchasePrice = true;
  bool TwoDecimals = false;
  bool SaveBeforePrint = false;
  bool GroupWholesaleLines = false;
  bool PostAfterPrint = false;
  bool PrintDirectly = false;
  bool ChoosePrintType = false;
  bool SmsAfterPosting = false;  // the server composes and sends the message (SendAfterSale)
  bool CashierMode = false;
  bool ScannerMode = false;
  double PointsDiscountFloor = 0;
  double MemberDiscount = 0;
  QString MemberLevel;
  // The member-discount warning has been given for the sale being entered: the new one (0) or the
  // stored one of this id; saving and showing it anew do not repeat it.
  bool MemberDiscountTold = false;
  qint64 MemberDiscountToldFor = 0;
  int LastCol = 1, LastRow = 1;
  int GridWidthAtShow = 0;
  QStringList OrderReceivedQuantities;  // goods id = quantity delivered so far
  QStringList LinePointRates;           // line number = the goods' jfl
  QStringList LineDiscountable;         // line number = the goods' ifdz

  // Set by the load.
  bool NumberLocked = false;
  bool StoreLocked = false;
  bool RetailDateLocked = false;
  QString HeadTable, LineTable;
  qint64 DocNumberCounter = 0, CustomerNumberCounter = 0;
  QString AutoNumberText, NewCustomerNumber, CustomerPreset;
  // The stored description when it is the one the save composed: it is composed again at the next save.
  QString ComposedDescription;

  // Grid columns found by caption; 0 when the caption does not occur.
  int QtyCol = 0, PriceCol = 0, RetailPriceCol = 0, AmountCol = 0, DebitCol = 0, StockCol = 0, PointsCol = 0,
      CreditCol = 0, TaxRateCol = 0, TaxCol = 0, DiscountCol = 0, DiscountedPriceCol = 0, UntaxedPriceCol = 0,
      UntaxedAmountCol = 0;

  // The head being entered or viewed, and the data the build read.
  forms::RecordBuffer Qmcheck;
  transport::ClientDataset ClientDataSet1;  // stored or last-numbered head
  transport::ClientDataset ClientDataSet2;  // settings rows of one group
  transport::ClientDataset ClientDataSet3;  // goods or subjects of the stored lines
  transport::ClientDataset ClientDataSet4;  // the last single lookup
  transport::ClientDataset ClientDataSet5;  // stored lines
  transport::ClientDataset ClientDataSet6;  // stock of the document's store
  std::unique_ptr<forms::EntryLayout> Layout;  // the shown head and line items of the kind

  // Fixed controls.
  QFrame* Panel1;
  QScrollArea* ScrollBox1;
  QStackedWidget* Notebook1;
  QPushButton *SpeedButton1, *SpeedButton2, *SpeedButton6, *SpeedButton4, *BitBtn1, *SpeedButton3, *SpeedButton5,
      *SpeedButton12, *SpeedButton13;
  QPushButton *SpeedButton7, *SpeedButton8, *SpeedButton9, *SpeedButton10, *SpeedButton11;
  QMenu *PopupMenu1, *PopupMenu2, *PopupMenu3, *PopupMenu4;
  QAction *N1, *N2, *N3, *N4, *N5, *N6, *N7;

  // Refuses a kind whose layout has no head items ("此类单据的录入格式尚未提供。"): nothing opens.
  int exec() override;
  // Show: settings, layout switches, the build, caption, mode page and locks.
  void FormShow();
  // No line of goods or subjects, no customer taken or named: nothing a draft would keep.
  bool holdsNothing() const;
  // The description the save composes from the shown head and lines (savedocument.cpp).
  QString composedDescription() const;
  // A composed description shown follows the head and lines as they change; a typed one stays.
  void followComposedDescription();
  // Builds the head items, the grid with its stored lines and totals, sizes the window, sets focus.
  void BuildLayout();
  // Frees every control the build created, so a rebuild can create them under the same names.
  void ClearBuilt();
  // Writes changed grid widths back into the layout.
  void FormClose();

  // Stores the document through writecheckinfo (savedocument.cpp); false after telling the user why.
  bool SaveDocument();
  // Prints the document with its print layout (printdocument.cpp): saved first when asked, posted
  // when the settings post with the print.
  void PrintDocument(bool special = false);

  void SpeedButton1Click();  // 存入草稿: save and close
  void SpeedButton2Click();  // 存盘继续: save and start a new blank document
  void SpeedButton4Click();  // 审核入帐: save and post (postdocument.cpp)
  void SpeedButton9Click();  // 红字反冲: reverse a posted document (postdocument.cpp)
  void SpeedButton7Click();  // 上一单据
  void SpeedButton8Click();  // 下一单据
  void showNeighbour(qint64 id, const QString& type);  // the previous or next posted document, right permitting
  void N3Click();            // 删除一行
  // 单据主表设置 and 单据细表设置: the layout chooser on the head or line part; a saved choice rebuilds.
  void N1Click();
  void N2Click();
  // Follow-up documents (receiptfromdocument.cpp): 生成收款单, 生成加工检测单, and the button that offers them.
  void N4Click();
  void N5Click();
  void SpeedButton13Click();
  void wireFollowUps();
  void SpeedButton12Click();  // 打印标签: purchase labels (labelprint.cpp)

  // Head fields (headfields.cpp); their picks, lookups and the customer taken are in head().
  void HeadButtonClick(QWidget* sender);
  bool LookupHeadField(QWidget* sender, int key);  // Enter only; answers whether the key was taken
  void HeadEditExit(QWidget* editor);

  // The line grid (linegrid.cpp); its lines are filled and recalculated in lines().
  bool GridKeyDown(widgets::StringGrid* g, int key, Qt::KeyboardModifiers mods);
  void GridEnter(widgets::StringGrid* g);
  // Ctrl+Tab and Ctrl+Shift+Tab from the grid or its open cell: to the next or the previous head
  // field (Tab and Shift+Tab move between cells). Answers whether the key was taken.
  bool GridLeaveKey(QKeyEvent* event);
  void RecalcGrid(widgets::StringGrid* g, int col, int row);
  void GridExit(widgets::StringGrid* g);
  void GridPickButtonClick(QWidget* button);
  // 批量选择(&B) in the batch kinds: goods of the lens power grid become lines, or an order being
  // changed takes its quantities; 删除一行(&D) in every other kind (batchchoice.cpp).
  void SpeedButton6Click();

  // Totals and the money editors (moneyfields.cpp); the amounts they read are in money().
  void TotalsOfGrid(widgets::StringGrid* g);
  void MoneyEditEnter(QWidget* editor);
  void MoneyEditExit(QWidget* editor);

  // The built controls: in creation order, by tag (ord; the first created), by name.
  QWidget* content() const { return content_; }
  const QList<QWidget*>& builtControls() const { return built_; }
  QWidget* controlByTag(int ord) const;
  QWidget* builtControl(const QString& name) const;
  widgets::StringGrid* grid() const;
  static int tagOf(const QWidget* w);

  // The small objects the handlers call into, each owning one concern.
  documents::HeadFields& head() { return *head_; }
  documents::GridLines& lines() { return *lines_; }
  documents::MoneyFields& money() const { return *money_; }
  documents::EntryShow& showing() { return *showing_; }
  documents::DocumentPosting& posting() { return *posting_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The print reads the amounts the save would store; the builders add the controls they make.
  friend class documents::DocumentPrint;
  friend class documents::HeadItemsBuild;
  friend class documents::LineGridBuild;
  friend class documents::HeadFields;
  friend class documents::GridLines;
  friend class documents::MoneyFields;
  friend class documents::EntryShow;
  friend class documents::DocumentPosting;
  bool saveForPrint();
  void buildButtonPages();
  void buildMenus();
  void loadDocument();
  QWidget* add(QWidget* w, int tag, const QString& name = QString());
  void BitBtn1Press();
  void rebuildCentred();
  // Handler helpers.
  void wireHandlers();
  // The document as typed, and whether the clerk lets it close (asks when it changed since it was loaded).
  QString documentState() const;
  bool mayClose();
  void closeQuietly();
  QString loadedState_;
  bool quietClose_ = false;
  bool handlerEvent(QObject* watched, QEvent* event);
  void focusNext();
  std::unique_ptr<documents::HeadFields> head_;
  std::unique_ptr<documents::GridLines> lines_;
  std::unique_ptr<documents::MoneyFields> money_;
  std::unique_ptr<documents::EntryShow> showing_;
  std::unique_ptr<documents::DocumentPosting> posting_;
  QString wname0_;  // the kind at the start of the show
  QWidget* content_;
  QList<QWidget*> built_;
  bool shown_ = false;
  bool placed_ = false;  // centred by the first show; 存盘继续 and the cashier's next sale keep the place
  bool closing_ = false;
};

// The window of the entry being built, while one is open.
extern TFwcheck* Fwcheck;
