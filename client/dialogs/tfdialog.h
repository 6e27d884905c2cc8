// The one input dialog of the client. The opener sets DialogKind (and Inputs where the kind takes
// them), shows it modally and reads Results (empty: cancelled) or Confirmed. Showing builds the
// controls of the kind; the kinds only return results, their openers act on them.
#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace dialogs {
struct Item;
struct Layout;
}

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TFdialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFdialog(QWidget* parent = nullptr);
  ~TFdialog() override;

  QString DialogKind;
  QStringList Inputs;
  QStringList Results;
  bool Confirmed = false;
  int FailedLogins = 0;

  // Builds the layout of DialogKind; showing the dialog runs it once.
  void BuildControls();
  // A created control by its name, without regard to case.
  QWidget* control(const QString& name) const;

  // Wrong passwords in one login dialog before the program ends.
  static constexpr int kLoginTries = 3;
  // A memo's default height in the dialog's font.
  static constexpr int kMemoHeight = 89;

 public Q_SLOTS:
  void OkClick();
  void CancelClick();
  // A picker button: opens the picker of its tag and writes the choice into the edit of that tag.
  void PickClick();
  // The text-message buttons and the count under the message.
  void ChooseSmsClick();
  void InsertSignatureClick();
  void InsertNameTagClick();
  void SmsTextChange();
  // 职员签到: writes the workstation's time into the label dqtime.
  void ClockTimer();

 protected:
  void setVisible(bool visible) override;
  // Every way of closing passes here; the date range kind keeps its dates first.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLogin();
  void buildCurrentDate();
  void buildChooseAccountSet();
  void buildChangePassword();
  void buildPrintItem();
  void buildSignIn();
  void signIn();
  // The kinds of the layout table (dialogkinds.cpp).
  void buildLayout(const dialogs::Layout& layout);
  void buildRadioGroups(const dialogs::Layout& layout);
  QWidget* addInput(const dialogs::Item& item, int left, int rowTop);
  QWidget* addInputButtons(const dialogs::Item& item, QWidget* input);
  void addFurtherButtons(const dialogs::Layout& layout, QWidget* cancel);
  void confirmLayout(const dialogs::Layout& layout);
  bool passesChecks(const dialogs::Layout& layout, QHash<QString, qint64>& ids);
  bool produceValues(const dialogs::Layout& layout, const QHash<QString, qint64>& ids, QStringList& values);
  void startDateRange();
  // Stores the range through writeinfo; false when the server refused it ("操作失败。" shown).
  bool keepDateRange();

  QGroupBox* addGroupBox(const QString& prompt);
  QLabel* addLabel(const QString& text, int left, int top);
  QLineEdit* addEdit(const QString& name, QLabel* label, int width);
  // Passwords and card numbers show "*" for every character.
  static void maskWithStars(QLineEdit* edit);
  QPlainTextEdit* addMemo(const QString& name, int left, int top, int width);
  // Appends a line to the memo: a new last line, or the whole text of an empty memo.
  void appendLine(const QString& line);
  void registerInput(QWidget* input, bool enterRunsOk);
  // Sizes the group box, places the standard buttons and sizes and centres the window; answers the
  // cancel button, beside which further buttons go.
  QPushButton* finish(int groupWidth, int groupHeight, int extraWidth = 27);
  void placeWindow(int outerWidth, int outerHeight);

  QTimer* Timer1 = nullptr;  // the sign-in clock
  bool built_ = false;
  const dialogs::Layout* layout_ = nullptr;
  QGroupBox* group_ = nullptr;
  QHash<QString, QWidget*> controls_;  // by lower-case name
  QSet<QObject*> okOnEnter_;
  TFdialog* previous_;
};

// The shared instance reference; a dialog puts back the one it replaced when it is freed.
extern TFdialog* Fdialog;
