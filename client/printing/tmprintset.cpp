/*
 * Runs the label settings dialog over three stores of state: the saved layout rows (cached in
 * rows_), a working table of chosen items, and the controls. FormShow creates the working table
 * and fills list, table and controls from the layout; it has to come before edits of the chosen
 * items. Ticking an item changes the working table, while adding or deleting one writes to the
 * layout at once. BuildLabels gathers settings() and input() into a sheet, which run() checks,
 * paginates and hands to an output. loading_ mutes the change signals while code fills the
 * controls, and FormClose drops the working table.
 */
#include "tmprintset.h"

#include "printwidgets.h"
#include "render.h"

#include "client/commands/windowlinks.h"
#include "client/session/failures.h"
#include "platform/ui/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace printing;

namespace {

// The connection holding the working tables. Saved layouts are reached separately, through
// store().layouts().
db::Connection& work() { return store().tables(); }

// Set by addListEntry and compared in BuildLabels, so an entry can still be matched after its
// shown name has changed.
constexpr int kIdRole = Qt::UserRole + 1;  // the item's identity beside its shown name
// How long the typing pauses before the note is worked out: the note of thousands of goods lays the
// sheet out at several sizes, which a clerk typing "45" should not wait for at the "4".
constexpr int kNotePauseMs = 400;
// The values are tab indexes and must follow the order of the addTab calls in the constructor,
// because AddItemClick and DeleteItemClick compare them with currentIndex().
enum Tab { PageTab = 0, LabelTab = 1, ItemTab = 2 };

// Returns the first button and hands the second back through secondButton. Each pair gets a group
// box of its own because Qt makes radio buttons exclusive among siblings: with one shared parent,
// choosing an answer in one pair would clear the others.
QRadioButton* radioPair(QWidget* parent, QGridLayout* grid, int row, const QString& caption, const QString& first,
                        const QString& second, QRadioButton*& secondButton) {
  auto* box = new QGroupBox(caption, parent);
  auto* l = new QHBoxLayout(box);
  auto* a = new QRadioButton(first, box);
  secondButton = new QRadioButton(second, box);
  l->addWidget(a);
  l->addWidget(secondButton);
  grid->addWidget(box, row, 1);
  return a;
}

}  // namespace

TFtmprintset::TFtmprintset(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("条码打印设置"));
  setObjectName(QStringLiteral("Ftmprintset"));
  setWhatsThis(QStringLiteral("170"));  // help context
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->addTab(pageTab(), QStringLiteral("页面设置"));
  PageControl1->addTab(labelTab(), QStringLiteral("标签总体设置"));
  PageControl1->addTab(itemTab(), QStringLiteral("标签内容设置"));
  outer->addWidget(PageControl1);

  auto* bar = new QHBoxLayout;
  auto button = [&](const QString& caption) {
    auto* b = new QPushButton(caption, this);
    // In a QDialog push buttons are auto-default, so without this Enter in an edit field would
    // press one of them, for example start the preview.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  PreviewButton = button(QStringLiteral("预览(&V)"));
  PrintButton = button(QStringLiteral("打印(&P)"));
  QuitButton = button(QStringLiteral("退出(&Q)"));
  bar->addStretch();
  AddButton = button(QStringLiteral("添加项目(&I)"));
  DeleteButton = button(QStringLiteral("删除项目(&D)"));
  HelpButton = button(QStringLiteral("帮助(&H)"));
  HelpButton->setVisible(false);
  outer->addLayout(bar);
  connect(PreviewButton, &QPushButton::clicked, this, &TFtmprintset::PreviewClick);
  connect(PrintButton, &QPushButton::clicked, this, &TFtmprintset::PrintClick);
  connect(QuitButton, &QPushButton::clicked, this, &QDialog::close);
  connect(AddButton, &QPushButton::clicked, this, &TFtmprintset::AddItemClick);
  connect(DeleteButton, &QPushButton::clicked, this, &TFtmprintset::DeleteItemClick);
  resize(620, 409);
}

// Covers a window that is destroyed without a close event. After a normal close FormClose finds
// tableOpen_ false and does nothing. model_ is a child of the window and is still alive here,
// since QObject deletes children after this body.
TFtmprintset::~TFtmprintset() { FormClose(); }

QWidget* TFtmprintset::pageTab() {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);

  auto* titles = new QGroupBox(QStringLiteral("标题"), tab);
  auto* tg = new QGridLayout(titles);
  TitleEdit = new QLineEdit(titles);
  SubtitleEdit = new QLineEdit(titles);
  TitleFontButton = new QPushButton(QStringLiteral("大标题字体"), titles);
  SubtitleFontButton = new QPushButton(QStringLiteral("小标题字体"), titles);
  tg->addWidget(new QLabel(QStringLiteral("大标题"), titles), 0, 0);
  tg->addWidget(TitleEdit, 0, 1);
  tg->addWidget(TitleFontButton, 0, 2);
  tg->addWidget(new QLabel(QStringLiteral("小标题"), titles), 1, 0);
  tg->addWidget(SubtitleEdit, 1, 1);
  tg->addWidget(SubtitleFontButton, 1, 2);
  // The lambda passes the member itself by reference, so the picked font lands where settings()
  // reads it.
  connect(TitleFontButton, &QPushButton::clicked, this, [this] { chooseFont(TitleFont); });
  connect(SubtitleFontButton, &QPushButton::clicked, this, [this] { chooseFont(SubtitleFont); });
  grid->addWidget(titles, 0, 0, 1, 2);

  auto* paper = new QGroupBox(QStringLiteral("打印纸"), tab);
  auto* pf = new QFormLayout(paper);
  PaperBox = new QComboBox(paper);
  PaperBox->addItems(kPaperNames);
  PaperBox->setCurrentIndex(-1);
  // activated fires on a choice by the user and not on setCurrentIndex, so applySettings can
  // select a paper without running PaperChanged over the lengths it sets.
  connect(PaperBox, &QComboBox::activated, this, &TFtmprintset::PaperChanged);
  PaperLength = spin(paper, "PaperLength", 10);
  PaperWidth = spin(paper, "PaperWidth", 10);
  pf->addRow(QStringLiteral("纸张大小："), PaperBox);
  pf->addRow(QStringLiteral("长度(毫米)："), PaperLength);
  pf->addRow(QStringLiteral("宽度(毫米)："), PaperWidth);
  auto* way = new QGroupBox(QStringLiteral("打印方向"), paper);
  auto* wl = new QHBoxLayout(way);
  Portrait = new QRadioButton(kPortrait, way);
  Landscape = new QRadioButton(kLandscape, way);
  Portrait->setChecked(true);
  wl->addWidget(Portrait);
  wl->addWidget(Landscape);
  pf->addRow(way);
  grid->addWidget(paper, 1, 0);

  auto* margins = new QGroupBox(QStringLiteral("页边距"), tab);
  auto* mf = new QFormLayout(margins);
  MarginTop = spin(margins, "MarginTop");
  MarginBottom = spin(margins, "MarginBottom");
  MarginLeft = spin(margins, "MarginLeft");
  MarginRight = spin(margins, "MarginRight");
  mf->addRow(QStringLiteral("上边距(毫米)："), MarginTop);
  mf->addRow(QStringLiteral("下边距(毫米)："), MarginBottom);
  mf->addRow(QStringLiteral("左边距(毫米)："), MarginLeft);
  mf->addRow(QStringLiteral("右边距(毫米)："), MarginRight);
  grid->addWidget(margins, 1, 1);
  return tab;
}

QWidget* TFtmprintset::labelTab() {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);

  auto* size = new QGroupBox(QStringLiteral("标签大小，起始位置，间隔"), tab);
  auto* sf = new QGridLayout(size);
  LabelLeft = spin(size, "LabelLeft");
  LabelTop = spin(size, "LabelTop");
  LabelWidth = spin(size, "LabelWidth");
  LabelHeight = spin(size, "LabelHeight");
  GapAcross = new QLineEdit(size);
  GapDown = new QLineEdit(size);
  const std::pair<const char*, QWidget*> boxes[] = {
      {"左间距(毫米)：", LabelLeft}, {"上间距(毫米)：", LabelTop},     {"宽度(毫米)：", LabelWidth},
      {"高度(毫米)：", LabelHeight}, {"水平间隔(毫米)：", GapAcross}, {"垂直间隔(毫米)：", GapDown}};
  int i = 0;
  for (const auto& [caption, box] : boxes) {
    // Two caption and box pairs go in each row: for i = 3 the caption lands in row 1, column 2,
    // and its box in row 1, column 3.
    sf->addWidget(new QLabel(QString::fromUtf8(caption), size), i / 2, (i % 2) * 2);
    sf->addWidget(box, i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  // The note has a row of the tab to itself, as tall as its lines at the tab's width (keepNoteWhole).
  FitNote = new QLabel(tab);
  FitNote->setObjectName(QStringLiteral("FitNote"));
  FitNote->setWordWrap(true);
  FitNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FitNote->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  FitNote->setStyleSheet(QStringLiteral("color: #b00000"));
  FitNote->setVisible(false);
  grid->addWidget(FitNote, 3, 0, 1, 2);
  FitNoteTimer = new QTimer(this);
  FitNoteTimer->setObjectName(QStringLiteral("FitNoteTimer"));
  // Single shot, so one pause gives one calculation; FitNoteLater starts it anew at each change.
  FitNoteTimer->setSingleShot(true);
  FitNoteTimer->setInterval(kNotePauseMs);
  connect(FitNoteTimer, &QTimer::timeout, this, &TFtmprintset::ShowFitNote);
  // Connected after FitNoteTimer exists, because FitNoteLater uses the timer without checking it.
  for (QSpinBox* box : {LabelWidth, LabelHeight})
    connect(box, &QSpinBox::valueChanged, this, &TFtmprintset::FitNoteLater);
  for (QLineEdit* gap : {GapAcross, GapDown}) connect(gap, &QLineEdit::textChanged, this, &TFtmprintset::FitNoteLater);
  grid->addWidget(size, 0, 0);

  auto* other = new QHBoxLayout;
  LabelFontButton = new QPushButton(QStringLiteral("标签字体"), tab);
  connect(LabelFontButton, &QPushButton::clicked, this, [this] { chooseFont(LabelFont); });
  NoItemNames = new QCheckBox(QStringLiteral("不打印项目名称"), tab);
  other->addWidget(LabelFontButton);
  other->addWidget(NoItemNames);
  other->addStretch();
  grid->addLayout(other, 1, 0);

  auto* barcode = new QGroupBox(QStringLiteral("条码类型，大小，相对于标签的位置"), tab);
  auto* bg = new QGridLayout(barcode);
  BarcodeType = new QComboBox(barcode);
  BarcodeType->addItems(kSymbologyNames);
  BarcodeType->setCurrentIndex(-1);
  BarcodeLeft = spin(barcode, "BarcodeLeft");
  BarcodeTop = spin(barcode, "BarcodeTop");
  BarcodeHeight = spin(barcode, "BarcodeHeight");
  PrintBarcode = new QCheckBox(QStringLiteral("打印条码"), barcode);
  bg->addWidget(new QLabel(QStringLiteral("条码类型："), barcode), 0, 0);
  bg->addWidget(BarcodeType, 0, 1);
  bg->addWidget(new QLabel(QStringLiteral("左间距(毫米)："), barcode), 0, 2);
  bg->addWidget(BarcodeLeft, 0, 3);
  bg->addWidget(new QLabel(QStringLiteral("上间距(毫米)："), barcode), 1, 0);
  bg->addWidget(BarcodeTop, 1, 1);
  bg->addWidget(new QLabel(QStringLiteral("高度(毫米)："), barcode), 1, 2);
  bg->addWidget(BarcodeHeight, 1, 3);
  bg->addWidget(PrintBarcode, 2, 0, 1, 2);
  grid->addWidget(barcode, 2, 0);

  auto* choices = new QGridLayout;
  FramesYes = radioPair(tab, choices, 0, QStringLiteral("标签是否打印边框"), QStringLiteral("是"), QStringLiteral("否"), FramesNo);
  UnderlineYes = radioPair(tab, choices, 1, QStringLiteral("标签内容是否打印下划线"), QStringLiteral("是"),
                           QStringLiteral("否"), UnderlineNo);
  OneGoods = radioPair(tab, choices, 2, QStringLiteral("标签打印方式"), QStringLiteral("打印一种商品标签"),
                       QStringLiteral("打印多种商品标签"), ManyGoods);
  // The starting choices are set before the signals below are connected, so building the tab does
  // not start the note timer.
  FramesYes->setChecked(true);
  UnderlineYes->setChecked(true);
  ManyGoods->setChecked(true);
  // What else moves the lines of a label.
  for (QSpinBox* box : {BarcodeTop, BarcodeHeight}) connect(box, &QSpinBox::valueChanged, this, &TFtmprintset::FitNoteLater);
  // One button of a pair is enough: the two exclude each other, so choosing the second also
  // toggles the first.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{PrintBarcode, NoItemNames, UnderlineYes, OneGoods})
    connect(b, &QAbstractButton::toggled, this, &TFtmprintset::FitNoteLater);
  connect(BarcodeType, &QComboBox::currentIndexChanged, this, &TFtmprintset::FitNoteLater);
  grid->addLayout(choices, 0, 1, 3, 1);
  grid->setRowStretch(4, 1);  // room to spare goes below the note
  return tab;
}

QWidget* TFtmprintset::itemTab() {
  auto* tab = new QWidget;
  auto* grid = new QGridLayout(tab);
  ItemList = new QListWidget(tab);
  ItemList->setObjectName(QStringLiteral("ItemList"));
  ChosenGrid = new QTableView(tab);
  ChosenGrid->setObjectName(QStringLiteral("ChosenGrid"));
  // The model shows the working table, not the layout. Code that changes that table by SQL has to
  // call refresh() for the grid to follow.
  model_ = new ChosenModel(kLabelChosenTable, true, this);
  ChosenGrid->setModel(model_);
  ChosenGrid->verticalHeader()->hide();
  const int widths[] = {70, 170, 90, 90, 90, 90};
  for (int c = 0; c < 6; ++c) ChosenGrid->setColumnWidth(c, widths[c]);
  grid->addWidget(new QLabel(QStringLiteral("[可选项目：]"), tab), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("[被选项目：]"), tab), 0, 1);
  grid->addWidget(ItemList, 1, 0);
  grid->addWidget(ChosenGrid, 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 3);
  // itemChanged also fires when code changes an entry's text, data or check state. Without the
  // loading_ test, filling the list would be taken for ticks by the user and would write to the
  // chosen table again.
  connect(ItemList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!loading_) ItemClickCheck(item);
  });
  // Edits made in the grid can change how the lines fit, so they restart the note's pause like the
  // controls on the label tab do.
  connect(model_, &QAbstractItemModel::dataChanged, this, &TFtmprintset::FitNoteLater);
  return tab;
}

void TFtmprintset::chooseFont(FontSpec& font) { pickFont(this, font); }

// Reads the controls only; the chosen items travel separately through input(). With nothing
// selected, the paper name is empty and barcodeType is -1. The two gaps are passed on as typed
// text, without being checked here.
LabelSettings TFtmprintset::settings() const {
  LabelSettings s;
  s.title = TitleEdit->text();
  s.subtitle = SubtitleEdit->text();
  s.titleFont = TitleFont;
  s.subtitleFont = SubtitleFont;
  s.labelFont = LabelFont;
  s.paperName = PaperBox->currentIndex() >= 0 ? PaperBox->currentText() : QString();
  s.paperLength = PaperLength->value();
  s.paperWidth = PaperWidth->value();
  s.way = Landscape->isChecked() ? kLandscape : kPortrait;
  s.marginTop = MarginTop->value();
  s.marginBottom = MarginBottom->value();
  s.marginLeft = MarginLeft->value();
  s.marginRight = MarginRight->value();
  s.labelLeft = LabelLeft->value();
  s.labelTop = LabelTop->value();
  s.labelWidth = LabelWidth->value();
  s.labelHeight = LabelHeight->value();
  s.gapAcross = GapAcross->text();
  s.gapDown = GapDown->text();
  s.noItemNames = NoItemNames->isChecked();
  s.barcodeType = BarcodeType->currentIndex();
  s.barcodeLeft = BarcodeLeft->value();
  s.barcodeTop = BarcodeTop->value();
  s.barcodeHeight = BarcodeHeight->value();
  s.printBarcode = PrintBarcode->isChecked();
  s.frames = FramesYes->isChecked();
  s.underline = UnderlineYes->isChecked();
  s.kind = OneGoods->isChecked() ? LabelSheetKind::OneGoods : LabelSheetKind::ManyGoods;
  return s;
}

// The counterpart of settings(). Many of these setters emit change signals, so callers hold
// loading_ true around the call to keep the note timer from starting.
void TFtmprintset::applySettings(const LabelSettings& s) {
  TitleEdit->setText(s.title);
  SubtitleEdit->setText(s.subtitle);
  TitleFont = s.titleFont;
  SubtitleFont = s.subtitleFont;
  LabelFont = s.labelFont;
  // A name missing from the list gives index -1, which clears the selection; settings() then
  // reports an empty paper name.
  PaperBox->setCurrentIndex(int(kPaperNames.indexOf(s.paperName)));
  PaperLength->setValue(s.paperLength);
  PaperWidth->setValue(s.paperWidth);
  // A standard paper fixes its own size, so length and width can be edited only for other papers.
  const bool standard = standardPaper(s.paperName).has_value();
  PaperLength->setEnabled(!standard);
  PaperWidth->setEnabled(!standard);
  (s.way == kLandscape ? Landscape : Portrait)->setChecked(true);
  MarginTop->setValue(s.marginTop);
  MarginBottom->setValue(s.marginBottom);
  MarginLeft->setValue(s.marginLeft);
  MarginRight->setValue(s.marginRight);
  LabelLeft->setValue(s.labelLeft);
  LabelTop->setValue(s.labelTop);
  LabelWidth->setValue(s.labelWidth);
  LabelHeight->setValue(s.labelHeight);
  GapAcross->setText(s.gapAcross);
  GapDown->setText(s.gapDown);
  NoItemNames->setChecked(s.noItemNames);
  BarcodeType->setCurrentIndex(s.barcodeType);
  BarcodeLeft->setValue(s.barcodeLeft);
  BarcodeTop->setValue(s.barcodeTop);
  BarcodeHeight->setValue(s.barcodeHeight);
  PrintBarcode->setChecked(s.printBarcode);
  (s.frames ? FramesYes : FramesNo)->setChecked(true);
  (s.underline ? UnderlineYes : UnderlineNo)->setChecked(true);
  (s.kind == LabelSheetKind::OneGoods ? OneGoods : ManyGoods)->setChecked(true);
}

// The working table's rows in the order they were inserted. The result is empty without a store or
// before FormShow has created the table, and again after FormClose has dropped it, so callers need
// no check of their own.
std::vector<ChosenItem> TFtmprintset::chosen() const {
  std::vector<ChosenItem> out;
  if (!hasStore() || !work().hasTable(kLabelChosenTable)) return out;
  for (const db::Row& r : work().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(kLabelChosenTable)))
    out.push_back({r.integer("ord"), r.real("lft"), r.real("tp"), r.real("width"), r.real("height"), r.text("cfname"),
                   r.text("idstring")});
  return out;
}

// rows_ is a copy of the layout, and ticking or deleting an item looks it up there. Call this
// after each write to the layout, or findItem works on old rows.
void TFtmprintset::readLayoutRows() { rows_ = readLayout(store().layouts(), LayoutName); }

// Passing ItemList as parent already appends the entry, so the setters after it emit itemChanged.
// Callers must hold loading_ true. The entry starts unticked; FormShow ticks the chosen ones
// afterwards.
QListWidgetItem* TFtmprintset::addListEntry(const QString& name, const QString& idstring) {
  auto* entry = new QListWidgetItem(name, ItemList);
  entry->setData(kIdRole, idstring);
  entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
  entry->setCheckState(Qt::Unchecked);
  return entry;
}

void TFtmprintset::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Loading again then would replace unsaved edits with the stored layout.
  if (!event->spontaneous()) FormShow();
}

// The table must exist before appendChosen fills it, and the rows must be read before the list and
// the controls are set from them.
void TFtmprintset::FormShow() {
  loading_ = true;
  createChosenTable(work(), kLabelChosenTable);
  tableOpen_ = true;
  readLayoutRows();
  ItemList->clear();
  int running = 0;
  for (const LayoutRow& r : rows_) {
    if (r.setname != kLabelItems) continue;
    QListWidgetItem* entry = addListEntry(r.cfname, r.idstring);
    if (!r.chosen()) continue;
    entry->setCheckState(Qt::Checked);
    // The number counts chosen items only: with the first and third of three items chosen, they
    // get 1 and 2.
    appendChosen(work(), kLabelChosenTable, ++running, r);
  }
  applySettings(LabelSettings::fromLayout(rows_));
  model_->refresh();
  PageControl1->setCurrentIndex(PageTab);
  loading_ = false;
  // Has to follow the reset of loading_, since ShowFitNote returns at once while that is true.
  ShowFitNote();
}

// Gathers what the sheet needs besides the controls. ShowFitNote and BuildLabels both use it, so
// the note is worked out from the same kind of input as the printed sheet.
printing::LabelInput TFtmprintset::input() const {
  LabelInput in;
  in.layoutName = LayoutName;
  in.chosen = chosen();
  in.codeLength = CodeLength;
  in.printerPaper = printerPaper();
  in.purchase = PrintMode == kPurchaseLabels;
  // Ordinary labels take the goods the caller set. Purchase labels read LabelTable instead; if
  // that is empty or not in the store, goods is left unset.
  if (!in.purchase) in.goods = GoodsData;
  else if (!LabelTable.isEmpty() && work().hasTable(LabelTable)) in.goods = readTable(work(), LabelTable);
  return in;
}

void TFtmprintset::FitNoteLater() {
  // start() on a running timer begins the interval again: with digits typed at 0 and 200 ms, the
  // note is worked out once, at 600 ms.
  if (!loading_) FitNoteTimer->start();
}

// Called by the timer, and directly after loading and building. It works out the sheet from the
// present controls without printing, and shows what would be lost as a sentence.
void TFtmprintset::ShowFitNote() {
  // A direct call makes a pending timeout needless, so the same calculation does not run twice.
  FitNoteTimer->stop();
  // The timer can still fire after FormClose has dropped the working table; tableOpen_ stops the
  // calculation then.
  if (loading_ || !tableOpen_ || !hasStore()) return;
  const auto sheet = plannedSheet(store().layouts(), settings(), input());
  // No sheet and no shortfall both give an empty text, which hides the note.
  const QString text = sheet ? shortfallOf(*sheet).sentence() : QString();
  FitNote->setText(text);
  FitNote->setVisible(!text.isEmpty());
  keepNoteWhole();
}

// The note's lines at the width it has (the tab's, before the first show), so that the window grows
// to show them whole however many there are.
void TFtmprintset::keepNoteWhole() {
  // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
  // another tab is in front, as it is when FormShow calls ShowFitNote with the page tab selected.
  if (FitNote->isHidden()) {
    FitNote->setMinimumHeight(0);
    return;
  }
  const QWidget* tab = FitNote->parentWidget();
  const QMargins m = tab->layout() ? tab->layout()->contentsMargins() : QMargins();
  // Before the layout has run, the label's own width says little, so the larger of it and the
  // tab's inner width counts. A tab 600 wide with margins of 9 on both sides gives 582.
  const int width = std::max(FitNote->width(), tab->width() - m.left() - m.right());
  // The floor of 100 keeps a width that is not yet settled from wrapping the text into a very tall
  // column.
  FitNote->setMinimumHeight(FitNote->heightForWidth(std::max(100, width)));
}

void TFtmprintset::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A new width wraps the text into a different number of lines, so the minimum height is worked
  // out again.
  keepNoteWhole();
}

void TFtmprintset::PaperChanged() { paperChosen(PaperBox->currentText(), PaperLength, PaperWidth); }

// Carries a tick into the working table. The layout row is found by the shown name; if there is
// none, the table stays as it is.
void TFtmprintset::ItemClickCheck(QListWidgetItem* item) {
  if (!item) return;
  // DeleteItemClick acts on the current entry, so the one just ticked becomes current.
  ItemList->setCurrentItem(item);
  if (const LayoutRow* row = findItem(rows_, kLabelItems, item->text()))
    toggleChosen(work(), kLabelChosenTable, *row, item->checkState() == Qt::Checked);
  model_->refresh();
  FitNoteLater();
}

void TFtmprintset::AddItemClick() {
  const int tab = PageControl1->currentIndex();
  if (tab == PageTab) {
    ui::information(QStringLiteral("页面设置不能添加打印项目。"), this);
    return;
  }
  if (tab == LabelTab) {
    ui::information(QStringLiteral("标签总体设置不能添加打印项目。"), this);
    return;
  }
  // AskNewItem, when set, takes the place of the dialog; otherwise the window request brings the
  // answer back in its results. An empty answer or an empty name ends the action without a
  // message.
  const QStringList answer = AskNewItem ? AskNewItem(this) : [this] {
    client::WindowRequest ask{.parent = this, .kind = QStringLiteral("打印项目名称")};
    client::openWindow(QStringLiteral("TFdialog"), ask);
    return ask.results;
  }();
  if (answer.isEmpty() || answer[0].isEmpty()) return;
  const QString& name = answer[0];  // the content is not stored
  for (const LayoutRow& r : rows_)
    if (r.setname == kLabelItems && r.cfname == name) {  // letter case counts here
      ui::information(QStringLiteral("项目名称不能重复，请重新输入。"), this);
      return;
    }
  // The kind::Name type is what later lets DeleteItemClick remove the item. The name also serves
  // as its idstring, matching what addListEntry gets below.
  store().layouts().exec("INSERT INTO printset (pname, setname, cfname, ptype, idstring) VALUES (?, ?, ?, ?, ?)",
                         {LayoutName, kLabelItems, name, kind::Name, name});
  loading_ = true;
  addListEntry(name, name);
  loading_ = false;
  // Without this the new entry would be in the list but not in rows_, and ticking it would find no
  // row.
  readLayoutRows();
}

void TFtmprintset::DeleteItemClick() {
  const int tab = PageControl1->currentIndex();
  if (tab == PageTab) {
    ui::information(QStringLiteral("页面设置不能删除打印项目。"), this);
    return;
  }
  // The label tab gets no message here, unlike in AddItemClick.
  if (tab != ItemTab) return;
  QListWidgetItem* entry = ItemList->currentItem();
  if (!entry) {
    ui::information(QStringLiteral("请先选中需要删除的项目。"), this);
    return;
  }
  if (!ui::confirm(QStringLiteral("是否真的删除此项目？"), this)) return;
  const QString text = entry->text();
  const LayoutRow* row = findItem(rows_, kLabelItems, text);
  if (!row) return;
  // Only items of the type AddItemClick stores can be deleted; the others belong to the layout
  // itself.
  if (row->ptype != kind::Name) {
    ui::information(QStringLiteral("不能删除系统项目。"), this);
    return;
  }
  // The layout row goes first, then at most one chosen row of that name. For an item that was not
  // ticked the second statement matches nothing.
  store().layouts().exec("DELETE FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? AND cfname = ?",
                         {LayoutName, kLabelItems, text});
  // The other chosen items keep their order numbers.
  work().exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE cfname = ? COLLATE NOCASE "
                             "ORDER BY rowid LIMIT 1)")
                  .arg(kLabelChosenTable),
              {text});
  loading_ = true;
  // takeItem removes the entry from the list and passes ownership to the caller, so it has to be
  // deleted here. entry must not be used afterwards.
  delete ItemList->takeItem(ItemList->row(entry));
  loading_ = false;
  model_->refresh();
  readLayoutRows();
}

bool TFtmprintset::BuildLabels() {
  // Released first, so that a build that fails cannot leave the sheet of an earlier one behind and
  // return true.
  fmybarcode.reset();
  // Not const: buildLabels can change the settings, and applySettings then shows them in the
  // window.
  LabelSettings s = settings();
  const LabelInput in = input();
  auto sheet = buildLabels(store().layouts(), work(), s, in);
  // Keeps the former value and restores it, so that a caller already loading stays muted.
  const bool wasLoading = std::exchange(loading_, true);
  applySettings(s);  // a first build sets the window to the defaults it stored
  loading_ = wasLoading;
  if (sheet) {
    // The sheet's barcode type can differ from the one selected. This runs unmuted and may start
    // the note timer, which ShowFitNote stops at the end.
    BarcodeType->setCurrentIndex(sheet->barcodeType);
    // Renamed items show their new names.
    loading_ = true;
    // Entries are matched by idstring, ignoring letter case, because the shown name is the very
    // thing that may have changed. loading_ keeps setText from being taken for a tick.
    for (int i = 0; i < ItemList->count(); ++i)
      for (const ChosenItem& c : in.chosen)
        if (c.idstring.compare(ItemList->item(i)->data(kIdRole).toString(), Qt::CaseInsensitive) == 0)
          ItemList->item(i)->setText(c.cfname);
    loading_ = false;
    // The sheet is moved from here on, so its barcode type has to be read before this.
    fmybarcode = std::move(sheet);
  }
  // The build may have written to the layout, so the cached rows are read again before later ticks
  // or deletions use them.
  readLayoutRows();
  ShowFitNote();
  return fmybarcode.has_value();
}

// Common path of preview and print. An installed output takes precedence; otherwise a standard one
// is made, and the unique_ptr keeps it alive until the function ends, as out does not own it.
void TFtmprintset::run(bool preview) {
  std::unique_ptr<StandardOutput> standard;
  Output* out = installedOutput();
  if (!out) {
    standard = standardOutput(LayoutName, kLabelReportTitle);
    out = standard.get();
  }
  // The early returns leave only the lambda, so the release of the sheet and the drop of the
  // purchase table below still happen when nothing is built or the user declines.
  client::guarded([&] {
    if (!BuildLabels()) return;
    // Items left out or cut short: the user says whether to go on before any sheet.
    const QString shortfall = shortfallOf(*fmybarcode).sentence();
    if (!shortfall.isEmpty() &&
        !ui::confirm(shortfall + (preview ? QStringLiteral("是否仍然预览？") : QStringLiteral("是否仍然打印？")), this))
      return;
    // Pages are made only after the user has agreed to the shortfall, and preview and print share
    // the same division.
    const std::vector<Page> pages = paginate(fmybarcode->report);
    if (preview) {
      out->preview(this, fmybarcode->report, pages);
    } else {
      out->print(fmybarcode->report, pages);
      out->endRun();
    }
  });
  // The sheet lives for one run; the next preview or print builds it again from the controls as
  // they are then.
  fmybarcode.reset();
  if (PrintMode == kPurchaseLabels) dropTable(work(), kPurchaseLabelTable);
}

void TFtmprintset::PreviewClick() { run(true); }
void TFtmprintset::PrintClick() { run(false); }

void TFtmprintset::FormClose() {
  // tableOpen_ makes a second call harmless, as when the destructor follows a close event. It is
  // cleared before the table is dropped.
  if (!tableOpen_ || !hasStore()) return;
  tableOpen_ = false;
  dropTable(work(), kLabelChosenTable);
  // Read again after the drop, so the model does not keep showing rows of a table that is gone.
  model_->refresh();
}

void TFtmprintset::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  FormClose();
}

void TFtmprintset::keyPressEvent(QKeyEvent* event) {
  // QDialog answers Escape with reject(), which hides the window without a close event. close()
  // goes through closeEvent, so FormClose drops the working table at once.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}
