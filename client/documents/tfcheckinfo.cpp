/*
 * Shows the documents of the table maincheck in one dialog whose Mode picks the list: drafts,
 * templates, history, open orders or executed orders. The caller sets Mode, the kind filter and
 * the dates before exec(); the first show then runs FormShow, which picks the caption and button
 * page, builds the SQL from the column definitions in the local readset table and fills the grid.
 * Row commands take the document id from grid column 0, open an entry window or delete the
 * document, and then rebuild the list or shift its rows up. Closing writes changed column widths
 * back to readset. The functions at the end tie the dialog to the program's commands.
 */
#include "tfcheckinfo.h"

#include "client/dialogs/documentactions.h"
#include "client/session/connection.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfworkinfo.h"
#include "client/session/entryrights.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "client/commands/commandtable.h"
#include "client/widgets/rowshift.h"
#include "client/widgets/stringgrid.h"
#include "common/rights.h"
#include "common/sweeprecords.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace {

// These texts are keys as well as captions: the commands hand one in as Mode, and the handlers and
// the SQL builder compare against it. Changing a character here breaks the match with the
// command's kind.
const QString kDrafts = QStringLiteral("业务草稿");
const QString kTemplates = QStringLiteral("业务模板");
const QString kHistory = QStringLiteral("经营历程");
const QString kOpenPurchase = QStringLiteral("未处理进货订单");
const QString kOpenSales = QStringLiteral("未处理销售订单");
const QString kOpenRetail = QStringLiteral("未处理零售订单");
const QString kDonePurchase = QStringLiteral("已处理进货订单");
const QString kDoneSales = QStringLiteral("已处理销售订单");
const QString kTypeHeading = QStringLiteral("单据名称");
const QString kTemplateHeading = QStringLiteral("模板名称");
const QString kDeleteQuestion = QStringLiteral("单据删除后，将不可恢复，是否真的删除？");

// One list: mode is the key, caption the window title, page the object name of a button page in
// Notebook1, definition the rname under which readset keeps the columns. Pages and definitions may
// be shared, so neither identifies a mode.
struct ModeRow {
  QString mode, caption, page, definition;
};
const QList<ModeRow>& modes() {
  // Must stay static, because modeRow hands out pointers into it.
  static const QList<ModeRow> rows{
      {kDrafts, kDrafts, QStringLiteral("unchecked"), QStringLiteral("业务草稿查询")},
      {kTemplates, kTemplates, QStringLiteral("checkmb"), QStringLiteral("业务模板")},
      {kHistory, kHistory, QStringLiteral("checked"), QStringLiteral("经营历程查询")},
      {kOpenPurchase, QStringLiteral("进货订货收货"), QStringLiteral("jhdd"), QStringLiteral("进货订单")},
      {kOpenSales, QStringLiteral("批发订单发货"), QStringLiteral("xsdd"), QStringLiteral("销售订单")},
      {kOpenRetail, QStringLiteral("零售订单发货"), QStringLiteral("xsdd"), QStringLiteral("销售订单")},
      {kDonePurchase, QStringLiteral("已执行进货订单"), QStringLiteral("ycldd"), QStringLiteral("进货订单")},
      {kDoneSales, QStringLiteral("已执行销售订单"), QStringLiteral("ycldd"), QStringLiteral("销售订单")},
  };
  return rows;
}
const ModeRow* modeRow(const QString& mode) {
  for (const ModeRow& r : modes())
    if (r.mode == mode) return &r;
  // An unknown mode is no error here; definitionOf, captionOf and pageOf turn the null into an
  // empty string.
  return nullptr;
}

// The buttons of each page, left to right: name, caption, and whether it works yet (sorting,
// printing and the order query come with the windows that do them).
struct ButtonRow {
  // Must be one of the page names the constructor creates. The layout is looked up by it and used
  // without a null check.
  const char* page;
  // Becomes the button's object name and its key in buttons, so it has to be unique across all
  // pages, not just within one.
  const char* name;
  const char* caption;
  bool enabled;
};
constexpr ButtonRow kButtons[] = {
    {"unchecked", "SpeedButton2", "修改(&E)", true},     {"unchecked", "SpeedButton3", "删除(&D)", true},
    {"unchecked", "SpeedButton4", "全部审核(&A)", true}, {"unchecked", "SpeedButton30", "排序(&X)", false},
    {"unchecked", "SpeedButton5", "打印(&P)", false},    {"unchecked", "SpeedButton6", "退出(&Q)", true},
    {"checked", "SpeedButton7", "查看凭证(&S)", true},   {"checked", "SpeedButton8", "红字反冲(&F)", true},
    {"checked", "SpeedButton28", "修改单据(&E)", true}, {"checked", "SpeedButton27", "生成模板(&M)", true},
    {"checked", "SpeedButton29", "排序(&X)", false},     {"checked", "SpeedButton9", "打印(&P)", false},
    {"checked", "SpeedButton1", "退出(&Q)", true},       {"jhdd", "SpeedButton10", "修改(&E)", true},
    {"jhdd", "SpeedButton18", "删除(&D)", true},         {"jhdd", "SpeedButton11", "生成进货单(&S)", true},
    {"jhdd", "SpeedButton12", "标记为已执行(&B)", true}, {"jhdd", "SpeedButton20", "打印(&P)", false},
    {"jhdd", "SpeedButton13", "退出(&Q)", true},         {"xsdd", "SpeedButton14", "修改(&E)", true},
    {"xsdd", "SpeedButton19", "删除(&D)", true},         {"xsdd", "SpeedButton15", "生成销售单(&S)", true},
    {"xsdd", "SpeedButton16", "标记为已执行(&B)", true}, {"xsdd", "SpeedButton21", "打印(&P)", false},
    {"xsdd", "SpeedButton17", "退出(&Q)", true},         {"checkmb", "SpeedButton22", "修改(&E)", true},
    {"checkmb", "SpeedButton23", "删除(&D)", true},      {"checkmb", "SpeedButton24", "生成业务单据(&C)", true},
    {"checkmb", "SpeedButton26", "退出(&Q)", true},      {"ycldd", "SpeedButton25", "查看订单(&S)", true},
    {"ycldd", "SpeedButton31", "打印(&P)", false},       {"ycldd", "SpeedButton33", "查询(&Q)", false},
    {"ycldd", "SpeedButton32", "退出(&Q)", true},
};

// Numeric column types that are not integers. fillRows uses this to choose the columns whose
// amounts are cut.
bool isFloatType(const QString& type) { return db::isNumericType(type) && !db::isIntegerType(type); }

// One selected column of a definition.
struct ResultRow {
  // Position in the select list. Outside the history, a row with ord of 0 or less is selected from
  // the server but gets no headed column.
  qint64 ord = 0;
  QString efname, cfname;
  int width = 0;
};

// "?, ?, ?" for n values.
QString marks(int n) {
  // For n of 0 the result is empty and would make "in ()", so the caller checks first that it has
  // values.
  QStringList m;
  for (int i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QStringLiteral(", "));
}

}  // namespace

// Builds the widgets only. Mode is not set yet at this point, so everything that depends on it
// waits for the first show.
TFcheckinfo::TFcheckinfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fcheckinfo"));
  setWindowTitle(QStringLiteral("单据信息"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
  resize(620, 441);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QFrame(this);
  outer->addWidget(Panel1);
  auto* v = new QVBoxLayout(Panel1);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  Notebook1 = new QStackedWidget(Panel1);
  Notebook1->setFixedHeight(30);
  v->addWidget(Notebook1);
  // Maps a page name to its layout, so that the button loop below can drop each button on its
  // page.
  QHash<QString, QHBoxLayout*> pages;
  for (const char* page : {"unchecked", "checked", "jhdd", "xsdd", "checkmb", "ycldd"}) {
    auto* w = new QWidget(Notebook1);
    w->setObjectName(QString::fromLatin1(page));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    Notebook1->addWidget(w);
    pages.insert(QString::fromLatin1(page), h);
  }
  for (const ButtonRow& b : kButtons) {
    QHBoxLayout* h = pages.value(QString::fromLatin1(b.page));
    auto* button = new QPushButton(QString::fromUtf8(b.caption), h->parentWidget());
    button->setObjectName(QString::fromLatin1(b.name));
    button->setFlat(true);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could then click one of them
    // instead of opening the current row.
    button->setAutoDefault(false);
    button->setFixedHeight(25);
    button->setEnabled(b.enabled);
    h->addWidget(button);
    buttons.insert(button->objectName(), button);
  }
  // Added after the buttons, so the free space gathers on the right and the buttons stay packed to
  // the left.
  for (QHBoxLayout* h : std::as_const(pages)) h->addStretch();
  StringGrid1 = new widgets::StringGrid(Panel1);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setRowSelect(true);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setColumnsMovable(true);
  // Lets eventFilter see Enter before the grid handles it.
  StringGrid1->installEventFilter(this);
  v->addWidget(StringGrid1);
  connect(StringGrid1, &QAbstractItemView::doubleClicked, this, [this] { StringGrid1DblClick(); });

  // Connects a button to a member function and runs it inside client::guarded. The handlers have
  // no error handling of their own, so new ones should be wired through here as well.
  auto on = [this](const char* name, void (TFcheckinfo::*handler)()) {
    connect(button(QString::fromLatin1(name)), &QPushButton::clicked, this, [this, handler] { client::guarded([&] { (this->*handler)(); }); });
  };
  on("SpeedButton2", &TFcheckinfo::SpeedButton2Click);
  on("SpeedButton3", &TFcheckinfo::SpeedButton3Click);
  on("SpeedButton7", &TFcheckinfo::SpeedButton7Click);
  on("SpeedButton10", &TFcheckinfo::SpeedButton10Click);
  on("SpeedButton14", &TFcheckinfo::SpeedButton14Click);
  on("SpeedButton18", &TFcheckinfo::SpeedButton18Click);
  on("SpeedButton19", &TFcheckinfo::SpeedButton19Click);
  on("SpeedButton22", &TFcheckinfo::SpeedButton22Click);
  on("SpeedButton23", &TFcheckinfo::SpeedButton23Click);
  on("SpeedButton25", &TFcheckinfo::SpeedButton25Click);
  for (auto [name, handler] : {std::pair{"SpeedButton4", &TFcheckinfo::SpeedButton4Click}, {"SpeedButton8", &TFcheckinfo::SpeedButton8Click},
                                {"SpeedButton28", &TFcheckinfo::SpeedButton28Click}, {"SpeedButton27", &TFcheckinfo::SpeedButton27Click},
                                {"SpeedButton11", &TFcheckinfo::SpeedButton11Click}, {"SpeedButton15", &TFcheckinfo::SpeedButton15Click},
                                {"SpeedButton24", &TFcheckinfo::SpeedButton24Click}, {"SpeedButton12", &TFcheckinfo::SpeedButton12Click},
                                {"SpeedButton16", &TFcheckinfo::SpeedButton16Click}})
    on(name, handler);
  // reject() ends in done(), so leaving by these buttons stores the column widths too.
  for (const char* quit : {"SpeedButton1", "SpeedButton6", "SpeedButton13", "SpeedButton17", "SpeedButton26", "SpeedButton32"})
    connect(button(QString::fromLatin1(quit)), &QPushButton::clicked, this, &QDialog::reject);
  wireSortAndPrint();
}

// The readset name for a mode. An open list and its executed counterpart share one: both purchase
// order modes give 进货订单, so they also share columns and stored widths.
QString TFcheckinfo::definitionOf(const QString& mode) {
  const ModeRow* r = modeRow(mode);
  return r ? r->definition : QString();
}
QString TFcheckinfo::captionOf(const QString& mode) {
  const ModeRow* r = modeRow(mode);
  return r ? r->caption : QString();
}
QString TFcheckinfo::pageOf(const QString& mode) {
  const ModeRow* r = modeRow(mode);
  return r ? r->page : QString();
}

QSize TFcheckinfo::windowSize(QSize screen) {
  // Each side is decided on its own. A 1920x1080 screen gives 780x560, a 640x480 screen gives
  // 630x440, and 1024x500 gives 780x460.
  QSize s(screen.width() - 10, screen.height() - 40);
  if (screen.width() >= 800) s.setWidth(780);
  if (screen.height() >= 600) s.setHeight(560);
  return s;
}

void TFcheckinfo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can receive further show events; the list is loaded for the first one only. The flag
  // is set before FormShow, so a load that fails is not tried again by a later show, and FormClose
  // can tell that the dialog was shown.
  if (built_) return;
  built_ = true;
  client::guarded([this] { FormShow(); });
  StringGrid1->setFocus();  // the keys walk the rows from the start
}

namespace documents {

namespace {

// The select list (of a lookup, the shown column only) over the list's tables in stored order.
QString listSelectFrom(db::Connection& local, const QString& definition) {
  // The filter and the order by ord, rowid must stay the same as in fill(). Values reach their
  // headings by position alone, so a difference would put them under the wrong ones.
  QStringList select;
  for (const db::Row& r : local.query(QStringLiteral("select efname from readset where rname=? and setname='查询结果' and ifr='true' "
                                                     "order by ord, rowid"),
                                      {definition})) {
    // Exactly three comma-separated parts mean a lookup, of which the first is selected: "a,b,c"
    // gives a. Any other count is taken whole, so a plain expression stored here must not contain
    // exactly two commas.
    const QStringList parts = r.text("efname").split(QLatin1Char(','));
    select << (parts.size() == 3 ? parts.first() : r.text("efname"));
  }
  // Stored order matters, because the drafts and the history append a left outer join directly
  // behind the last table.
  QStringList tables;
  for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {definition}))
    tables << r.text("etname");
  return QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ") + tables.join(QLatin1Char(','));
}

// The drafts and the history: posted or not, the dates, reversed ones, the kind; the employee joined.
void draftOrHistoryConditions(const ListRequest& in, QString& sql, QStringList& where, QVariantList& params) {
  // Has to run before the where clause is added, since it extends the from part of sql. Params are
  // pushed in the order in which their terms join where, and this must hold for every term with a
  // "?". Orders and templates share the table maincheck and are excluded by their type.
  const QString& mode = in.mode;
  // An outer join, so that a document whose agentid matches no employee still appears.
  sql += QStringLiteral(" left outer join employee on maincheck.agentid=employee.id");
  where << (mode == kDrafts ? QStringLiteral("maincheck.ifcheck='false'") : QStringLiteral("maincheck.ifcheck='true'"));
  if (mode == kHistory) {
    where << QStringLiteral("maincheck.rq>=?") << QStringLiteral("maincheck.rq<=?");
    // Both ends of the range are included. Drafts ignore the dates.
    params << in.dateFrom << in.dateTo;
  }
  where << QStringLiteral("maincheck.djtype not like '%订单%'") << QStringLiteral("maincheck.djtype not like '%模板%'");
  // The reversals leave with the sweep records that belong to them, as in 经营历程查询.
  if (mode == kHistory && !in.showReversed)
    where << QStringLiteral("maincheck.ifrollback='false'") << common::NoSweepRecordTerm(QStringLiteral("maincheck"));
  // An empty filter means all kinds.
  if (!in.kindFilter.isEmpty()) {
    where << QStringLiteral("maincheck.djtype=?");
    params << in.kindFilter;
  }
}

// The order lists: open or executed, of the purchase, the sales or the retail orders.
void orderConditions(const ListRequest& in, QStringList& where, QVariantList& params) {
  // The customer is joined by a plain condition, so an order whose customerid matches no customer
  // is not listed.
  const QString& mode = in.mode;
  where << QStringLiteral("maincheck.customerid=customer.id");
  const bool done = mode == kDonePurchase || mode == kDoneSales;
  where << (done ? QStringLiteral("maincheck.ifcheck='true'") : QStringLiteral("maincheck.ifcheck='false'"));
  if (done) {
    where << QStringLiteral("maincheck.rq>=?") << QStringLiteral("maincheck.rq<=?");
    params << in.dateFrom << in.dateTo;
  }
  // Open sales and open retail orders have separate lists, but the executed ones share the list in
  // the last branch. SpeedButton25Click therefore has to find out the type of the chosen order.
  if (mode == kOpenPurchase || mode == kDonePurchase) where << QStringLiteral("maincheck.djtype='进货订单'");
  else if (mode == kOpenSales) where << QStringLiteral("maincheck.djtype='销售订单'");
  else if (mode == kOpenRetail) where << QStringLiteral("maincheck.djtype='零售订单'");
  else where << QStringLiteral("(maincheck.djtype='销售订单' or maincheck.djtype='零售订单')");
}

// The operator's data scope, in the drafts and the history.
void scopeConditions(const ListScope& scope, QStringList& where, QVariantList& params) {
  // With no stores listed there is no restriction by store.
  if (!scope.storeIds.isEmpty()) {
    // A document of no store has 0 (or nothing) in both store columns.
    where << QStringLiteral("(maincheck.chstoreid in (%1) or maincheck.jhstoreid in (%1) or "
                            "(coalesce(maincheck.chstoreid,0)=0 and coalesce(maincheck.jhstoreid,0)=0))")
                 .arg(marks(int(scope.storeIds.size())));
    // The ids go in twice, because %1 is replaced in both "in" lists. Stores 3 and 7 give "in (?,
    // ?)" twice and the params 3, 7, 3, 7.
    params << scope.storeIds << scope.storeIds;
  }
  // Retail operators do not see wholesale documents and the other way round. Any other value of
  // sell adds no term.
  if (scope.sell == QStringLiteral("零售")) where << QStringLiteral("maincheck.djtype<>'批发单'");
  else if (scope.sell == QStringLiteral("批发")) where << QStringLiteral("maincheck.djtype<>'零售单'");
}

}  // namespace

// Puts the statement together in SQL order: select and from, the join, where, then ordering. It
// reads the local readset but sends nothing to the server; FormShow runs the result.
ListStatement listStatement(const QString& readset, const ListRequest& in) {
  ListStatement out;
  const QString& mode = in.mode;
  QVariantList& params = out.params;
  const QString definition = TFcheckinfo::definitionOf(mode);
  db::Connection local(readset, db::OpenMode::ReadOnly);
  QString sql = listSelectFrom(local, definition);

  // Each branch below adds at least one term, so the " where " further down is never left without
  // a condition.
  QStringList where;
  const bool draftsOrHistory = mode == kDrafts || mode == kHistory;
  if (draftsOrHistory) draftOrHistoryConditions(in, sql, where, params);
  else if (mode == kTemplates) where << QStringLiteral("maincheck.djtype like '%模板%'");
  else orderConditions(in, where, params);
  if (draftsOrHistory && in.scope) scopeConditions(*in.scope, where, params);
  sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
  // The executed orders keep the statement for the order query.
  if (mode == kDonePurchase || mode == kDoneSales) {
    // Copied before the ordering is appended, so this text ends with its conditions and its params
    // match it exactly.
    out.baseQuery = sql;
    out.baseParams = params;
  }
  // Ordering.
  if (draftsOrHistory) {
    // The stored text is appended as it is, so it has to be a complete clause including the words
    // "order by". Without such a row the list has no ordering.
    if (const auto sort = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='排序' order by rowid"), {definition}))
      sql += QLatin1Char(' ') + sort->text("qstring");
  } else if (mode == kTemplates) {
    sql += QStringLiteral(" order by maincheck.djtype");
  } else {
    // The id settles the order of documents with the same date.
    sql += QStringLiteral(" order by maincheck.rq, maincheck.id");
  }
  out.sql = sql;
  return out;
}

}  // namespace documents

std::optional<documents::ListScope> TFcheckinfo::scope() const {
  const QString user = client::sessionUserName();
  // No value means that no scope applies: for the super user, and in the lists of templates and
  // orders, where listStatement would not use it anyway.
  if (user == common::kSuperUser || (Mode != kDrafts && Mode != kHistory)) return std::nullopt;
  documents::ListScope s;
  const transport::OpenResult u = client::connection().open(1, QStringLiteral("select store, sell from userinfo where name=? order by id"), {user});
  const QString stores = u.rows.isEmpty() ? QString() : u.rows.at(0).value(0).toString();
  s.sell = u.rows.isEmpty() ? QString() : u.rows.at(0).value(1).toString();
  // The store column holds names separated by "|", so "A|B" leads to two lookups and two ids. An
  // empty column leaves storeIds empty, which scopeConditions reads as no restriction by store.
  if (!stores.isEmpty())
    for (const QString& name : stores.split(QLatin1Char('|'))) {
      // A name that no store has gives 0, which still admits documents of no store.
      const transport::OpenResult r = client::connection().open(1, QStringLiteral("select id from store where name=? order by id"), {name});
      s.storeIds << (r.rows.isEmpty() ? qint64(0) : r.rows.at(0).value(0).toLongLong());
    }
  return s;
}

// Loads the whole list. It runs at the first show and again from Rebuild, so whatever is added
// here must bear repetition; settings and the operator's scope are read anew each time.
void TFcheckinfo::FormShow() {
  // Large font.
  const transport::OpenResult large = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"), {QStringLiteral("其它配置"), QStringLiteral("操作界面使用大字体")});
  // The setting is stored as text; a missing row or any value other than "true" keeps the normal
  // font.
  if (!large.rows.isEmpty() && large.rows.at(0).value(0).toString() == QLatin1String("true")) {
    QFont f = StringGrid1->font();
    f.setPointSize(12);
    StringGrid1->setFont(f);
    StringGrid1->setDefaultRowHeight(22);
  }
  // Size, centred; a rebuild after an action leaves the window where the user has it (a shown
  // window's position counts its frame, so centring it again would move it down by its title bar).
  if (!placed_) {
    placed_ = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    resize(windowSize(area.size()));
    // Needs the resize above, since rect() must already have the new size. On a 1920x1080 screen
    // at the origin a 780x560 window goes to 959-389, 539-279, that is to (570, 260).
    move(area.center() - rect().center());
  }
  // Caption and page.
  setWindowTitle(captionOf(Mode));
  if (QWidget* page = Notebook1->findChild<QWidget*>(pageOf(Mode))) Notebook1->setCurrentWidget(page);

  // The statement is built anew on each call, so a rebuild follows changes in the readset
  // definitions as well as in the documents.
  const documents::ListStatement st =
      documents::listStatement(client::readsetPath(), {Mode, DateFrom, DateTo, KindFilter, ShowReversed, scope()});
  if (Mode == kDonePurchase || Mode == kDoneSales) {
    BaseQuery = st.baseQuery;
    BaseParams = st.baseParams;
  }
  // Lay the grid out before the rows come, so that a refused statement leaves a laid-out grid.
  List.load(transport::OpenResult{});
  // With no rows loaded this sets headings, widths and blank rows only.
  fill();
  List.open(client::connection(), 1, st.sql, st.params);
  // fill() clears the grid and lays it out from the start, so the second call replaces the first
  // layout and adds nothing twice.
  fill();
  // The first row is current from the start: Enter, the arrows and the row commands act on it.
  if (StringGrid1->row() < 1) StringGrid1->setCurrent(StringGrid1->fixedCols(), 1);
}

void TFcheckinfo::fill() {
  widgets::StringGrid* g = StringGrid1;
  // The history has one more unheaded leading column. Its grid columns are 0 the id, 1 the
  // reversed flag, 2 the row number; in the other lists they are 0 the id and 1 the row number.
  const bool layoutB = Mode == kHistory;
  const int fixed = layoutB ? 3 : 2;
  QList<ResultRow> shown;
  {
    db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query(QStringLiteral("select ord, efname, cfname, width from readset where rname=? and setname='查询结果' "
                                                       "and ifr='true' order by ord, rowid"),
                                        {definitionOf(Mode)})) {
      // Leaves out the rows that feed the leading columns. The history knows them by their empty
      // heading, the other lists by an ord of 0 or less. They must sort before the headed rows, or
      // the positions in fillRows no longer fit.
      const bool data = layoutB ? !r.text("cfname").isEmpty() : r.integer("ord") > 0;
      if (data) shown << ResultRow{r.integer("ord"), r.text("efname"), r.text("cfname"), int(r.integer("width"))};
    }
  }
  g->clearRows();
  // The fixed columns are taken away while the column count changes and set again below, once the
  // columns exist.
  g->setFixedCols(0);
  g->setColCount(fixed + int(shown.size()));
  for (int c = 0; c < fixed - 1; ++c) {
    // These columns have no heading, but SelectedId and the red marking read their cells.
    g->setColWidth(c, -1);
    g->setCell(c, 0, QString());
  }
  g->setColWidth(fixed - 1, 37);
  g->setCell(fixed - 1, 0, QStringLiteral("行号"));
  for (int i = 0; i < shown.size(); ++i) {
    g->setColWidth(fixed + i, g->openingWidth(shown[i].cfname, shown[i].width));
    g->setCell(fixed + i, 0, shown[i].cfname);
  }
  g->setFixedCols(fixed);
  // One heading row and at least 16 rows, so a short list ends in blank rows. These can be
  // selected, which is why the row commands call noRowChosen.
  g->setRowCount(17);
  fillRows();
  // The widths as shown; the close stores them only when the user changed them.
  ColumnWidthTotal = g->colWidthSum();
}

// Expects the column layout made by fill() and carries the rows of List into it. All rows are
// built first and handed to the model in one call.
void TFcheckinfo::fillRows() {
  widgets::StringGrid* g = StringGrid1;
  const bool layoutB = Mode == kHistory;
  const int fixed = layoutB ? 3 : 2;
  // One grid row per list row: column 0 (and 1 in the history) as they come, the row number,
  // then list column i in grid column i + 1.
  const int n = List.rowCount();
  // Row 0 is the heading, hence n + 1. The grid only grows here; fill() is what sets it back to
  // 17.
  if (n + 1 > g->rowCount()) g->setRowCount(n + 1);
  widgets::StringGridModel* m = g->gridModel();
  std::vector<bool> floats;
  // Indexed by list column, not by grid column.
  for (const transport::ResultColumn& c : List.columns()) floats.push_back(isFloatType(c.type));
  std::vector<widgets::GridRow> rows;
  rows.reserve(size_t(n));
  const int cols = g->colCount();
  for (int r = 0; r < n; ++r) {
    widgets::GridRow row(static_cast<size_t>(cols));
    row[size_t(fixed - 1)] = widgets::GridCell::ofInteger(r + 1);
    for (int i = 0; i < List.columnCount(); ++i) {
      // Steps over the row number. In the history list columns 0, 1, 2 go to grid columns 0, 1, 3;
      // in the other lists 0, 1, 2 go to 0, 2, 3.
      const int col = i < fixed - 1 ? i : i + 1;
      // A result wider than the layout loses its surplus columns here instead of writing past the
      // end of row.
      if (col >= cols) break;
      const QVariant v = List.value(r, i);
      // A null stays an empty cell, so it can be told from a zero.
      if (!v.isValid() || v.isNull()) continue;
      // Amounts are cut to two decimals, never rounded.
      if (floats[size_t(i)] && v.typeId() == QMetaType::Double) row[size_t(col)] = widgets::GridCell::ofCut(v.toDouble());
      else row[size_t(col)] = m->textCell(db::valueText(v));
    }
    rows.push_back(std::move(row));
  }
  m->putRows(1, std::move(rows));
  // Reversed documents are drawn in red.
  if (layoutB)
    for (int r = 1; r <= n; ++r)
      if (g->cell(1, r) == QLatin1String("true")) g->setRowTextColor(r, Qt::red);
}

void TFcheckinfo::Rebuild() {
  // Keeps the position, not the document. With row 20 current and 10 documents after the reload,
  // the grid has 17 rows and row 16 becomes current. That row is blank, and the commands then ask
  // for a choice.
  const int row = StringGrid1->row();
  FormShow();
  const int target = row >= 1 && row < StringGrid1->rowCount() ? row : StringGrid1->rowCount() - 1;
  StringGrid1->setCurrent(StringGrid1->fixedCols(), target);
}

void TFcheckinfo::done(int r) {
  // accept() and reject() both end in done(), so the widths are stored however the dialog is left.
  // It happens before the base call, while the dialog is still open.
  client::guarded([this] { FormClose(); });
  QDialog::done(r);
}

void TFcheckinfo::FormClose() {
  widgets::StringGrid* g = StringGrid1;
  // Stores nothing when the list was never shown, since ColumnWidthTotal has then not been taken,
  // when the total width is unchanged, or when the mode has no definition to store under.
  if (!built_ || g->colWidthSum() == ColumnWidthTotal || definitionOf(Mode).isEmpty()) return;
  // Every list stores its widths, the executed orders' too: they share the open orders' definitions.
  db::Connection local(client::readsetPath());
  // Starts behind the fixed columns, whose widths are set in code. A column is found by its
  // heading, because the user can move columns and its position then says nothing. If a heading
  // occurs twice in a definition, the first stored row gets the width.
  for (int c = g->fixedCols(); c < g->colCount(); ++c)
    local.exec(QStringLiteral("update readset set width=? where rowid=(select rowid from readset where rname=? and "
                              "setname='查询结果' and cfname=? order by rowid limit 1)"),
               {g->colWidth(c), definitionOf(Mode), g->cell(c, 0)});
  // Makes a second call without further changes do nothing.
  ColumnWidthTotal = g->colWidthSum();
}

void TFcheckinfo::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TFcheckinfo::eventFilter(QObject* watched, QEvent* e) {
  if (watched == StringGrid1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      StringGrid1DblClick();
      // The key ends here, so neither the grid nor the dialog reacts to it as well.
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Double click and Enter run the main command of the current list by calling the button's handler
// directly. That bypasses the guarded connection of the button, so the guard is repeated here.
void TFcheckinfo::StringGrid1DblClick() {
  client::guarded([this] {
    if (Mode == kDrafts) SpeedButton2Click();
    else if (Mode == kTemplates) SpeedButton22Click();
    else if (Mode == kHistory) SpeedButton7Click();
    else if (Mode == kOpenPurchase) SpeedButton10Click();
    else if (Mode == kOpenSales || Mode == kOpenRetail) SpeedButton14Click();
    else if (Mode == kDonePurchase || Mode == kDoneSales) SpeedButton25Click();
  });
}

// The id as text from column 0, empty on a blank row. Callers must pass noRowChosen before
// converting it, because an empty text would become id 0.
QString TFcheckinfo::SelectedId() const { return StringGrid1->cell(0, StringGrid1->row()); }

// True means that the message has been shown and the caller has to stop.
bool TFcheckinfo::noRowChosen() {
  if (!SelectedId().isEmpty()) return false;
  ui::information(QStringLiteral("请先选中一张单据。"), this);
  return true;
}

QString TFcheckinfo::SelectedText(const QString& heading) const {
  // The columns come from readset, so a cell is found by its heading; a heading the list does not
  // have gives an empty text.
  const int col = StringGrid1->columnHeaded(heading);
  return col < 0 ? QString() : StringGrid1->cell(col, StringGrid1->row());
}

QString TFcheckinfo::headType(const QString& id) const {
  // Asks the server for the type when the list cannot tell it. The result is empty if the document
  // no longer exists.
  const transport::OpenResult r = client::connection().open(1, QStringLiteral("select djtype from maincheck where id=?"), {id.toLongLong()});
  return r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
}

bool TFcheckinfo::entryAllowed(const QString& writeName) { return client::EntryAllowed(writeName, this); }

TFcheckinfo::Opened TFcheckinfo::openSelected(const QString& writeName, const QString& doType) {
  // Opens the entry window on the current row. The result tells whether the list needs a rebuild
  // and, if a retail sale failed to post, its id.
  const documents::EntryOutcome o = documents::runEntryWindow(this, writeName, doType, SelectedId().toLongLong());
  return {o.changed, o.failedRetailId};
}

void TFcheckinfo::SpeedButton2Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  // The type column depends on the definition, so the server is asked if the list does not show
  // it.
  const int typeCol = StringGrid1->columnHeaded(kTypeHeading);
  const QString type = typeCol >= 0 ? StringGrid1->cell(typeCol, StringGrid1->row()) : headType(id);
  // An entry window is named after its document type: 零售单 gives 零售单录入. The same name is used to
  // check the right and to open the window.
  const QString writeName = type + QStringLiteral("录入");
  if (!entryAllowed(writeName)) return;
  const Opened o = openSelected(writeName, QStringLiteral("修改"));
  if (o.changed) Rebuild();
  // A processing note posted in the window posts its retail sale too; a sale that failed opens at
  // once for correcting.
  if (writeName == QStringLiteral("加工检测单录入") && o.changed && o.failedRetailId != 0) {
    // Goes by the id the first window returned and not through openSelected, since the grid was
    // rebuilt in between and its current row is some listed document, not the failed sale.
    const documents::EntryOutcome retail =
        documents::runEntryWindow(this, documents::entry::kRetail, QStringLiteral("修改"), o.failedRetailId);
    if (retail.changed) Rebuild();
  }
}

void TFcheckinfo::SpeedButton7Click() {
  if (noRowChosen()) return;
  const QString writeName = SelectedText(kTypeHeading) + QStringLiteral("录入");
  if (!entryAllowed(writeName)) return;
  // Opened for viewing, yet the window can still report a change, and the list is then reloaded.
  if (openSelected(writeName, QStringLiteral("查看")).changed) Rebuild();
}

void TFcheckinfo::SpeedButton10Click() {
  if (noRowChosen()) return;
  if (openSelected(QStringLiteral("进货订单录入"), QStringLiteral("修改")).changed) Rebuild();
}

void TFcheckinfo::SpeedButton14Click() {
  if (noRowChosen()) return;
  // Both open lists share this button page, so the mode decides which window fits.
  const QString writeName = Mode == kOpenRetail ? QStringLiteral("零售订单录入") : QStringLiteral("销售订单录入");
  if (openSelected(writeName, QStringLiteral("修改")).changed) Rebuild();
}

void TFcheckinfo::SpeedButton22Click() {
  if (noRowChosen()) return;
  // The template's type without the word 模板.
  const QString name = SelectedText(kTemplateHeading);
  // Drops the last two characters, so 零售单模板 becomes 零售单 and opens 零售单录入. The max keeps the length
  // from going negative for an empty or one-character name.
  openSelected(name.left(std::max(0, int(name.size()) - 2)) + QStringLiteral("录入"), QStringLiteral("修改"));
  // Reloads whatever the window reported, unlike the other edit commands.
  Rebuild();
}

void TFcheckinfo::SpeedButton25Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  QString writeName = QStringLiteral("进货订单录入");
  // This list mixes sales and retail orders, so the type of the chosen one is read from the
  // server.
  if (Mode == kDoneSales) writeName = headType(id) == QStringLiteral("零售订单") ? QStringLiteral("零售订单录入") : QStringLiteral("销售订单录入");
  // The order is only viewed; the outcome is ignored and the list stays as it is.
  openSelected(writeName, QStringLiteral("查看"));
}

void TFcheckinfo::SpeedButton3Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  // A deleted draft is taken out of the grid in place, without a new query. Any other outcome
  // leaves the row alone.
  if (dialogs::deleteDraft(this, SelectedText(kTypeHeading), id.toLongLong()) == dialogs::Deletion::Deleted) shiftUp(StringGrid1->row());
}

void TFcheckinfo::SpeedButton18Click() { deleteSelected(kDeleteQuestion); }
void TFcheckinfo::SpeedButton19Click() { deleteSelected(kDeleteQuestion); }
void TFcheckinfo::SpeedButton23Click() { deleteSelected(QStringLiteral("模板删除后，将不可恢复，是否真的删除？")); }

// Shared by the order and template lists, which differ only in the question. Drafts take their own
// path through deleteDraft.
void TFcheckinfo::deleteSelected(const QString& question) {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  // The row goes only when the server deleted the document.
  if (dialogs::deleteDocument(this, id.toLongLong(), question) == dialogs::Deletion::Deleted) shiftUp(StringGrid1->row());
}

void TFcheckinfo::shiftUp(int row) {
  // The list's rows go with the grid's, so that nothing works on a document that is gone.
  const QString id = StringGrid1->cell(0, row);
  // The id had to be read before this call; afterwards the row holds the next document.
  widgets::shiftRowsUp(*StringGrid1, row);
  transport::OpenResult kept{List.columns(), {}};
  // Goes by id rather than by row - 1, so it does not depend on grid and list being in the same
  // order. List is rebuilt without the document and loaded back with its columns unchanged.
  for (int r = 0; r < List.rowCount(); ++r) {
    if (db::valueText(List.value(r, 0)) == id) continue;  // column 0 of both is the document id
    QVariantList values;
    for (int c = 0; c < List.columnCount(); ++c) values << List.value(r, c);
    kept.rows << values;
  }
  List.load(std::move(kept));
}

namespace documents {

namespace {

void openList(client::Shell& main, const QString& mode, const QString& kind = {}, const QStringList& dates = {}) {
  // The fields must be set before exec(), because the first show reads them. Without dates,
  // value() gives empty strings.
  TFcheckinfo w(main.mainWidget());
  w.Mode = mode;
  w.KindFilter = kind;
  w.DateFrom = dates.value(0);
  w.DateTo = dates.value(1);
  w.exec();
}

// The date range of the dialog 日期录入; empty when the user cancelled.
QStringList askDates(client::Shell& main) {
  TFdialog d(main.mainWidget());
  d.DialogKind = QStringLiteral("日期录入");
  d.exec();
  // Fewer than two results count as cancelled, so callers only test for an empty list. Further
  // results are dropped.
  return d.Results.size() >= 2 ? d.Results.mid(0, 2) : QStringList();
}

// A document type from the business chooser; empty when none was chosen.
QString askType(client::Shell& main) {
  TFworkinfo chooser(main.mainWidget());
  chooser.Mode = QStringLiteral("业务选择");
  chooser.exec();
  return chooser.ChosenKind;
}

}  // namespace

// Ties command names to ways of opening a list. The command's kind serves as Mode, so it must
// match one of the mode names at the top. Where a flow asks first, cancelling any question ends it
// before the list is opened.
void registerDocumentLists() {
  client::registerCommandWindow(QStringLiteral("TFcheckinfo"), [](client::Shell& main, const client::Command& c) { openList(main, c.kind); });
  client::registerCommandFlow(QStringLiteral("选择类型"), [](client::Shell& main, const client::Command& c) {
    const QString type = askType(main);
    if (!type.isEmpty()) openList(main, c.kind, type);
  });
  client::registerCommandFlow(QStringLiteral("日期范围"), [](client::Shell& main, const client::Command& c) {
    const QStringList dates = askDates(main);
    if (dates.isEmpty()) return;
    // Paints the main window at once instead of waiting for the event loop, because loading the
    // list follows directly.
    main.mainWidget()->repaint();
    openList(main, c.kind, QString(), dates);
  });
  client::registerCommandFlow(QStringLiteral("选择类型并日期范围"), [](client::Shell& main, const client::Command& c) {
    const QString type = askType(main);
    if (type.isEmpty()) return;
    const QStringList dates = askDates(main);
    if (!dates.isEmpty()) openList(main, c.kind, type, dates);
  });
  client::registerCommandFlow(QStringLiteral("负库存进货订单"), [](client::Shell& main, const client::Command& c) {
    // The reply has three forms: "false" when no goods have negative stock, a number as the id of
    // the purchase order to open, or any other text, which is shown to the user as the message.
    const QString reply = client::connection().call(QStringLiteral("makejhdd_main")).value_or(QString());
    if (reply == QLatin1String("false")) {
      ui::information(QStringLiteral("对不起，没有负库存的商品。"), main.mainWidget());
      return;
    }
    const std::optional<qint64> id = db::parseInteger(reply);
    if (!id) {
      ui::information(reply, main.mainWidget());
      return;
    }
    // Opens the entry window directly, without a list. Here the command's kind names the window
    // and its mode says how to open it.
    runEntryWindow(main.mainWidget(), c.kind, c.mode, *id);
  });
}

}  // namespace documents
