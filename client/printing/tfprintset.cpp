/*
 * Edits one print layout in a tabbed dialog and turns it into a preview, a printout or a
 * spreadsheet. FormShow reads the layout rows into rows_, fills the widgets and creates one work
 * table for each of the four item lists; ticking an item then changes its work table. build()
 * gathers the widgets through settings() and the work tables through chosen() to make a report,
 * which run() paginates and hands to the output. FormClose drops the work tables, so building
 * belongs between FormShow and FormClose. One number from 1 to 4 ties together a tab, its list,
 * its grid, its part name and its work table.
 */
#include "tfprintset.h"

#include "printwidgets.h"
#include "printtables.h"
#include "render.h"
#include "spreadsheet.h"

#include "client/commands/windowlinks.h"
#include "client/session/session.h"
#include "common/settings.h"
#include "platform/ui/desktopopen.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace printing;

namespace {

// Slot 0 is filler, so the index equals the tab index. This array and kWorkTables must stay in the
// same order, since a list number picks from both.
const QString kParts[5] = {QString(), kTable, kTop, kBottom, kTail};
const QString kWorkTables[5] = {QString(), QStringLiteral("listtemp"), QStringLiteral("uptemp"),
                                QStringLiteral("downtemp"), QStringLiteral("tailtemp")};
// Indexed by tab. The empty entries are tabs 2 to 4, which accept new items, so SpeedButton3Click
// does not show them.
const QString kAddRefused[6] = {QStringLiteral("页面设置不能添加打印项目。"), QStringLiteral("表格设置不能添加打印项目。"),
                                QString(), QString(), QString(), QStringLiteral("其它设置不能添加打印项目。")};

// The work tables and the caller's data table are reached through this connection, while the
// printset rows go through store().layouts().
db::Connection& work() { return store().tables(); }

}  // namespace

// Builds the widgets and connects them but loads no layout; FormShow does that. The tabs must be
// added in this order, because the click handlers use the current tab index directly as the list
// number.
TFprintset::TFprintset(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("打印设置"));
  setObjectName(QStringLiteral("Fprintset"));
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->addTab(pageTab(), QStringLiteral("页面设置"));
  PageControl1->addTab(itemTab(1, kTable), QStringLiteral("表格设置"));
  PageControl1->addTab(itemTab(2, kTop), QStringLiteral("上部内容设置"));
  PageControl1->addTab(itemTab(3, kBottom), QStringLiteral("下部内容设置"));
  PageControl1->addTab(itemTab(4, kTail), QStringLiteral("表尾设置"));
  PageControl1->addTab(otherTab(), QStringLiteral("其它设置"));
  outer->addWidget(PageControl1);

  auto* panel = new QHBoxLayout;  // Panel1
  auto button = [&](const QString& caption) {
    auto* b = new QPushButton(caption, this);
    // Push buttons in a dialog are auto-default, so Enter in an edit field would otherwise press
    // one of them, for instance the one that adds an item.
    b->setAutoDefault(false);
    panel->addWidget(b);
    return b;
  };
  SpeedButton3 = button(QStringLiteral("添加项目(&I)"));
  SpeedButton4 = button(QStringLiteral("删除项目(&D)"));
  panel->addStretch();
  SpeedButton10 = button(QStringLiteral("预览(&V)"));
  SpeedButton11 = button(QStringLiteral("打印(&P)"));
  SpeedButton5 = button(QStringLiteral("电子表格(&E)"));
  SpeedButton12 = button(QStringLiteral("退出(&Q)"));
  outer->addLayout(panel);
  connect(SpeedButton3, &QPushButton::clicked, this, &TFprintset::SpeedButton3Click);
  connect(SpeedButton4, &QPushButton::clicked, this, &TFprintset::SpeedButton4Click);
  connect(SpeedButton10, &QPushButton::clicked, this, &TFprintset::SpeedButton10Click);
  connect(SpeedButton11, &QPushButton::clicked, this, &TFprintset::SpeedButton11Click);
  connect(SpeedButton5, &QPushButton::clicked, this, &TFprintset::SpeedButton5Click);
  connect(SpeedButton12, &QPushButton::clicked, this, &QDialog::close);
  resize(720, 480);
}

// FormClose runs here while the child objects still exist, because it refreshes the models. It
// returns at once if the tables were already dropped.
TFprintset::~TFprintset() { FormClose(); }

// The spin boxes are stored by number, and settings() and applySettings() address them by the same
// numbers. Changing a number here means changing it in both.
QWidget* TFprintset::pageTab() {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);

  auto* titles = new QGroupBox(QStringLiteral("标题"), tab);
  auto* tf = new QGridLayout(titles);
  Edit1 = new QLineEdit(titles);
  Edit2 = new QLineEdit(titles);
  SpinEdit[14] = spin(titles, "SpinEdit14");
  SpinEdit[15] = spin(titles, "SpinEdit15");
  auto* font1 = new QPushButton(QStringLiteral("大标题字体"), titles);
  auto* font2 = new QPushButton(QStringLiteral("小标题字体"), titles);
  tf->addWidget(new QLabel(QStringLiteral("大标题"), titles), 0, 0);
  tf->addWidget(Edit1, 0, 1);
  tf->addWidget(font1, 0, 2);
  tf->addWidget(new QLabel(QStringLiteral("大标题左间距(毫米)："), titles), 0, 3);
  tf->addWidget(SpinEdit[14], 0, 4);
  tf->addWidget(new QLabel(QStringLiteral("小标题"), titles), 1, 0);
  tf->addWidget(Edit2, 1, 1);
  tf->addWidget(font2, 1, 2);
  tf->addWidget(new QLabel(QStringLiteral("小标题左间距(毫米)："), titles), 1, 3);
  tf->addWidget(SpinEdit[15], 1, 4);
  connect(font1, &QPushButton::clicked, this, [this] { chooseFont(1); });
  connect(font2, &QPushButton::clicked, this, [this] { chooseFont(2); });
  grid->addWidget(titles, 0, 0, 1, 2);

  auto* logo = new QGroupBox(QStringLiteral("公司标志"), tab);
  auto* lf = new QFormLayout(logo);
  auto* fileRow = new QHBoxLayout;
  Edit3 = new QLineEdit(logo);
  auto* browse = new QPushButton(QStringLiteral("..."), logo);  // SpeedButton14
  // Keeps the button out of the tab order and leaves the focus where it was when the button is
  // clicked.
  browse->setFocusPolicy(Qt::NoFocus);
  connect(browse, &QPushButton::clicked, this, &TFprintset::browseLogo);
  fileRow->addWidget(Edit3);
  fileRow->addWidget(browse);
  lf->addRow(QStringLiteral("标志图片"), fileRow);
  SpinEdit[16] = spin(logo, "SpinEdit16");
  SpinEdit[17] = spin(logo, "SpinEdit17");
  SpinEdit[18] = spin(logo, "SpinEdit18");
  SpinEdit[19] = spin(logo, "SpinEdit19");
  lf->addRow(QStringLiteral("高度(毫米)："), SpinEdit[16]);
  lf->addRow(QStringLiteral("上边距(毫米)："), SpinEdit[17]);
  lf->addRow(QStringLiteral("宽度(毫米)："), SpinEdit[18]);
  lf->addRow(QStringLiteral("左间距(毫米)："), SpinEdit[19]);
  grid->addWidget(logo, 1, 0);

  auto* paper = new QGroupBox(QStringLiteral("打印纸"), tab);
  auto* pf = new QFormLayout(paper);
  ComboBox1 = new QComboBox(paper);
  ComboBox1->addItems(kPaperNames);
  // No selection stands for no paper name: settings() turns index -1 into an empty string.
  ComboBox1->setCurrentIndex(-1);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so applySettings
  // can select a paper without running ComboBox1Change over the sizes it has just set.
  connect(ComboBox1, &QComboBox::activated, this, &TFprintset::ComboBox1Change);
  SpinEdit[5] = spin(paper, "SpinEdit5", 10);
  SpinEdit[6] = spin(paper, "SpinEdit6", 10);
  pf->addRow(QStringLiteral("纸张大小："), ComboBox1);
  pf->addRow(QStringLiteral("长度(毫米)："), SpinEdit[5]);
  pf->addRow(QStringLiteral("宽度(毫米)："), SpinEdit[6]);
  auto* way = new QGroupBox(QStringLiteral("打印方向"), paper);  // RadioGroup1
  auto* wl = new QHBoxLayout(way);
  Portrait = new QRadioButton(kPortrait, way);
  Landscape = new QRadioButton(kLandscape, way);
  Portrait->setChecked(true);
  wl->addWidget(Portrait);
  wl->addWidget(Landscape);
  pf->addRow(way);
  SpinEdit[1] = spin(paper, "SpinEdit1");
  SpinEdit[2] = spin(paper, "SpinEdit2");
  SpinEdit[3] = spin(paper, "SpinEdit3");
  SpinEdit[4] = spin(paper, "SpinEdit4");
  pf->addRow(QStringLiteral("上边距(毫米)："), SpinEdit[1]);
  pf->addRow(QStringLiteral("下边距(毫米)："), SpinEdit[2]);
  pf->addRow(QStringLiteral("左边距(毫米)："), SpinEdit[3]);
  pf->addRow(QStringLiteral("右边距(毫米)："), SpinEdit[4]);
  grid->addWidget(paper, 1, 1);
  return tab;
}

// Makes one item tab: the checkable list of available items on the left, the grid over the chosen
// ones on the right. The widgets and the model are kept under the list number, which must be 1 to
// 4.
QWidget* TFprintset::itemTab(int list, const QString& part) {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);
  CheckListBox[list] = new QListWidget(tab);
  CheckListBox[list]->setObjectName(QStringLiteral("CheckListBox%1").arg(list));
  DBGrid[list] = new QTableView(tab);
  DBGrid[list]->setObjectName(QStringLiteral("DBGrid%1").arg(list));
  // The work table is named here but created in FormShow, so the model has to be refreshed after
  // the table is filled.
  models_[list] = new ChosenModel(kWorkTables[list], false, this);
  DBGrid[list]->setModel(models_[list]);
  DBGrid[list]->verticalHeader()->hide();
  const int widths[] = {70, 170, 90, 90, 90, 90};
  for (int c = 0; c < 6; ++c) DBGrid[list]->setColumnWidth(c, widths[c]);
  grid->addWidget(new QLabel(QStringLiteral("[可选项目：]"), tab), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("[被选项目：]"), tab), 0, 1);
  grid->addWidget(CheckListBox[list], 1, 0);
  grid->addWidget(DBGrid[list], 1, 1);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(0, 1);
  // itemChanged also fires when code changes an entry. Without the loading_ test, filling the list
  // would toggle rows in the work table as if the user had clicked.
  connect(CheckListBox[list], &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
    if (!loading_) CheckListBoxClickCheck(list, item);
  });
  return tab;
}

QWidget* TFprintset::otherTab() {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);
  const QString captions[9] = {QString(),
                               QStringLiteral("不打印项目名称"),
                               QStringLiteral("不打印表格线"),
                               QStringLiteral("不打印表头"),
                               QStringLiteral("不打印表尾分隔线"),
                               QStringLiteral("打印上部分隔线"),
                               QStringLiteral("打印下部分隔线"),
                               QStringLiteral("每页固定打印"),
                               QStringLiteral("用表格形式打印")};
  auto* options = new QGroupBox(QStringLiteral("选项"), tab);
  auto* ol = new QGridLayout(options);
  int row = 0;
  // Number 7 is left out because it shares its line with a spin box. The seven boxes here take
  // grid rows 0 to 6, which leaves row at 7 for CheckBox7, its count and the unit label.
  for (int i : {1, 2, 3, 4, 5, 6, 8}) {
    CheckBox[i] = new QCheckBox(captions[i], options);
    CheckBox[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i));
    ol->addWidget(CheckBox[i], row++, 0, 1, 3);
  }
  CheckBox[7] = new QCheckBox(captions[7], options);
  CheckBox[7]->setObjectName(QStringLiteral("CheckBox7"));
  SpinEdit[13] = spin(options, "SpinEdit13");
  ol->addWidget(CheckBox[7], row, 0);
  ol->addWidget(SpinEdit[13], row, 1);
  ol->addWidget(new QLabel(QStringLiteral("行"), options), row, 2);
  grid->addWidget(options, 0, 0);

  auto* spacing = new QGroupBox(QStringLiteral("间距"), tab);
  auto* sf = new QFormLayout(spacing);
  // The pairs are in display order, not number order: 9 comes before 8 so that both title spacings
  // stand together. The number decides which setting a box holds.
  const std::pair<int, const char*> rows[] = {{7, "大标题上间距(毫米)："}, {9, "小标题上间距(毫米)："},
                                              {8, "表格上间距(毫米)："},   {10, "表格左间距(毫米)："},
                                              {11, "表头行高(毫米)："},    {12, "表格行高(毫米)："}};
  for (const auto& [n, caption] : rows) {
    SpinEdit[n] = spin(spacing, QStringLiteral("SpinEdit%1").arg(n));
    sf->addRow(QString::fromUtf8(caption), SpinEdit[n]);
  }
  grid->addWidget(spacing, 0, 1);

  auto* fonts = new QHBoxLayout;
  const std::pair<int, const char*> fontButtons[] = {{3, "表格字体"}, {4, "表尾字体"}, {5, "其它内容字体"}};
  for (const auto& [n, caption] : fontButtons) {
    auto* b = new QPushButton(QString::fromUtf8(caption), tab);
    const int which = n;
    connect(b, &QPushButton::clicked, this, [this, which] { chooseFont(which); });
    fonts->addWidget(b);
  }
  grid->addLayout(fonts, 1, 0, 1, 2);
  return tab;
}

// The index picks the font: 1 title, 2 subtitle, 3 table, 4 footer, 5 other content. settings()
// and applySettings() use the same order.
void TFprintset::chooseFont(int which) { pickFont(this, Fonts[which]); }

void TFprintset::browseLogo() {
  const QString file = ui::openFileName(
      this, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
      QStringLiteral("(*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf) (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)"));
  // An empty name means no file was picked, and the previous logo path is kept.
  if (!file.isEmpty()) Edit3->setText(file);
}

// Reads the window as it stands, without touching the store. It is the mirror of applySettings, so
// a field added to one must be added to the other, or it is lost when build() passes the settings
// through both.
PrintSettings TFprintset::settings() const {
  PrintSettings s;
  s.title = Edit1->text();
  s.subtitle = Edit2->text();
  s.titleFont = Fonts[1];
  s.subtitleFont = Fonts[2];
  s.tableFont = Fonts[3];
  s.footerFont = Fonts[4];
  s.otherFont = Fonts[5];
  s.logoFile = Edit3->text();
  s.logoLeft = SpinEdit[19]->value();
  s.logoTop = SpinEdit[17]->value();
  s.logoWidth = SpinEdit[18]->value();
  s.logoHeight = SpinEdit[16]->value();
  s.paperName = ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
  s.paperLength = SpinEdit[5]->value();
  s.paperWidth = SpinEdit[6]->value();
  s.way = Landscape->isChecked() ? kLandscape : kPortrait;
  s.marginTop = SpinEdit[1]->value();
  s.marginBottom = SpinEdit[2]->value();
  s.marginLeft = SpinEdit[3]->value();
  s.marginRight = SpinEdit[4]->value();
  // Maps a check box number to its option, so CheckBox7 sets FixedRows. Slot 0 is filler and the
  // loop starts at 1. applySettings holds the same table, and the two must agree.
  const Option boxes[9] = {OptionCount, NoItemNames, NoGridLines, NoHeadings, NoFooterRule,
                           TopRule,     BottomRule,  FixedRows,   FormStyle};
  for (int i = 1; i <= 8; ++i) s.options[boxes[i]] = CheckBox[i]->isChecked();
  s.rowsPerPage = SpinEdit[13]->value();
  s.titleTop = SpinEdit[7]->value();
  s.subtitleTop = SpinEdit[9]->value();
  s.tableTop = SpinEdit[8]->value();
  s.tableLeft = SpinEdit[10]->value();
  s.titleLeft = SpinEdit[14]->value();
  s.subtitleLeft = SpinEdit[15]->value();
  s.headerRowHeight = SpinEdit[11]->value();
  s.rowHeight = SpinEdit[12]->value();
  return s;
}

void TFprintset::applySettings(const PrintSettings& s) {
  Edit1->setText(s.title);
  Edit2->setText(s.subtitle);
  Fonts[1] = s.titleFont;
  Fonts[2] = s.subtitleFont;
  Fonts[3] = s.tableFont;
  Fonts[4] = s.footerFont;
  Fonts[5] = s.otherFont;
  Edit3->setText(s.logoFile);
  SpinEdit[19]->setValue(s.logoLeft);
  SpinEdit[17]->setValue(s.logoTop);
  SpinEdit[18]->setValue(s.logoWidth);
  SpinEdit[16]->setValue(s.logoHeight);
  // A name not in the list gives -1, which clears the selection.
  ComboBox1->setCurrentIndex(int(kPaperNames.indexOf(s.paperName)));
  SpinEdit[5]->setValue(s.paperLength);
  SpinEdit[6]->setValue(s.paperWidth);
  // A standard paper fixes its own size, so length and width can be typed only for other papers.
  // The stored values are shown in both cases.
  const bool standard = standardPaper(s.paperName).has_value();
  SpinEdit[5]->setEnabled(!standard);
  SpinEdit[6]->setEnabled(!standard);
  (s.way == kLandscape ? Landscape : Portrait)->setChecked(true);
  SpinEdit[1]->setValue(s.marginTop);
  SpinEdit[2]->setValue(s.marginBottom);
  SpinEdit[3]->setValue(s.marginLeft);
  SpinEdit[4]->setValue(s.marginRight);
  const Option boxes[9] = {OptionCount, NoItemNames, NoGridLines, NoHeadings, NoFooterRule,
                           TopRule,     BottomRule,  FixedRows,   FormStyle};
  for (int i = 1; i <= 8; ++i) CheckBox[i]->setChecked(s.options[boxes[i]]);
  SpinEdit[13]->setValue(s.rowsPerPage);
  SpinEdit[7]->setValue(s.titleTop);
  SpinEdit[9]->setValue(s.subtitleTop);
  SpinEdit[8]->setValue(s.tableTop);
  SpinEdit[10]->setValue(s.tableLeft);
  SpinEdit[14]->setValue(s.titleLeft);
  SpinEdit[15]->setValue(s.subtitleLeft);
  SpinEdit[11]->setValue(s.headerRowHeight);
  SpinEdit[12]->setValue(s.rowHeight);
}

// Collects the chosen items of the four parts from the work tables, which hold the current ticks
// even when nothing has been saved to the layout.
ChosenItems TFprintset::chosen() const {
  ChosenItems out;
  for (int l = 1; l <= 4; ++l) {
    // Taking the reference creates the entry, so each part is present in the result, with an empty
    // list if its work table does not exist.
    auto& list = out[kParts[l]];
    if (!work().hasTable(kWorkTables[l])) continue;
    for (const db::Row& r : work().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(kWorkTables[l])))
      list.push_back({r.integer("ord"), r.real("lft"), r.real("tp"), r.real("width"), r.real("height"), r.text("cfname"),
                      r.text("idstring")});
  }
  return out;
}

// Replaces rows_ as a whole. Call it after a change to the stored layout, and do not use a row
// pointer from findItem beyond this call.
void TFprintset::readLayoutRows() { rows_ = readLayout(store().layouts(), LayoutName); }

void TFprintset::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. Reloading then would throw away edits that are not stored yet.
  if (!event->spontaneous()) FormShow();
}

// Loads the layout from the store into the widgets and work tables, discarding what they held.
// PrintDirectly also calls it without showing the window, so nothing here may depend on the dialog
// being visible.
void TFprintset::FormShow() {
  // Held until the end, so that adding and ticking entries below does not reach
  // CheckListBoxClickCheck and toggle the same items a second time.
  loading_ = true;
  for (int l = 1; l <= 4; ++l) createChosenTable(work(), kWorkTables[l]);
  tablesOpen_ = true;
  readLayoutRows();
  for (int l = 1; l <= 4; ++l) CheckListBox[l]->clear();

  applySettings(PrintSettings::fromLayout(rows_, FontSpec{}));
  // One counter per list, raised before use. If two table items and one top item are chosen, the
  // table items get 1 and 2 and the top item gets 1, however the rows are mixed.
  int running[5] = {};
  for (const LayoutRow& r : rows_) {
    int l = 1;
    while (l <= 4 && kParts[l] != r.setname) ++l;
    // The search stops at 5 when no part name matches; such a row belongs to no item list and is
    // skipped.
    if (l > 4) continue;
    auto* entry = new QListWidgetItem(r.cfname, CheckListBox[l]);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    if (!r.chosen()) continue;
    for (int i = 0; i < CheckListBox[l]->count(); ++i)
      if (CheckListBox[l]->item(i)->text().compare(r.cfname, Qt::CaseInsensitive) == 0) {
        // The tick goes to the first entry whose name matches with letter case ignored.
        CheckListBox[l]->item(i)->setCheckState(Qt::Checked);
        break;
      }
    appendChosen(work(), kWorkTables[l], ++running[l], r);
  }
  // The grids are refreshed once the work tables are complete, not after each row.
  for (int l = 1; l <= 4; ++l) models_[l]->refresh();
  PageControl1->setCurrentIndex(0);
  loading_ = false;
}

void TFprintset::ComboBox1Change() { paperChosen(ComboBox1->currentText(), SpinEdit[5], SpinEdit[6]); }

void TFprintset::CheckListBoxClickCheck(int l, QListWidgetItem* item) {
  if (!item || l < 1 || l > 4) return;
  // Ticking an entry also makes it current, and the current entry is the one SpeedButton4Click
  // deletes.
  CheckListBox[l]->setCurrentItem(item);
  // The layout row supplies what the work table needs to store. A name with no row in rows_
  // changes nothing, which is why rows_ is read again after an item is added.
  if (const LayoutRow* row = findItem(rows_, kParts[l], item->text()))
    toggleChosen(work(), kWorkTables[l], *row, item->checkState() == Qt::Checked);
  models_[l]->refresh();
}

// Adds a user item to the list on the current tab. It is stored in the layout at once but starts
// unticked, so it is not printed until the user ticks it.
void TFprintset::SpeedButton3Click() {
  const int tab = PageControl1->currentIndex();
  if (tab < 2 || tab > 4) {
    // With no current tab the index is -1, and the message of tab 0 is used.
    ui::information(kAddRefused[tab < 0 ? 0 : tab], this);
    return;
  }
  // AskNewItem, when set, replaces the input window. Either way the answer is the name followed by
  // the content.
  const QStringList answer = AskNewItem ? AskNewItem(this) : [this] {
    client::WindowRequest ask{.parent = this, .kind = QStringLiteral("打印项目名称")};
    client::openWindow(QStringLiteral("TFdialog"), ask);
    return ask.results;
  }();
  // Fewer than two values means there is no complete answer, and nothing is added.
  if (answer.size() < 2) return;
  const QString& name = answer[0];
  const QString& content = answer[1];
  const QString& part = kParts[tab];
  for (const LayoutRow& r : rows_)
    if (r.setname == part && r.cfname == name) {  // letter case counts here
      ui::information(QStringLiteral("项目名称不能重复，请重新输入。"), this);
      return;
    }
  // The name is also stored as idstring, and the DataValue type is what later lets
  // SpeedButton4Click accept the item as deletable on tabs 2 to 4.
  store().layouts().exec(
      "INSERT INTO printset (pname, setname, cfname, content, ptype, idstring, ifp, width, height) "
      "VALUES (?, ?, ?, ?, ?, ?, 'true', 50, 7)",
      {LayoutName, part, name, content, kind::DataValue, name});
  // Setting the check state of an entry already in the list emits itemChanged, so the handler is
  // held off while the entry is made.
  loading_ = true;
  auto* entry = new QListWidgetItem(name, CheckListBox[tab]);
  entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
  entry->setCheckState(Qt::Unchecked);
  loading_ = false;
  readLayoutRows();
}

// Deletes the current item from the stored layout, the work table and the list, in that order.
// Refusals and the confirmation come first, so a cancelled deletion changes nothing.
void TFprintset::SpeedButton4Click() {
  const int tab = PageControl1->currentIndex();
  if (tab == 0) {
    ui::information(QStringLiteral("页面设置不能删除打印项目。"), this);
    return;
  }
  if (tab < 1 || tab > 4) {
    ui::information(QStringLiteral("其它设置不能删除打印项目。"), this);
    return;
  }
  QListWidgetItem* entry = CheckListBox[tab]->currentItem();
  if (!entry) {
    ui::information(QStringLiteral("请先选中需要删除的项目。"), this);
    return;
  }
  if (!ui::confirm(QStringLiteral("是否真的删除此项目？"), this)) return;
  // Copied because the name is needed to find the item's row in the work table, where the match
  // with the lowest rowid is removed.
  const QString text = entry->text();
  const LayoutRow* row = findItem(rows_, kParts[tab], text);
  if (!row) return;
  // What counts as a user item depends on the tab: in the table list its efname contains AB, in
  // the other lists its type is Name or DataValue. Anything else is a system item and stays.
  const bool userItem = tab == 1 ? row->efname.contains(QLatin1String("AB"))
                                 : row->ptype == kind::Name || row->ptype == kind::DataValue;
  if (!userItem) {
    ui::information(QStringLiteral("不能删除系统项目。"), this);
    return;
  }
  // The layout name is compared without letter case, but part and item name come from the row just
  // found and must match exactly.
  store().layouts().exec("DELETE FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? AND cfname = ?",
                         {LayoutName, row->setname, row->cfname});
  // The other chosen items keep their order numbers.
  work().exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE cfname = ? COLLATE NOCASE "
                             "ORDER BY rowid LIMIT 1)")
                  .arg(kWorkTables[tab]),
              {text});
  loading_ = true;
  // takeItem hands the entry over to the caller, so it has to be deleted here.
  delete CheckListBox[tab]->takeItem(CheckListBox[tab]->row(entry));
  loading_ = false;
  models_[tab]->refresh();
  // Comes last because row points into rows_, which is replaced here.
  readLayoutRows();
}

// Makes the report from the current window, work tables and DataTable. An empty result means there
// is nothing to output, and run() then skips that page.
std::optional<Report> TFprintset::build() {
  PrintSettings s = settings();
  BuildInput in;
  in.layoutName = LayoutName;
  in.chosen = chosen();
  // Without a named, existing data table the report is built with no data rows.
  if (!DataTable.isEmpty() && work().hasTable(DataTable)) in.data = readTable(work(), DataTable);
  in.memoLines = MemoLines;
  try {
    // The line table is optional; it is read in the order of goodsname and then gd.
    if (work().hasTable(kLinesTable)) in.lensLines = readTable(work(), kLinesTable, QStringLiteral("goodsname, gd"));
  } catch (const db::Error&) {
    // A line table that cannot be read prints no lens lines.
  }
  in.workDate = client::sessionWorkDate();
  auto report = BuildReport(store().layouts(), s, in);
  applySettings(s);  // a first build sets the window to the defaults it stored
  readLayoutRows();
  return report;
}

// Produces the whole output, either in one piece or as separate reports with a fixed number of
// rows. Busy is kFalse while a run is active, so a second click during a preview or a question
// returns at once.
void TFprintset::run(bool preview) {
  if (Busy == kFalse) return;
  Busy = kFalse;
  const QString callerTable = DataTable;

  // Owns the standard output for the length of the run. An installed output takes precedence and
  // is not owned here.
  std::unique_ptr<StandardOutput> standard;
  Output* out = installedOutput();
  if (!out) {
    standard = standardOutput(LayoutName, LayoutName);
    out = standard.get();
  }
  // One pass of build, paginate and output. It reads DataTable when called, so the loop below can
  // point it at another table between calls.
  auto produce = [&] {
    if (auto report = build()) {
      const std::vector<Page> pages = paginate(*report);
      if (!preview) {
        out->print(*report, pages);
        return;
      }
      try {
        out->preview(this, *report, pages);
      } catch (const std::exception&) {
        // A failure inside the preview ends that page's preview only.
      }
    }
  };

  // Read once before the loop, because build() writes settings back into the widgets and the row
  // count must stay the same for all pages.
  const int perPage = SpinEdit[13]->value();
  // Splitting needs the option ticked, a data table and a positive row count. Otherwise pages is 0
  // and the table is printed as one report.
  const int pages = CheckBox[7]->isChecked() && !callerTable.isEmpty() && perPage > 0
                        ? pageCount(rowCount(work(), callerTable), perPage)
                        : 0;
  if (pages > 0) {
    createPageTable(work());
    // build() reads whatever DataTable names, so from here on it sees just the rows that
    // fillPageTable copied for the current page.
    DataTable = kPageTable;
    for (int p = 1; p <= pages; ++p) {
      // Asked from the second page on, and only for a preview. A refusal leaves the loop but still
      // reaches the restoring lines below.
      if (preview && p > 1 && !ui::confirm(QStringLiteral("是否继续预览下一页？"), this)) break;
      fillPageTable(work(), p, perPage);
      produce();
    }
  } else {
    produce();
  }
  // Called once per print run, after the last page, and not for a preview.
  if (!preview) out->endRun();
  // Gives the caller's table name back, so that the next run or an export uses the full data and
  // not the last page.
  DataTable = callerTable;
  Busy = kTrue;
}

void TFprintset::SpeedButton10Click() { run(true); }
void TFprintset::SpeedButton11Click() { run(false); }

void TFprintset::SpeedButton5Click() {
  // The titles and the item choices are stored first; a failed store exports nothing.
  if (!saveExportChoices(store().layouts(), LayoutName, Edit1->text(), Fonts[1], Edit2->text(), Fonts[2], chosen())) return;
  // The store has just been changed by the saved choices, so the copy in rows_ is read again.
  readLayoutRows();
  const QString path = workbookPath(LayoutName, QDateTime::currentDateTime());
  // The override cursor must be taken off again on each path; a database error is caught below and
  // turned into text, so the restore is still reached.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  try {
    // An empty result means success; any other text is shown to the user together with the path.
    error = writeWorkbook(store().layouts(), work(), {LayoutName, DataTable, MemoLines, client::sessionWorkDate()}, path);
  } catch (const db::Error& e) {
    error = QString::fromUtf8(e.what());
  }
  QApplication::restoreOverrideCursor();
  if (!error.isEmpty()) {
    ui::information(QStringLiteral("无法写入文件：") + path + QLatin1Char('\n') + error, this);
    return;
  }
  // OpenWorkbook, when set, takes the place of the desktop's own way of opening the file.
  const bool opened = OpenWorkbook ? OpenWorkbook(path) : ui::openWithDesktop(path, kWorkbookMimeType);
  // The file stays where it is: the message says where.
  if (!opened) ui::information(QStringLiteral("请先安装EXCEL。\n") + path, this);
}

// Prints without showing the dialog. FormShow must come first, since printing reads the widgets
// and work tables it fills, and FormClose then drops the tables.
void TFprintset::PrintDirectly() {
  FormShow();
  SpeedButton11Click();
  FormClose();
}

void TFprintset::FormClose() {
  // May be called repeatedly, from closeEvent, PrintDirectly and the destructor: the flag lets one
  // call drop the tables. With no store there is no connection to drop them through.
  if (!tablesOpen_ || !hasStore()) return;
  tablesOpen_ = false;
  for (int l = 1; l <= 4; ++l) dropTable(work(), kWorkTables[l]);
  // Refreshed after the drop, so the grids do not go on showing rows of tables that are gone.
  for (int l = 1; l <= 4; ++l) models_[l]->refresh();
}

void TFprintset::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  FormClose();
}

void TFprintset::keyPressEvent(QKeyEvent* event) {
  // Escape takes the same way out as the exit button: close() leads to closeEvent, which drops the
  // work tables.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}
