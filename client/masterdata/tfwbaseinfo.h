// The master-data entry window: one record of any master-data kind, added, changed or viewed, its
// fields built at run time from the kind's entry layout. The opener sets WriteName, DoType and, as the
// kind needs, RecordId, ContextArg, PayYear and PayMonth; shows it modally; reads Saved and RecordId;
// frees it.
#pragma once

#include "client/forms/entrylayout.h"
#include "client/forms/recordbuffer.h"
#include "platform/transport/dataset.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

class TFwbaseinfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFwbaseinfo(QWidget* parent = nullptr);
  ~TFwbaseinfo() override;

  // Set by the opener.
  QString WriteName;
  QString DoType;
  qint64 RecordId = 0;  // also out: the id of the record saved last
  QString ContextArg;
  QString PayYear, PayMonth;
  // Read by the opener.
  bool Saved = false;

  // Internal state.
  QString TableName;
  bool AutoNumber = false;
  QString NumberPrefix;
  qint64 NumberCounter = 0;
  bool BatchMode = false;
  // Opening loans: the opening quantity and value the record had when it was read (0 for a new one).
  double OldOpeningQty = 0;
  double OldOpeningMoney = 0;

  // The record being entered, the stored row (or the last one for 上一次的值) and the field rows.
  forms::RecordBuffer Qbaseinfo;
  transport::ClientDataset ClientDataSet1;
  QList<forms::LayoutItem> Fields;

  QFrame* Panel1;
  QScrollArea* ScrollBox1;
  QPushButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton9, *SpeedButton5, *SpeedButton7,
      *SpeedButton6, *SpeedButton8;
  // 业务开单: N1 开零售单, N2 开收款单; 其它记录: N3 积分记录, N4 短信记录, N5 病历记录, N6 备注记录.
  QMenu *PopupMenu1, *PopupMenu2;
  QAction *N1, *N2, *N3, *N4, *N5, *N6;
  // Set once 开零售单 was chosen: 存盘退出 stays disabled for the rest of the window's life.
  bool SaveExitLocked = false;

  // The screen the window sizes itself to; tests set it, empty takes the real screen.
  static std::optional<QSize> ScreenSize;
  // The picture file dialog; tests replace it. Answers the chosen file, empty for none.
  static std::function<QString(QWidget*)> ChoosePictureFile;

  // The open list window's reload of a saved row; empty while no list window is open.
  static std::function<void(qint64 id)> ReloadRowInList;

  // Checks, completes and stores the record; false after telling the user why.
  bool SaveRecord();
  void SpeedButton1Click();  // 存盘退出
  void SpeedButton2Click();  // 存盘继续
  void SpeedButton5Click();  // 批量录入 of lenses, contact lenses and frames

  // Runs on every show and every rebuild: settings, size, fields, caption hints, buttons, view lock.
  void FormShow();
  // Builds the caption, the record and the controls of the kind's fields, sizes the window and sets focus.
  void BuildFields();
  // Takes the field area's controls away at once (they are deleted once the running handler has
  // returned) and builds a fresh record of the same kind.
  void Rebuild();

  // Field handlers.
  void PickButtonClick(QWidget* sender);
  void PickFieldValue(int ord, QWidget* control);
  bool FieldKeyDown(QWidget* control, int key);  // Enter only; answers whether the key was taken
  void LookupEditExit(QWidget* editor);
  void BuildGoodsFullName(QWidget* editor);
  void NameEditExit(QWidget* editor);
  void LoadPictureClick(QWidget* sender);
  void DeletePictureClick(QWidget* sender);
  void SmsTextChange();
  // Entering the opening loans' 成本单价 edit "cbdj": an empty or zero cost proposes the goods' jhprice.
  void CostPriceEnter();
  // 期初借进商品录入 and 期初借出商品录入, saved through writebegininfo with a cost price of their own.
  static bool IsOpeningLoanKind(const QString& kind);

  // Related records, message templates, printing and notices (relatedrecords.cpp).
  void SpeedButton3Click();  // 打印; 回复 on a viewed notice
  void SpeedButton5OtherClick();  // 配镜记录, 销售提成, 插入姓名标记
  void SpeedButton6Click();  // 业务开单; 制镜数量
  void SpeedButton7Click();  // 其它记录; 验光次数
  void SpeedButton9Click();  // 插入签名; 发送短信
  void SendRecordSms();      // 发送短信 to the record's mobile numbers (sendsms.cpp)
  void N1Click();
  void N2Click();
  void N3Click();
  void N4Click();
  void N5Click();
  void N6Click();
  void PreviousNoticeClick();  // 上一条
  void NextNoticeClick();      // 下一条
  void PrintRecord();
  bool NoticeView() const;
  // Where a pop-up menu shows; tests replace it.
  static std::function<void(QMenu*, const QPoint&)> PopupAt;
  // Opens the query window on a kind and argument, modally; tests replace it.
  static std::function<void(QWidget* parent, const QString& kind, const QString& arg)> OpenQuery;

  // The built controls in creation order; the row's input control is the first with its ord.
  QWidget* content() const { return content_; }
  const QList<QWidget*>& builtControls() const { return built_; }
  QWidget* controlByTag(int ord) const;
  QWidget* builtControl(const QString& name) const;
  static int tagOf(const QWidget* w);
  const forms::LayoutItem* fieldByOrd(int ord) const;

  // The kinds whose records carry an automatic number, with the names of their settings rows.
  static QString NumberGroupOf(const QString& kind);
  // The number the server will hand out next: NumberPrefix with the counter's next value, past the
  // numbers already taken (by goods, or by customers of the kind's family).
  QString NumberPreview() const;
  // The full name of a goods record from its parts, as the 商品全名 field composes it.
  static QString GoodsFullName(const QString& kind, const forms::RecordBuffer& record);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows a refusal and puts the focus on the row's input control; answers false.
  bool refuse(const QString& text, const forms::LayoutItem* item = nullptr);
  // Enter that wrapped to the first field saves and closes, as 存盘退出 does.
  void saveIfWrapped();
  bool prepareRecord();
  // One record of a batch: the values given, the composed name, a quiet save and a fresh record.
  bool SaveBatchRecord(const QList<std::pair<QString, QVariant>>& values);
  void applyDefaults();
  void buildControls(int& top);
  void buildCostPrice(int& top, int left);
  // The steps of buildControls: one field's controls each; they answer the right edge of the last.
  int addEdit(const forms::LayoutItem& item, int x, int y, bool lookup, bool picker, bool dateButton);
  int addPickerButton(const forms::LayoutItem& item, int at, int y);
  int addMemo(const forms::LayoutItem& item, int x, int y, int& top);
  int addPicture(const forms::LayoutItem& item, int x, int y, int& top);
  int addCombo(const forms::LayoutItem& item, int x, int y, bool power);
  // Save step of the opening loans: the quantity and cost checked, the opening value and the shown
  // running totals computed. False after telling the user why.
  bool prepareOpeningLoan();
  // The steps of SaveRecord; a check answers false after telling the user why.
  void takeCurrentRetailNumber();
  bool checkRequiredAndDates();
  bool isTakenByAnother();
  bool chooseSameNamedCustomer(qint64& sameNameId);
  bool checkPrescriptionPairs();
  bool checkClass();
  bool checkLensPowers();
  void fillFixedColumns();
  void addPayTotals();
  bool storeRecord(qint64 sameNameId);
  void sizeWindow(int top);
  void initialFocus();
  void setButtonStates();
  void wireRelated();
  void enableRelated(bool found);
  QPoint popupPoint(const QPushButton* b) const;
  QString PayMonthRange() const;  // "yyyy-mm-01:yyyy-mm-31" of the pay line's month
  void openDocument(const QString& kind);
  void payQueryOrMenu(const QString& right, const QString& kind, QPushButton* button, QMenu* menu);
  void lockForView();
  void clearBuilt();
  QWidget* add(QWidget* w, int tag, const QString& name = QString());
  void bind(QWidget* editor, const forms::LayoutItem& item);
  void setFieldText(QWidget* editor, const QString& column, const QString& text);
  QString lookupText(const forms::LayoutItem& item);
  void focusNext();
  QSize screenSize() const;

  QWidget* content_;
  QList<QWidget*> built_;
  bool shown_ = false;
};

// The entry window open now (the innermost), nullptr when none is: the list window and the record
// picker ask it before they reload their rows.
extern TFwbaseinfo* Fwbaseinfo;
