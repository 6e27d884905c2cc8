/*
 * Turns one static table of pages, tabs and rows into a dialog with a stacked page per table entry
 * and a grid per tab. Mode must be set before the first show, because FormShow runs once and uses
 * it to pick the page and fill its grids. A double click, Enter and the choose button all end in
 * choose(), which handles document types itself and passes other rows to the shell through runRow.
 * The page index ties together the table, the stack, the button lists and choose(), so the order
 * of the table is part of the logic.
 */
#include "tfworkinfo.h"

#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace documents {

namespace {

// A row that names its hotkey: the text, blanks, the key name in brackets.
QString withKey(const char* text, int blanks, const char* key) {
  // With 库存查询, 3 and 【Alt+W】 this gives the name, three blanks and the bracketed key as one
  // string. The whole string becomes the cell text, so code that needs the bare name has to reduce
  // it, as chosenDocumentType does.
  return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' ')) + QString::fromUtf8(key);
}

QStringList texts(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

}  // namespace

const QList<ChooserPage>& chooserPages() {
  // Built once, at the first call. The rows are more than labels: on page 0 their text becomes the
  // document type, on the other pages the caption given to the shell, so rewording a row changes
  // what it opens.
  static const QList<ChooserPage> pages = {
      {"wcheck", {"业务录入", "业务选择"}, "单据名称",
       {{"物流单据", "StringGrid1",
         QStringList{withKey("零售单", 33, "【Alt+A】")} + texts({"批发单", "销售退货单"}) + QStringList{withKey("进货单", 33, "【Alt+V】")} +
             texts({"进货退货单", "拆装/生产单", "同价调拨单", "变价调拨单", "报损单", "报溢单", "商品调价单", "获赠单", "赠送单",
                    "加工检测单"})},
        {"钱流单据", "StringGrid2",
         texts({"现金费用单", "一般费用单", "其它收入单", "提现/存现/转帐单", "收款单", "付款单", "固定资产购置单", "固定资产变卖单",
                "固定资产折旧单", "待摊费用发生单", "待摊费用摊销单"})},
        {"借出借进单据", "StringGrid3", texts({"借出单", "借出还回单", "借转销售单", "借进单", "借进还出单", "借进转进货单"})},
        {"调帐单据", "StringGrid4",
         texts({"应收款减少单", "应收款增加单", "应付款减少单", "应付款增加单", "资金减少单", "资金增加单", "收入转期初单",
                "费用转期初单"})},
        {"会计凭证", "StringGrid5", texts({"会计凭证"})}}},
      {"read", {"业务查询"}, "查询名称",
       {{"进货分析", "StringGrid7", texts({"进货查询", "进货流水帐", "镜片进货查询", "隐形眼镜进货查询"})},
        {"销售分析", "StringGrid8",
         texts({"销售日报查询", "销售月报查询", "品牌销售查询", "镜片销售查询", "隐形眼镜销售查询", "商品销售查询", "职员销售查询",
                "客户销售查询", "仓库销售查询"}) +
             QStringList{withKey("销售流水帐", 4, "【Alt+Q】")} + texts({"销售成本查询", "商品销售分布查询", "商品平均可销天数查询"})},
        {"库存分析", "StringGrid9",
         QStringList{withKey("库存查询", 3, "【Alt+W】")} + texts({"库存盘点", "镜架库存查询", "镜片库存查询", "隐形眼镜库存查询"}) +
             QStringList{withKey("库存上限报警", 3, "【Alt+E】"), withKey("库存下限报警", 3, "【Alt+R】")} +
             texts({"成本异常报警", "库存上下限设置"})},
        {"借出借进查询", "StringGrid10",
         texts({"借进商品查询", "借出商品查询", "借进查询", "借进还出查询", "借进转进货查询", "借出查询", "借出还回查询",
                "借转销售查询"})},
        {"往来分析", "StringGrid11",
         texts({"应收应付", "应收单据查询", "配镜记录查询", "积分变化查询"}) +
             QStringList{withKey("需复查的客户", 3, "【Alt+X】"), withKey("过生日的客户", 3, "【Alt+Z】"),
                         withKey("回访客户查询", 3, "【Alt+C】")} +
             texts({"需提醒的批发客户"}) + QStringList{withKey("客商查询", 3, "【Alt+F】")} +
             texts({"消费群查询", "客户职业统计", "供货商收款统计", "客户来店原因统计", "往来客商销售统计", "往来客商回款统计"})},
        {"职员业绩分析", "StringGrid12",
         texts({"职员销售统计", "职员回款统计", "职员提成查询", "职员应收应付款统计", "职员验光次数查询", "职员制镜数量查询"})},
        {"财务分析", "StringGrid19", texts({"现金银行查询", "费用支出查询", "其它收入查询", "固定资产查询", "现金银行回款统计"})},
        {"其它查询", "StringGrid20",
         texts({"报损查询", "报溢查询", "获赠查询", "赠送查询", "同价调拨查询", "变价调拨查询", "商品调价查询", "拆装/生产查询",
                "加工检测记录查询"})},
        {"综合分析", "StringGrid21",
         texts({"商品库存分布表", "商品进销存变动表", "经营情况表（损益表）", "资产负债表（平衡表）", "资产负债表（树形表）"})}}},
      {"wbaseinfo", {"基本信息录入"}, "",
       {{"基本信息", "StringGrid18",
         QStringList{withKey("零售客户信息", 3, "【Alt+D】")} +
             texts({"批发客户信息", "供货商信息", "类别信息", "镜架信息", "镜片信息", "设备信息", "隐形眼镜信息", "服务项目信息",
                    "其它商品信息", "全部商品信息", "分店仓库", "职员信息", "银行帐户", "费用类型", "其它收入", "固定资产", "待摊费用",
                    "会计科目"})}}},
      {"qcinfo", {"期初建帐"}, "",
       {{"期初建帐", "StringGrid13",
         texts({"期初库存商品", "期初应收应付", "期初现金银行", "期初固定资产", "期初待摊费用", "期初借出商品", "期初借进商品",
                "期初客户消费金额消费积分"})}}},
  };
  return pages;
}

QString chosenDocumentType(const QString& rowText) {
  QString type = rowText;
  // Drops the blanks and the key name: 零售单 with 33 blanks and 【Alt+A】 comes back as 零售单. A row
  // without a key, such as 批发单, passes through unchanged.
  if (type.contains(QStringLiteral("零售单"))) type = QStringLiteral("零售单");
  // 借进转进货单 contains 进货单 too; without the second test it would be cut down to 进货单 and stand for
  // another document.
  if (type.contains(QStringLiteral("进货单")) && !type.contains(QStringLiteral("借进转进货单"))) type = QStringLiteral("进货单");
  return type;
}

QString pickDocumentType(QWidget* parent) {
  TFworkinfo chooser(parent);
  // The mode has to be in place before exec, whose show event runs FormShow.
  chooser.Mode = QStringLiteral("业务选择");
  chooser.exec();
  return chooser.ChosenKind;
}

}  // namespace documents

namespace {

// Rows whose query command has another caption in the main menu.
const QList<std::pair<QString, QString>> kMappedQueries = {{QStringLiteral("现金银行查询"), QStringLiteral("现金银行")},
                                                           {QStringLiteral("其它收入查询"), QStringLiteral("其它收入情况")},
                                                           {QStringLiteral("费用支出查询"), QStringLiteral("费用支出")},
                                                           {QStringLiteral("固定资产查询"), QStringLiteral("固定资产情况")}};

}  // namespace

TFworkinfo::TFworkinfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fworkinfo"));
  setWindowTitle(QStringLiteral("单据录入"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(658, 479);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  Notebook1 = new QStackedWidget(this);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  v->addWidget(Notebook1);

  // Indexed by page, so a page added to chooserPages needs a name here too, or the loop reads past
  // the array.
  static const char* chooseNames[] = {"SpeedButton1", "SpeedButton2", "SpeedButton4", "SpeedButton7"};
  const auto& pages = documents::chooserPages();
  for (int p = 0; p < pages.size(); ++p) {
    const documents::ChooserPage& page = pages[p];
    auto* w = new QWidget;
    w->setObjectName(page.name);
    Notebook1->addWidget(w);
    auto* chooseButton = new QPushButton(QStringLiteral("选中(&X)"), w);
    chooseButton->setObjectName(QString::fromLatin1(chooseNames[p]));
    chooseButton->setGeometry(4, 5, 75, 25);
    chooseButton->setFlat(true);
    chooseButton->setAutoDefault(false);
    // The button must not take the focus: on page 1 choose() looks for the focused grid and would
    // find the button instead.
    chooseButton->setFocusPolicy(Qt::NoFocus);
    auto* exit = new QPushButton(QStringLiteral("退出(&C)"), w);
    // Page 0 keeps the plain name and the others get their index, so page 2 has SpeedButton5_2.
    exit->setObjectName(p == 0 ? QStringLiteral("SpeedButton5") : QStringLiteral("SpeedButton5_%1").arg(p));
    exit->setGeometry(79, 5, 75, 25);
    exit->setFlat(true);
    exit->setAutoDefault(false);
    exit->setFocusPolicy(Qt::NoFocus);
    auto* tabs = new QTabWidget(w);
    tabs->setObjectName(QStringLiteral("TabControl%1").arg(p + 1));
    // The page has no layout, so the tabs get a fixed size: the dialog's opening height less the
    // button strip, 479 - 36 = 443.
    tabs->setGeometry(0, 36, 658, 479 - 36);
    for (const documents::ChooserTab& t : page.tabs) {
      auto* g = new widgets::StringGrid;
      g->setObjectName(t.grid);
      g->setColCount(1);
      // Row 0 is the heading, even when it is empty and hidden, so the one-row 会计凭证 tab needs a
      // count of 2.
      g->setRowCount(int(t.rows.size()) + 1);
      g->setColWidth(0, 426);
      g->setDefaultRowHeight(18);
      g->setRowSelect(true);
      g->setCell(0, 0, page.heading);
      if (page.heading.isEmpty()) g->horizontalHeader()->hide();
      g->installEventFilter(this);
      // The page index is captured by value, so each grid keeps its own page after the loop has
      // moved on.
      connect(g, &QAbstractItemView::doubleClicked, this, [this, p] { client::guarded([this, p] { choose(p); }); });
      tabs->addTab(g, t.caption);
      grids << g;
    }
    connect(chooseButton, &QPushButton::clicked, this, [this, p] { client::guarded([this, p] { choose(p); }); });
    connect(exit, &QPushButton::clicked, this, [this] { reject(); });
    chooseButtons << chooseButton;
    exitButtons << exit;
    tabControls << tabs;
  }
}

TFworkinfo::~TFworkinfo() = default;

// Searches the grids of all pages by object name, such as StringGrid7; nullptr when no grid has
// that name.
widgets::StringGrid* TFworkinfo::grid(const QString& name) const {
  for (widgets::StringGrid* g : grids)
    if (g->objectName() == name) return g;
  return nullptr;
}

// value() yields null for an index outside the list, so an unknown page gives nullptr, which makes
// choose() return at once.
widgets::StringGrid* TFworkinfo::activeGrid(int page) const {
  return qobject_cast<widgets::StringGrid*>(tabControls.value(page) ? tabControls[page]->currentWidget() : nullptr);
}

void TFworkinfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it reappears; the flag keeps a later one from refilling
  // the grids and moving the selection back to the top.
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

// Uses the first page whose modes contain Mode. When no page lists it, the grids keep only their
// headings and the constructor's title stays.
void TFworkinfo::FormShow() {
  const auto& pages = documents::chooserPages();
  for (int p = 0; p < pages.size(); ++p) {
    if (!pages[p].modes.contains(Mode)) continue;
    Notebook1->setCurrentIndex(p);
    // Page 0 serves two modes, so its title is the mode itself; the other pages have one mode
    // each.
    setWindowTitle(p == 0 ? Mode : pages[p].modes.first());
    // Only the page of the mode is filled.
    for (int t = 0; t < pages[p].tabs.size(); ++t) {
      auto* g = qobject_cast<widgets::StringGrid*>(tabControls[p]->widget(t));
      const QStringList& rows = pages[p].tabs[t].rows;
      for (int r = 0; r < rows.size(); ++r) g->setCell(0, r + 1, rows[r]);
      // Selects the first row below the heading, so Enter works at once; choose() ignores row 0.
      g->setCurrent(0, 1);
    }
    tabControls[p]->setCurrentIndex(0);
    // Focus goes to the grid so that its keys reach eventFilter and page 1 finds a focused grid.
    activeGrid(p)->setFocus();
    return;
  }
}

void TFworkinfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFworkinfo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* g = qobject_cast<widgets::StringGrid*>(watched);
    // Enter on a grid counts as a choice on the visible page. The stack was filled in table order,
    // so its current index is also the page index, and returning true keeps the key from the grid.
    if (g && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      client::guarded([this] { choose(Notebook1->currentIndex()); });
      return true;
    }
    // Escape is caught here before the grid can use it; keyPressEvent covers an Escape that
    // reaches the dialog itself.
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The arguments are page indexes in the order of chooserPages, not button numbers.
void TFworkinfo::SpeedButton1Click() { choose(0); }
void TFworkinfo::SpeedButton2Click() { choose(1); }
void TFworkinfo::SpeedButton4Click() { choose(2); }
void TFworkinfo::SpeedButton7Click() { choose(3); }

// Common end of every way to choose. Page 0 either returns the type or opens an entry window;
// pages 1 to 3 go on to runRow. Only the 业务选择 branch closes the chooser.
void TFworkinfo::choose(int page) {
  widgets::StringGrid* g = activeGrid(page);
  if (!g) return;
  if (page == 1) {
    // 业务查询 chooses only from a grid that holds the focus (not right after a click on the tab strip).
    g = qobject_cast<widgets::StringGrid*>(focusWidget());
    if (!g || !grids.contains(g)) return;
  }
  const QString text = g->cell(0, g->row());
  // The heading is not a choice, and neither is a grid without a current row.
  if (g->row() < 1) return;
  if (page == 0) {
    const QString type = documents::chosenDocumentType(text);
    if (Mode == QStringLiteral("业务选择")) {
      // Set before accept(), because the caller reads ChosenKind as soon as exec returns.
      ChosenKind = type;
      accept();
      return;
    }
    // 业务录入: the entry right (one for both sales), then the operator's sales scope.
    if (client::sessionRefuses(dialogs::entry::documentRight(type, QStringLiteral("录入")), true)) return;
    const bool sale = type == QStringLiteral("零售单") || type == QStringLiteral("批发单");
    client::Shell* shell = client::session() ? client::session()->shell() : nullptr;
    // 零售单 tests 零售 and 批发单 tests 批发; a type such as 报损单 is no sale and skips this test.
    if (sale && shell && !shell->passesTest(type == QStringLiteral("零售单") ? QStringLiteral("零售") : QStringLiteral("批发"))) return;
    TFwcheck* previous = Fwcheck;
    {
      TFwcheck entry(this);
      Fwcheck = &entry;
      // The window's kind is the type plus 录入, so 批发单 becomes 批发单录入; it is set with DoType before
      // exec shows the window.
      entry.WriteName = type + QStringLiteral("录入");
      entry.DoType = QStringLiteral("添加");
      entry.exec();
    }
    // The inner block has destroyed the entry window by now; without this step Fwcheck would point
    // at a dead local object.
    Fwcheck = previous;
    return;
  }
  runRow(text);
}

// Expects the complete cell text, including any blanks and key name, and does nothing without a
// shell.
void TFworkinfo::runRow(const QString& text) {
  client::Shell* shell = client::session() ? client::session()->shell() : nullptr;
  if (!shell) return;
  // A row runs under its own text unless the table maps it: 现金银行查询 becomes 现金银行, while 固定资产折旧单 or
  // 进货查询 would stay as they are.
  QString caption = text;
  for (const auto& [row, item] : kMappedQueries)
    if (row == text) caption = item;
  shell->RunByCaption(caption);
}
