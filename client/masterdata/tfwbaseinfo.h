// The master-data entry window: one record of any master-data kind, added, changed or viewed, its
// fields built at run time from the kind's entry layout. The opener sets WriteName, DoType and, as the
// kind needs, RecordId, ContextArg, PayYear and PayMonth; shows it modally; reads Saved and RecordId;
// frees it.
#pragma once

#include "client/forms/entrylayout.h"
#include "client/masterdata/fieldcontrols.h"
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
  QString NumberPreview;  // the automatic number shown; another text in the field was typed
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

  // Field handlers; the picture buttons, the text message's count and the cost price are the field
  // controls' own (fieldcontrols.h).
  void PickButtonClick(QWidget* sender);
  void PickFieldValue(int ord, QWidget* control);
  bool FieldKeyDown(QWidget* control, int key);  // Enter only; answers whether the key was taken
  void LookupEditExit(QWidget* editor);
  void BuildGoodsFullName(QWidget* editor);
  void NameEditExit(QWidget* editor);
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

  // The fields' controls; the built ones in creation order, the row's input control the first with its ord.
  masterdata::FieldControls& fieldControls() { return controls_; }
  QWidget* content() const { return controls_.content(); }
  const QList<QWidget*>& builtControls() const { return controls_.all(); }
  QWidget* controlByTag(int ord) const { return controls_.byTag(ord); }
  QWidget* builtControl(const QString& name) const { return controls_.byName(name); }
  const forms::LayoutItem* fieldByOrd(int ord) const;
  // The full name of a goods record from its parts, as the 商品全名 field composes it.
  static QString GoodsFullName(const QString& kind, const forms::RecordBuffer& record);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Enter that wrapped to the first field saves and closes, as 存盘退出 does.
  void saveIfWrapped();
  void sizeWindow(int top);
  void wireRelated();
  void focusNext();
  QSize screenSize() const;

  masterdata::FieldControls controls_;
  bool shown_ = false;
};

// The entry window open now (the innermost), nullptr when none is: the list window and the record
// picker ask it before they reload their rows.
extern TFwbaseinfo* Fwbaseinfo;
