/*
 * Edits the system settings in a modal window whose controls are found by object name. The
 * constructor builds the pages; common::SettingsCatalogue then ties each setting to a control name
 * and a form, and FormShow, which fills the controls from systemset, and SettingsText, which
 * gathers them again, both walk that catalogue. A setting thus needs a control of its name and of
 * the type its form implies, and a new form needs a case in both methods. The discount tiers are
 * not catalogue entries: they live in the grid and are read and sent separately. SpeedButton1Click
 * sends the gathered text to xtpz.
 */
#include "tfsystemconfig.h"

#include "client/dialogs/tfchoose.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/commands/commandtable.h"
#include "client/widgets/speedbutton.h"
#include "client/widgets/stringgrid.h"
#include "common/catalogue.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>

#include <climits>

namespace {

using common::CatalogueSetting;
using common::SettingForm;

// Shared by the display, the reading and the sending of times, so a time sent in this form can be
// read back.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
// The index is the grid row of the level on the points page, which is why the empty entry comes
// first; in the combo box that entry lets the user choose no level.
const QStringList kLevels = {QString(),           QStringLiteral("一级会员"), QStringLiteral("二级会员"),
                             QStringLiteral("三级会员"), QStringLiteral("四级会员"), QStringLiteral("五级会员"),
                             QStringLiteral("六级会员"), QStringLiteral("七级会员")};

// Check boxes whose caption is not their setting's key.
const QHash<QString, QString>& ownCaptions() {
  // Looked up by control name with exact case, unlike settingOf, which ignores case.
  static const QHash<QString, QString> captions = {{QStringLiteral("CheckBox11"), QStringLiteral("自动打折")},
                                                   {QStringLiteral("CheckBox31"), QStringLiteral("自动接收短信")},
                                                   {QStringLiteral("CheckBox32"), QStringLiteral("客户生日定时自动发送")},
                                                   {QStringLiteral("CheckBox33"), QStringLiteral("客户复查定时自动发送")},
                                                   {QStringLiteral("CheckBox38"), QStringLiteral("零售单审核后自动发送")}};
  return captions;
}

// Null when no setting names the control; check() then falls back on the control's own name.
const CatalogueSetting* settingOf(const QString& control) {
  for (const CatalogueSetting& s : common::SettingsCatalogue())
    if (s.control.compare(control, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

// Builds the controls of one tab at fixed places.
class Page {
 public:
  // A short-lived helper: the widgets belong to their Qt parents and stay when the Page goes out
  // of scope.
  Page(QTabWidget* tabs, const QString& caption) : w_(new QWidget(tabs)) { tabs->addTab(w_, caption); }
  QWidget* widget() const { return w_; }

  QLabel* label(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    // Three pixels lower than the y given, so that the text lines up with a 21 high field placed
    // at the same y.
    l->move(x, y + 3);
    l->adjustSize();
    return l;
  }
  QLineEdit* edit(QWidget* parent, const QString& name, int x, int y, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, width, 21);
    return e;
  }
  QSpinBox* spin(QWidget* parent, const QString& name, int x, int y, int width, int min, int max, int start) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range comes before the value, because QSpinBox holds a value to its current range and
    // starts out with 0 to 99.
    s->setRange(min, max);
    s->setValue(start);
    s->setGeometry(x, y, width, 21);
    return s;
  }
  QCheckBox* check(QWidget* parent, const QString& name, int x, int y) {
    const CatalogueSetting* s = settingOf(name);
    // The caption is the own one if listed, else the setting's key, else the control name.
    auto* c = new QCheckBox(ownCaptions().value(name, s ? s->key : name), parent);
    c->setObjectName(name);
    c->move(x, y);
    c->adjustSize();
    return c;
  }
  QTimeEdit* time(QWidget* parent, const QString& name, int x, int y) {
    // Nine o'clock is what stands until FormShow sets the time.
    auto* t = new QTimeEdit(QTime(9, 0, 0), parent);
    t->setObjectName(name);
    t->setDisplayFormat(kTimeFormat);
    t->setGeometry(x, y, 90, 21);
    return t;
  }
  QPlainTextEdit* memo(QWidget* parent, const QString& name, int x, int y, int width, int height) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setGeometry(x, y, width, height);
    return m;
  }

 private:
  QWidget* w_;
};

// A stored memo text: lines joined by CR LF (earlier builds also ended the last); the window shows the lines.
QString memoLines(const QString& stored) {
  QString text = stored;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // One final line break is dropped, not all of them: "a\r\nb\r\n" shows as two lines, a and b,
  // with no empty third.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}
// Lines joined by CR LF, with no line break after the last: a message text ends where it was typed.
QString storedLines(const QString& shown) {
  if (shown.isEmpty()) return {};
  // The edit gives bare line feeds, so "a\nb" goes out as "a\r\nb", the form memoLines undoes.
  return shown.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
}

}  // namespace

TFsystemconfig::TFsystemconfig(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fsystemconfig"));
  setWindowTitle(QStringLiteral("系统配置"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  // The tabs take the upper 345 pixels and the buttons stand at 350, so the heights here and in
  // addButtons belong together.
  setFixedSize(565, 378);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(0, 0, 565, 345);
  // The eight tabs fit the window's width without scroll buttons.
  PageControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 5px; }"));

  addCompanyPage();
  addNumberingPage();
  addStartupPage();
  addPrintPage();
  addPointsPage();
  addQueryPage();
  addOtherPage();
  addMessagePage();
  // Last, because it looks up edits and spin boxes made by the pages above and uses the results
  // unchecked.
  addButtons();
}

// The page 本单位信息.
void TFsystemconfig::addCompanyPage() {
  Page p(PageControl1, QStringLiteral("本单位信息"));
  auto* panel = new QFrame(p.widget());
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(8, 8, 545, 300);
  // Label and object name of each edit. The name, not the place, ties an edit to its setting, so
  // rows can be moved; their order is also the order in which Enter walks through them, since
  // focus follows creation.
  const QList<std::pair<QString, QString>> rows = {
      {QStringLiteral("单位全名"), QStringLiteral("Edit1")},  {QStringLiteral("单位电话"), QStringLiteral("Edit2")},
      {QStringLiteral("单位地址"), QStringLiteral("Edit3")},  {QStringLiteral("邮编"), QStringLiteral("Edit12")},
      {QStringLiteral("税号"), QStringLiteral("Edit4")},      {QStringLiteral("开户银行"), QStringLiteral("Edit5")},
      {QStringLiteral("帐号"), QStringLiteral("Edit6")},      {QStringLiteral("网址"), QStringLiteral("Edit13")},
      {QStringLiteral("电子邮件"), QStringLiteral("Edit14")}};
  for (int i = 0; i < rows.size(); ++i) {
    // Nine rows 31 apart put the last at 14 + 8 * 31 = 262, and its edit ends at 283, inside the
    // 300 high panel.
    p.label(panel, rows[i].first, 24, 14 + i * 31);
    p.edit(panel, rows[i].second, 100, 14 + i * 31, 410);
  }
}

// The page 自动编号配置.
void TFsystemconfig::addNumberingPage() {
  Page p(PageControl1, QStringLiteral("自动编号配置"));
  const QStringList boxes = {QStringLiteral("零售客户自动编号配置"), QStringLiteral("批发客户自动编号配置"),
                             QStringLiteral("供货商自动编号配置"), QStringLiteral("商品自动编号配置"),
                             QStringLiteral("单据自动编号配置")};
  // The position fixes the names: the first box gets Edit7 and SpinEdit1, the fifth Edit11 and
  // SpinEdit5. Reordering the captions would put them over another setting's fields.
  for (int i = 0; i < boxes.size(); ++i) {
    auto* g = new QGroupBox(boxes[i], p.widget());
    g->setGeometry(8, 4 + i * 62, 545, 56);
    p.label(g, QStringLiteral("编号前缀"), 16, 22);
    p.edit(g, QStringLiteral("Edit%1").arg(7 + i), 76, 22, 180);
    p.label(g, QStringLiteral("当前号码"), 290, 22);
    // What the numbering counts on: a negative or larger counter would give no number.
    p.spin(g, QStringLiteral("SpinEdit%1").arg(1 + i), 350, 22, 140, 0, int(common::kMaxAutoNumberCounter), 0);
  }
}

// The page 启动配置.
void TFsystemconfig::addStartupPage() {
  Page p(PageControl1, QStringLiteral("启动配置"));
  int y = 14;
  for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox10"}) {
    p.check(p.widget(), QString::fromLatin1(name), 16, y);
    y += 30;
  }
  // Back to the top for the right-hand column; after its four boxes y is 134, where the reminder
  // days go.
  y = 14;
  for (const char* name : {"CheckBox17", "CheckBox18", "CheckBox27", "CheckBox12"}) {
    p.check(p.widget(), QString::fromLatin1(name), 290, y);
    y += 30;
  }
  p.label(p.widget(), QStringLiteral("客户生日提前提醒天数"), 290, y);
  // The full int range, so FormShow's range test turns away just those numbers that an int cannot
  // hold.
  p.spin(p.widget(), QStringLiteral("SpinEdit6"), 424, y, 80, INT_MIN, INT_MAX, 0);
  y += 30;
  p.label(p.widget(), QStringLiteral("会员级别"), 290, y);
  auto* levels = new QComboBox(p.widget());
  levels->setObjectName(QStringLiteral("ComboBox1"));
  levels->addItems(kLevels);
  // Adding items to an empty combo box selects the first, so the choice is cleared afterwards. It
  // stays clear when the setting has no row or holds an unknown level, and is then sent as an
  // empty text.
  levels->setCurrentIndex(-1);
  levels->setGeometry(350, y, 154, 21);
}

// The page 打印配置.
void TFsystemconfig::addPrintPage() {
  Page p(PageControl1, QStringLiteral("打印配置"));
  int y = 14;
  for (const char* name :
       {"CheckBox6", "CheckBox7", "CheckBox8", "CheckBox9", "CheckBox21", "CheckBox28", "CheckBox36", "CheckBox37"}) {
    p.check(p.widget(), QString::fromLatin1(name), 16, y);
    y += 30;
  }
}

// The page 积分打折配置.
void TFsystemconfig::addPointsPage() {
  Page p(PageControl1, QStringLiteral("积分打折配置"));
  StringGrid1 = new widgets::StringGrid(p.widget());
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setColCount(3);
  // One heading row above the tiers, so tier rows run from 1 to kTierRows; SettingsText uses the
  // same numbers in its item names.
  StringGrid1->setRowCount(kTierRows + 1);
  StringGrid1->setFixedCols(1);
  StringGrid1->setColWidth(0, 70);
  StringGrid1->setColWidth(1, 164);
  StringGrid1->setColWidth(2, 126);
  StringGrid1->setDefaultRowHeight(17);
  StringGrid1->setColumnEditable(1, true);
  StringGrid1->setColumnEditable(2, true);
  StringGrid1->setEditing(true);
  StringGrid1->setGeometry(8, 8, 384, 170);
  // Lets eventFilter move the current cell on Enter instead of leaving the key to the grid.
  StringGrid1->installEventFilter(this);
  connect(StringGrid1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // Enter in the cell editor submits; it moves on as Enter on the grid does.
            if (hint == QAbstractItemDelegate::SubmitModelCache)
              QCoreApplication::postEvent(StringGrid1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
          });

  auto* discount = p.check(p.widget(), QStringLiteral("CheckBox11"), 404, 14);
  // The captions come from the same constants that FormShow compares the stored basis with. Both
  // buttons share a parent, so Qt lets just one of them be on.
  RadioButton1 = new QRadioButton(QString::fromUtf8(common::kBasisPoints), p.widget());
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setGeometry(416, 40, 140, 20);
  // Stands as the choice when the stored basis is neither of the two texts.
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(QString::fromUtf8(common::kBasisLevel), p.widget());
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setGeometry(416, 64, 140, 20);
  Q_UNUSED(discount);

  int y = 188;
  p.label(p.widget(), QStringLiteral("介绍人能获得所介绍客户积分的比率(0.00)"), 8, y);
  p.edit(p.widget(), QStringLiteral("Edit18"), 250, y, 60);
  p.check(p.widget(), QStringLiteral("CheckBox39"), 330, y + 2);
  y += 30;
  p.label(p.widget(), QStringLiteral("客户每购买一次商品所能获得的积分"), 8, y);
  p.edit(p.widget(), QStringLiteral("Edit17"), 250, y, 60);
  y += 30;
  p.label(p.widget(), QStringLiteral("积分变为零的条件：折扣小于"), 8, y);
  p.edit(p.widget(), QStringLiteral("Edit16"), 250, y, 60);
  y += 30;
  auto* byAmount = p.check(p.widget(), QStringLiteral("CheckBox41"), 8, y + 2);
  // Placed from the measured end of the check box, whose width depends on its caption and the
  // font.
  p.edit(p.widget(), QStringLiteral("Edit19"), byAmount->geometry().right() + 6, y, 60);
}

// The page 查询配置.
void TFsystemconfig::addQueryPage() {
  Page p(PageControl1, QStringLiteral("查询配置"));
  p.check(p.widget(), QStringLiteral("CheckBox26"), 16, 14);
  p.check(p.widget(), QStringLiteral("CheckBox25"), 16, 44);
}

// The page 其它配置.
void TFsystemconfig::addOtherPage() {
  Page p(PageControl1, QStringLiteral("其它配置"));
  int y = 8;
  // Twelve boxes need the closer step of 25: the last stands at 8 + 11 * 25 = 283. At the 30 used
  // on other pages it would be at 338, too low for a tab widget 345 high with its tab bar.
  for (const char* name : {"CheckBox13", "CheckBox14", "CheckBox15", "CheckBox16", "CheckBox19", "CheckBox20",
                           "CheckBox22", "CheckBox23", "CheckBox24", "CheckBox29", "CheckBox30", "CheckBox45"}) {
    p.check(p.widget(), QString::fromLatin1(name), 12, y);
    y += 25;
  }
  y = 8;
  for (const char* name : {"CheckBox34", "CheckBox35", "CheckBox40", "CheckBox42", "CheckBox43", "CheckBox44"}) {
    p.check(p.widget(), QString::fromLatin1(name), 290, y);
    y += 25;
  }
}

// The page 短信配置.
void TFsystemconfig::addMessagePage() {
  Page p(PageControl1, QStringLiteral("短信配置"));
  QWidget* w = p.widget();
  p.check(w, QStringLiteral("CheckBox31"), 8, 10);
  p.label(w, QStringLiteral("自动接收短信的时间间隔"), 150, 8);
  // The starting 5 remains when neither the stored value nor the catalogue's default can be used.
  p.spin(w, QStringLiteral("SpinEdit7"), 290, 8, 70, 0, 60000, 5);
  p.label(w, QStringLiteral("分钟"), 366, 8);
  using widgets::speedButton;
  struct Row {
    const char *box, *time, *memo, *button, *caption;
  };
  // One block of controls per kind of message; a null time means the block has no sending time.
  // The last digit of the memo name chooses the member that keeps the button, so Memo2 goes with
  // SpeedButton3, and renaming a memo would upset that.
  const Row rows[] = {{"CheckBox32", "DateTimePicker1", "Memo1", "SpeedButton9", "选择短信(&X)"},
                      {"CheckBox33", "DateTimePicker2", "Memo2", "SpeedButton3", "选择短信(&D)"},
                      {"CheckBox38", nullptr, "Memo3", "SpeedButton4", "选择短信(&D)"}};
  int y = 38;
  for (const Row& r : rows) {
    p.check(w, QString::fromLatin1(r.box), 8, y + 2);
    if (r.time) {
      p.label(w, QStringLiteral("发送时间"), 190, y);
      p.time(w, QString::fromLatin1(r.time), 250, y);
    }
    p.label(w, QStringLiteral("短信内容"), 8, y + 24);
    auto* memo = p.memo(w, QString::fromLatin1(r.memo), 64, y + 24, 380, 44);
    auto* button = speedButton(QString::fromLatin1(r.button), QString::fromUtf8(r.caption), QStyle::SP_FileDialogContentsView, w);
    button->setGeometry(452, y + 24, 100, 22);
    // The memo pointer is captured by value, as the variable is a new one in each pass and the
    // click comes long after.
    connect(button, &QToolButton::clicked, this, [this, memo] { chooseMessage(memo); });
    (r.memo[4] == '1' ? SpeedButton9 : r.memo[4] == '2' ? SpeedButton3 : SpeedButton4) = button;
    y += 80;
  }
  p.label(w, QStringLiteral("短信签名"), 8, y);
  p.edit(w, QStringLiteral("Edit15"), 64, y, 200);
}

// 确定 and 取消, and the controls where Enter moves on.
void TFsystemconfig::addButtons() {
  using widgets::speedButton;
  SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("确定(&O)"), QStyle::SP_DialogOkButton, this);
  SpeedButton2 = speedButton(QStringLiteral("SpeedButton2"), QStringLiteral("取消(&C)"), QStyle::SP_DialogCancelButton, this);
  SpeedButton1->setGeometry(395, 350, 75, 22);
  SpeedButton2->setGeometry(480, 350, 75, 22);
  connect(SpeedButton1, &QToolButton::clicked, this, &TFsystemconfig::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &QDialog::reject);

  // Enter moves on like Tab in the company edits, the prefixes and the spin edits.
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
    control(QStringLiteral("Edit%1").arg(n))->installEventFilter(this);
  // Each number here and in the loop above must have its control, since the result of control() is
  // used at once.
  for (int n = 1; n <= 7; ++n) control(QStringLiteral("SpinEdit%1").arg(n))->installEventFilter(this);
}

// Searches the whole window on each call, ignoring case, and returns the first match. It gives
// null for an unknown name, which the callers do not expect: a renamed control must be renamed in
// the catalogue as well.
QWidget* TFsystemconfig::control(const QString& name) const {
  for (QWidget* w : findChildren<QWidget*>())
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

// The settings are loaded once, before the window appears, and hiding and showing it again keeps
// what the user has typed.
void TFsystemconfig::setVisible(bool visible) {
  if (visible && !shown_) client::guarded([this] { FormShow(); });
  QDialog::setVisible(visible);
}

bool TFsystemconfig::eventFilter(QObject* watched, QEvent* event) {
  // Key presses other than Return and the keypad's Enter go the normal way; the two handled here
  // are swallowed by returning true, so the control itself does not see them.
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, event);
  if (watched == StringGrid1) {
    int col = StringGrid1->col(), row = StringGrid1->row();
    // Enter goes from threshold to rate and then to the next row's threshold: column 1 of row 3,
    // column 2 of row 3, column 1 of row 4. In the rate of the last row it stays put.
    if (col < 2) {
      ++col;
    } else if (row < kTierRows) {
      col = 1;
      ++row;
    }
    // A current row above the first tier, such as the heading, is moved down to row 1.
    StringGrid1->setCurrent(col, std::max(row, 1));
    return true;
  }
  focusNextChild();
  return true;
}

void TFsystemconfig::FormShow() {
  shown_ = true;
  PageControl1->setCurrentIndex(0);
  control(QStringLiteral("Edit1"))->setFocus();

  StringGrid1->clearRows();
  StringGrid1->setCell(0, 0, QStringLiteral("会员级别"));
  StringGrid1->setCell(1, 0, QStringLiteral("客户消费积分大于等于"));
  StringGrid1->setCell(2, 0, QStringLiteral("折扣率(0.00)"));
  // Starts at 1 to skip the empty level, so the seven level names fill rows 1 to 7 beside their
  // tiers.
  for (int r = 1; r < kLevels.size(); ++r) StringGrid1->setCell(0, r, kLevels[r]);

  // One query per group; the inner loop over the catalogue then picks the settings of that group.
  // A setting whose group is not in SettingsGroups would keep the state the constructor gave it.
  for (const QString& group : common::SettingsGroups()) {
    const auto rows = client::connection().open(
        1, QStringLiteral("select name, f_value, f_param from systemset where mkey=? order by id"), {group});
    // The pointer returned leads into rows and is good for this pass only. If a key has several
    // rows, the one with the lowest id counts.
    auto find = [&](const QString& key) -> const QVariantList* {
      for (const QVariantList& r : rows.rows)
        if (db::valueText(r.value(0)).compare(key, Qt::CaseInsensitive) == 0) return &r;
      return nullptr;
    };
    for (const CatalogueSetting& s : common::SettingsCatalogue()) {
      if (s.group != group) continue;
      const QVariantList* row = find(s.key);
      const QString value = row ? db::valueText(row->value(1)) : s.whenMissing;
      // The casts below are unchecked: the form in the catalogue has to fit the class of the
      // control, a Flag a check box, a Time a time edit.
      QWidget* w = control(s.control);
      switch (s.form) {
        case SettingForm::Text:
        case SettingForm::Decimal:
          static_cast<QLineEdit*>(w)->setText(value);
          break;
        case SettingForm::Lines:
          // Without a row the memo is left as it is; the catalogue's default is not used here, nor
          // for the member level.
          if (row) static_cast<QPlainTextEdit*>(w)->setPlainText(memoLines(value));
          break;
        case SettingForm::Flag:
          // Any text other than exactly "true" shows as unticked.
          static_cast<QCheckBox*>(w)->setChecked(value == QLatin1String("true"));
          break;
        case SettingForm::Counter:
        case SettingForm::WholeNumber: {
          // A value that does not read as a whole number shows as a missing row does.
          auto* spin = static_cast<QSpinBox*>(w);
          const auto n = db::parseInteger(value);
          const auto fallback = db::parseInteger(s.whenMissing);
          // The range is tested here because QSpinBox would silently pull a value in: with 0 to
          // 60000, a stored 70000 shows the default and not 60000.
          if (n && *n >= spin->minimum() && *n <= spin->maximum())
            spin->setValue(int(*n));
          else if (fallback)
            spin->setValue(int(*fallback));
          break;
        }
        case SettingForm::Time: {
          QTime t = QTime::fromString(value, kTimeFormat);
          // An unreadable time is shown as the default, just as a missing row is.
          if (!t.isValid()) t = QTime::fromString(s.whenMissing, kTimeFormat);
          static_cast<QTimeEdit*>(w)->setTime(t);
          break;
        }
        case SettingForm::MemberLevel:
          if (row) static_cast<QComboBox*>(w)->setCurrentIndex(kLevels.indexOf(value));
          break;
        case SettingForm::DiscountBasis:
          if (value == QString::fromUtf8(common::kBasisPoints)) RadioButton1->setChecked(true);
          if (value == QString::fromUtf8(common::kBasisLevel)) RadioButton2->setChecked(true);
          break;
      }
      // Some settings carry a second value in f_param with an edit of its own; without a row it
      // shows 0.
      if (!s.paramControl.isEmpty())
        static_cast<QLineEdit*>(control(s.paramControl))->setText(row ? db::valueText(row->value(2)) : QStringLiteral("0"));
    }
    if (group != QString::fromUtf8(common::kDiscountGroup)) continue;
    // The tiers in the order the server returns them, from the first member level on.
    int gridRow = 1;
    for (const QVariantList& r : rows.rows) {
      const QString name = db::valueText(r.value(0));
      // The tier rows share their group with ordinary settings, and the key test sorts them out. A
      // skipped row uses up no grid row, and tiers beyond the last grid row are not shown.
      if (!common::IsDiscountTierKey(name) || gridRow > kTierRows) continue;
      // The name of a tier row is itself the threshold, and its value is the rate.
      StringGrid1->setCell(1, gridRow, name);
      StringGrid1->setCell(2, gridRow, db::valueText(r.value(1)));
      ++gridRow;
    }
  }
}

// Gathers the window's contents into one text for xtpz. An empty result means that an input was
// refused and the user has already been told, so the caller just stops.
QString TFsystemconfig::SettingsText() {
  const std::pair<const char*, const char*> numbers[] = {
      {"Edit17", "客户每购买一次商品所能获得的积分输入不正确，请重新输入。"},
      {"Edit16", "积分变为零的条件输入不正确，请重新输入。"},
      {"Edit18", "介绍人能获得所介绍客户积分的比率输入不正确，请重新输入。"},
      {"Edit19", "零售或批发时按成交金额的一定比例给客户积分的积分比例输入不正确，请重新输入。"}};
  // Checked in this order, whether or not the check boxes beside them are ticked; the first edit
  // that does not read as a number ends the save.
  for (const auto& [name, message] : numbers)
    if (!db::parseNumber(static_cast<QLineEdit*>(control(QString::fromLatin1(name)))->text())) {
      ui::information(QString::fromUtf8(message), this);
      return {};
    }

  common::TextItems items;
  for (const CatalogueSetting& s : common::SettingsCatalogue()) {
    QWidget* w = control(s.control);
    QString value;
    switch (s.form) {
      case SettingForm::Text:
      case SettingForm::Decimal: value = static_cast<QLineEdit*>(w)->text(); break;
      case SettingForm::Lines: value = storedLines(static_cast<QPlainTextEdit*>(w)->toPlainText()); break;
      case SettingForm::Flag: value = common::reply::Status(static_cast<QCheckBox*>(w)->isChecked()); break;
      case SettingForm::Counter:
      case SettingForm::WholeNumber: value = QString::number(static_cast<QSpinBox*>(w)->value()); break;
      case SettingForm::Time: value = static_cast<QTimeEdit*>(w)->time().toString(kTimeFormat); break;
      case SettingForm::MemberLevel: value = static_cast<QComboBox*>(w)->currentText(); break;
      // Sent as the state of the first button and not as the basis text that FormShow compares
      // with, so the two directions differ.
      case SettingForm::DiscountBasis: value = common::reply::Status(RadioButton1->isChecked()); break;
    }
    // xtpz splits the text at "|": a value holding one would be cut and its rest read as items.
    if (value.contains(QLatin1Char('|'))) {
      // Brings the tab holding the control to the front first, since focus on a hidden page would
      // show the user nothing.
      for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->isAncestorOf(w)) PageControl1->setCurrentIndex(i);
      w->setFocus();
      ui::information(s.key + QStringLiteral("中不能含有“|”，请重新输入。"), this);
      return {};
    }
    // Items are named after the control, not the setting's key, so control names are part of what
    // is sent.
    items.append({s.control, value});
    if (!s.paramControl.isEmpty()) items.append({s.paramControl, static_cast<QLineEdit*>(control(s.paramControl))->text()});
  }
  for (int r = 1; r <= kTierRows; ++r) {
    const QString threshold = StringGrid1->cell(1, r), rate = StringGrid1->cell(2, r);
    // A tier counts when both cells read as numbers; an empty or half-filled row is left out
    // without a message. The row number stays in the name: with rows 1 and 3 filled, je1, zk1, je3
    // and zk3 are sent.
    if (!db::parseNumber(threshold) || !db::parseNumber(rate)) continue;
    items.append({QStringLiteral("je%1").arg(r), threshold});
    items.append({QStringLiteral("zk%1").arg(r), rate});
  }
  return common::NameValueText::build(items);
}

void TFsystemconfig::SpeedButton1Click() {
  const QString text = SettingsText();
  if (text.isEmpty()) return;
  client::guarded([&] {
    const auto reply = client::connection().call(QStringLiteral("xtpz"), {text});
    // The exact text "false" is the refusal here; it keeps the window open with the input intact.
    if (reply && *reply == QLatin1String("false"))
      ui::information(QStringLiteral("操作失败。"), this);
    else
      accept();
  });
}

// Lets the user pick a stored message and puts its text in place of all that the memo held.
// Nothing is saved until the window itself is confirmed.
void TFsystemconfig::chooseMessage(QPlainTextEdit* memo) {
  TFchoose picker(this);
  picker.ChooseKind = QStringLiteral("短信选择");
  picker.setWindowTitle(QStringLiteral("短信内容选择"));
  picker.exec();
  // Chosen decides, not the result of exec; if nothing was picked the memo keeps its text.
  if (picker.Chosen) memo->setPlainText(picker.ResultSet.text(0, QStringLiteral("content")));
}

namespace shell {

void registerSystemConfigWindow() {
  client::registerCommandWindow(QStringLiteral("TFsystemconfig"), [](client::Shell& main, const client::Command&) {
    // A new window for each command, so the settings are read afresh every time; it lives on the
    // stack and exec holds it until it is closed.
    TFsystemconfig window(main.mainWidget());
    window.exec();
  });
}

}  // namespace shell
