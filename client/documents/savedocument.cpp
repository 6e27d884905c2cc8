// Saving the document the window shows: the checks of the head and the lines, the head and line texts,
// and writecheckinfo, which stores the document unposted and answers its id.
#include "client/session/connection.h"
#include "client/session/failures.h"
#include "client/forms/builtcontrols.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/textformats.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <array>

using namespace documents::entry;

namespace {

const QString kModify = QStringLiteral("修改");
const QString kAdd = QStringLiteral("添加");
const QString kAssembly = QStringLiteral("拆装/生产单录入");
const QString kFailed = QStringLiteral("操作失败。");
const QString kSameStorePrice = QStringLiteral("同价调拨单录入");
const QString kNewStorePrice = QStringLiteral("变价调拨单录入");

// A refusal the user can correct: its message has been shown (or there is none).
struct Refused {};

// A step of the save that may fail on the server or on a bad value: a lost connection goes on up to
// the window's handler; a full disk and a set another writer holds are told in their words, any other
// failure as "操作失败。", and the save stops.
template <class F>
bool failureTold(QWidget* window, F step) {
  try {
    return step();
  } catch (const transport::ConnectionLostError&) {
    throw;
  } catch (const std::exception& e) {
    ui::information(client::saveFailureText(e, kFailed), window);
    return false;
  }
}

QString textOf(const QWidget* w) { return forms::builtText(w); }

// The number a cell or editor shows; a text that is no number stops the save as an error.
double numberOf(const QString& text) {
  const auto n = number(text);
  if (!n) throw std::invalid_argument(QStringLiteral("'%1'不是有效的数值").arg(text).toStdString());
  return *n;
}


// The pieces of the composed description of each kind; "C", "A", ... stand for the window's texts.
const QHash<QString, QStringList>& descriptionPieces() {
  static const QHash<QString, QStringList> m{
      {"进货单录入", {"从【", "C", "】购进【", "G", "】等：", "合计数量：", "Q", "：", "A"}},
      {"加工检测单录入", {"对单据编号为【", "N", "】的配镜单进行加工检测。"}},
      {"进货订单录入", {"从【", "C", "】订购【", "G", "】等：", "A"}},
      {"进货退货单录入", {"进货退货【", "G", "】等给【", "C", "】：", "A"}},
      {"零售单录入", {"销售【", "G", "】等给【", "C", "】：", "A"}},
      {"批发单录入", {"销售【", "G", "】等给【", "C", "】：", "合计数量：", "Q", "：", "A"}},
      {"销售订单录入", {"【", "C", "】预订了【", "G", "】等：", "A"}},
      {"零售订单录入", {"【", "C", "】预订了【", "G", "】等：", "A"}},
      {"销售退货单录入", {"【", "C", "】销售退货【", "G", "】等：", "A"}},
      {"同价调拨单录入", {"同价调拨【", "G", "】等商品从【", "SO", "】到【", "SI", "】：", "A"}},
      {"变价调拨单录入", {"变价调拨【", "G", "】等商品从【", "SO", "】到【", "SI", "】：", "A"}},
      {"报损单录入", {"报损【", "G", "】等：", "A"}},
      {"赠送单录入", {"赠送【", "G", "】等：", "A"}},
      {"获赠单录入", {"获赠【", "G", "】等：", "A"}},
      {"商品调价单录入", {"部分调整【", "G", "】等的成本单价：", "A"}},
      {"报溢单录入", {"报溢【", "G", "】等：", "A"}},
      {"拆装/生产单录入", {"用【", "G", "】等原材料进行拆装/生产：", "A"}},
      {"现金费用单录入", {"现金付【", "G", "】等费用", "M", "元：", "A"}},
      {"一般费用单录入", {"【", "G", "】等费用共", "M", "元：", "A"}},
      {"其它收入单录入", {"【", "G", "】等收入共", "M", "元：", "A"}},
      {"提现/存现/转帐单录入", {"从【", "S", "】转款到【", "G", "】共", "M", "元：", "A"}},
      {"收款单录入", {"【", "G", "】收到【", "C", "】的款", "M", "元：", "A"}},
      {"付款单录入", {"【", "G", "】付款给【", "C", "】", "M", "元：", "A"}},
      {"固定资产购置单录入", {"购置【", "G", "】等固定资产：", "A"}},
      {"固定资产变卖单录入", {"变卖【", "G", "】等固定资产：", "A"}},
      {"固定资产折旧单录入", {"折旧【", "G", "】等固定资产", "A"}},
      {"待摊费用发生单录入", {"待摊费用发生", "M", "元：", "A"}},
      {"待摊费用摊销单录入", {"待摊费用摊销", "M", "元：", "A"}},
      {"应收款减少单录入", {"调帐：对【", "C", "】的应收款减少了", "M", "元：", "A"}},
      {"应收款增加单录入", {"调帐：对【", "C", "】的应收款增加了", "M", "元：", "A"}},
      {"应付款增加单录入", {"调帐：对【", "C", "】的应付款增加了", "M", "元：", "A"}},
      {"应付款减少单录入", {"调帐：对【", "C", "】的应付款减少了", "M", "元：", "A"}},
      {"资金减少单录入", {"调帐：【", "G", "】减少了", "M", "元：", "A"}},
      {"资金增加单录入", {"调帐：【", "G", "】增加了", "M", "元：", "A"}},
      {"收入转期初单录入", {"调帐：", "M", "元【", "G", "】收入转入期初资本：", "A"}},
      {"费用转期初单录入", {"调帐：", "M", "元【", "G", "】费用转入期初资本：", "A"}},
      {"借出单录入", {"【", "C", "】借出【", "G", "】等：", "A"}},
      {"借出还回单录入", {"【", "C", "】借出还回【", "G", "】等商品：", "A"}},
      {"借转销售单录入", {"与【", "C", "】结算【", "G", "】等商品：", "A"}},
      {"借进单录入", {"从【", "C", "】借进【", "G", "】等：", "A"}},
      {"借进还出单录入", {"借进还出【", "G", "】等给【", "C", "】：", "A"}},
      {"借进转进货单录入", {"与【", "C", "】结算【", "G", "】等借进商品：", "A"}},
  };
  return m;
}

}  // namespace

namespace documents {

// The checks a save makes before it composes anything; each answers false after telling the user why.
class SaveChecks {
 public:
  explicit SaveChecks(TFwcheck& window) : w_(window), user_(client::sessionUserName()), superUser_(user_ == common::kSuperUser) {}
  // Under "只能修改和删除自己录入的单据" only one's own documents change.
  bool ownDocument() {
    return refusable([this] {
      if (w_.DoType == kModify && client::sessionHolds(QStringLiteral("只能修改和删除自己录入的单据")) && !superUser_ &&
          w_.Qmcheck.text(QStringLiteral("runner")) != user_)
        refuse(QStringLiteral("对不起，您只能修改自己录入的单据。"));
    });
  }
  // The stores of the document lie in the operator's stores (userinfo.store), the super user excepted.
  bool storeScope() {
    return refusable([this] {
      if (!superUser_) checkStores();
    });
  }
  // Required fields filled, times and dates in their formats, no typed text without its record.
  bool headFields() {
    return refusable([this] { checkHeadFields(); });
  }
  // The retail sale's customer: its number agrees, a new customer clashes with no other, and the
  // prescription's axes and bases are given with their powers.
  bool retailCustomer() {
    if (w_.WriteName != kRetail) return true;
    return failureTold(&w_, [this] {
      w_.head().takeCustomerNamedByNumber();  // a member's code left in 客户全名 without leaving the field
      return w_.head().customerNumberAgrees() && w_.head().cardAgrees() && newRetailCustomer() && prescription();
    });
  }

 private:
  template <class F>
  static bool refusable(F check) {
    try {
      check();
      return true;
    } catch (const Refused&) {
      return false;
    }
  }
  [[noreturn]] void refuse(const QString& text, QWidget* focus = nullptr) {
    ui::information(text, &w_);
    if (focus) focus->setFocus();
    throw Refused{};
  }
  void checkStores();
  void checkHeadFields();
  bool newRetailCustomer();
  bool prescription();

  TFwcheck& w_;
  const QString user_;
  const bool superUser_;
};

void SaveChecks::checkStores() {
  const transport::OpenResult userRow = client::connection().open(1, QStringLiteral("select store from userinfo where name=?"), {user_});
  QStringList names;
  if (!userRow.rows.isEmpty())
    for (const QString& n : db::valueText(userRow.rows.at(0).value(0)).split(QLatin1Char('|')))
      if (!n.isEmpty()) names << n;
  if (names.isEmpty()) return;
  QStringList conditions;
  QVariantList params;
  for (const QString& n : names) {
    conditions << QStringLiteral("name=?");
    params << n;
  }
  const transport::OpenResult stores =
      client::connection().open(1, QStringLiteral("select id from store where ") + conditions.join(QStringLiteral(" or ")), params);
  QSet<qint64> allowed;
  for (const QVariantList& r : stores.rows) allowed.insert(db::valueInteger(r.value(0)));
  const auto id = [this](const char* column) {
    return w_.Qmcheck.has(QLatin1String(column)) ? db::valueInteger(w_.Qmcheck.value(QLatin1String(column))) : 0;
  };
  const QString kind = w_.WriteName;
  const QString storeRefusal = QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择分店仓库。");
  const bool transfer = kind == kSameStorePrice || kind == kNewStorePrice;
  const qint64 in = id("jhstoreid"), out = id("chstoreid");
  if (!transfer && in != 0 && !allowed.contains(in)) refuse(storeRefusal);
  if (!transfer && out != 0 && !allowed.contains(out)) refuse(storeRefusal);
  if (kind == kRetail && id("jpstoreid") != 0 && !allowed.contains(id("jpstoreid")))
    refuse(QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择镜片仓库。"));
  if (transfer && (in != 0 || out != 0) && !allowed.contains(in) && !allowed.contains(out)) refuse(storeRefusal);
}

void SaveChecks::checkHeadFields() {
  for (const forms::LayoutItem& item : w_.Layout->headItems) {
    QWidget* editor = w_.controlByTag(item.ord);
    const QString column = item.isLookup() ? item.lookup().at(1) : item.efname;
    if (item.require == QLatin1String("true") && w_.Qmcheck.text(column).isEmpty())
      refuse(QStringLiteral("请输入") + item.cfname, editor);
    const QString v = w_.Qmcheck.has(column) ? w_.Qmcheck.text(column) : QString();
    if (v.isEmpty()) continue;
    if (sameText(item.efname, QStringLiteral("qjsj")) && !(v.size() == 8 && v.at(2) == u':' && v.at(5) == u':'))
      refuse(QStringLiteral("取镜时间的格式应为'xx:xx:xx',例如：'15:30:00'。"), editor);
    if (item.xzname != QStringLiteral("日期选择")) continue;
    if (sameText(item.efname, QStringLiteral("khsr")) || sameText(item.efname, QStringLiteral("nlsr"))) {
      if (!((v.size() == 10 && v.at(4) == u'-') || (v.size() == 5 && v.at(2) == u'-')))
        refuse(QStringLiteral("生日的格式应为'xxxx-xx-xx'或'xx-xx',例如：'2000-01-01'或'01-01'。"), editor);
    } else if (!(v.size() == 10 && v.at(4) == u'-' && v.at(7) == u'-')) {
      refuse(QStringLiteral("日期的格式应为'xxxx-xx-xx',例如：'2000-01-01'。"), editor);
    }
  }
  // A looked-up field whose typed text found no record is no record: the head never shows one
  // thing and stores another.
  if (const forms::LayoutItem* unresolved = w_.head().unresolvedHeadField())
    refuse(QStringLiteral("请输入") + unresolved->cfname, w_.controlByTag(unresolved->ord));
}

// A sale to a customer not yet stored: its number, card and name are no other customer's; a name
// taken may pick that customer instead.
bool SaveChecks::newRetailCustomer() {
  if (db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid"))) != 0) return true;
  QWidget* numberEdit = w_.builtControl(QStringLiteral("khnumber"));
  QWidget* cardEdit = w_.builtControl(QStringLiteral("hykh"));
  QWidget* nameEdit = w_.builtControl(QStringLiteral("khname"));
  auto exists = [](const QString& sql, const QString& value) { return !client::connection().open(1, sql, {value}).rows.isEmpty(); };
  // An empty number or name names no customer: a sale without a customer is no clash.
  if (numberEdit && !w_.AutoCustomerNumber && !textOf(numberEdit).isEmpty() &&
      exists(QStringLiteral("select number from customer where number=?"), textOf(numberEdit))) {
    ui::notice(QStringLiteral("已存在编号为【") + textOf(numberEdit) + QStringLiteral("】的客户，请重新输入客户编号。"), &w_);
    return false;
  }
  if (cardEdit && !textOf(cardEdit).isEmpty() && exists(QStringLiteral("select hykh from customer where hykh=?"), textOf(cardEdit))) {
    ui::information(common::reply::CardHeld(textOf(cardEdit)), &w_);
    return false;
  }
  const QString name = textOf(nameEdit).trimmed();
  // A name answered No at the field is not asked about again; Yes takes her whole before the store.
  if (!nameEdit || name.isEmpty() || w_.head().sameNameDeclined(name) ||
      !exists(QStringLiteral("select name from customer where name=?"), name))
    return true;
  return w_.head().askSameNameCustomer(name) != HeadFields::SameName::Cancelled;
}

bool SaveChecks::prescription() {
  const QList<std::array<const char*, 3>> pairs = {{"ABC76", "ABC78", "请录入左眼的轴向。"},
                                                   {"ABC77", "ABC79", "请录入右眼的轴向。"},
                                                   {"ABC142", "ABC144", "请录入右眼的基底。"},
                                                   {"ABC143", "ABC145", "请录入左眼的基底。"}};
  for (const auto& [set, needed, text] : pairs)
    if (w_.Qmcheck.has(QLatin1String(set)) && !w_.Qmcheck.text(QLatin1String(set)).isEmpty() &&
        w_.Qmcheck.text(QLatin1String(needed)).isEmpty()) {
      ui::information(QString::fromUtf8(text), &w_);
      return false;
    }
  return true;
}

// The head and line texts of the shown document, composed and sent through writecheckinfo.
class DocumentWrite {
 public:
  explicit DocumentWrite(TFwcheck& window) : w_(window), kind_(window.WriteName) {}
  // Stores the document and takes its id; false after telling the user why.
  bool run() {
    return failureTold(&w_, [this] {
      try {
        fillHeadValues();
        line_.open(client::connection(), w_.LineTable.isEmpty() ? QStringLiteral("detailcheck") : w_.LineTable);
        if (!voucherBalances()) return false;
        if (auto* g = qobject_cast<widgets::StringGrid*>(w_.builtControl(QStringLiteral("mystringgrid")))) readGrid(g, false);
        if (kind_ == kAssembly)
          if (auto* g = qobject_cast<widgets::StringGrid*>(w_.builtControl(QStringLiteral("mystringgrid1")))) readGrid(g, true);
        forms::zeroEmptyNumbers(w_.Qmcheck, false);
        composeDescription();
        return send();
      } catch (const Refused&) {
        return false;
      }
    });
  }

 private:
  void fillHeadValues();
  bool voucherBalances();
  void readGrid(widgets::StringGrid* g, bool products);
  void checkCells(widgets::StringGrid* g, int row, bool products);
  [[noreturn]] void refuseCell(widgets::StringGrid* g, const QString& text, int col, int row);
  void composeDescription();
  bool send();

  TFwcheck& w_;
  const QString kind_;
  forms::RecordBuffer line_;
  QStringList lines_;
};

// A new document's own columns; an empty deal amount is the goods total; received is paid less change.
void DocumentWrite::fillHeadValues() {
  forms::RecordBuffer& head = w_.Qmcheck;
  if (w_.DoType == kAdd) {
    head.setValue(QStringLiteral("id"), w_.DocId);
    head.setText(QStringLiteral("djtype"), kind_.chopped(2));
    head.setText(QStringLiteral("ifcheck"), QStringLiteral("false"));
    head.setText(QStringLiteral("ifrollback"), QStringLiteral("false"));
  }
  if (QWidget* total = w_.builtControl(QStringLiteral("hjmoney"))) {
    if (head.text(QStringLiteral("cjmoney")).isEmpty() || !w_.Layout->headByEfname(QStringLiteral("cjmoney")))
      head.setText(QStringLiteral("cjmoney"), textOf(total));
  }
  // A retail sale whose payment nobody typed was paid at the counter, not sold on credit.
  if (w_.money().receivedFollowsDeal()) head.setText(QStringLiteral("sfmoney"), head.text(QStringLiteral("cjmoney")));
  if (head.has(QStringLiteral("skmoney"))) {
    const double received = db::valueReal(head.value(QStringLiteral("skmoney")));
    if (received != 0) head.setValue(QStringLiteral("sfmoney"), received - db::valueReal(head.value(QStringLiteral("zbmoney"))));
  }
}

bool DocumentWrite::voucherBalances() {
  if (kind_.contains(QStringLiteral("会计凭证")) &&
      textOf(w_.builtControl(QStringLiteral("jfhj"))) != textOf(w_.builtControl(QStringLiteral("dfhj")))) {
    ui::information(QStringLiteral("借方合计与贷方合计不等，请检查。"), &w_);
    return false;
  }
  return true;
}

void DocumentWrite::refuseCell(widgets::StringGrid* g, const QString& text, int col, int row) {
  ui::information(text, &w_);
  g->setCurrent(col, row);
  g->setFocus();
  throw Refused{};
}

// Quantities, prices and discounts of a line are no negative numbers (quantities no zero either,
// where the kind asks); an assembly's products have their own rule.
void DocumentWrite::checkCells(widgets::StringGrid* g, int row, bool products) {
  const QString qty = w_.QtyCol > 0 ? g->cell(w_.QtyCol, row) : QString();
  const QString price = w_.PriceCol > 0 ? g->cell(w_.PriceCol, row) : QString();
  const QString discount = w_.DiscountCol > 0 ? g->cell(w_.DiscountCol, row) : QString();
  if (products) {
    if (!qty.isEmpty() && numberOf(qty) < 0) refuseCell(g, QStringLiteral("数量不允许为负数。"), w_.QtyCol, row);
    if (!price.isEmpty() && numberOf(price) < 0) refuseCell(g, QStringLiteral("价格不允许为负数。"), w_.PriceCol, row);
    return;
  }
  const bool assembly = kind_ == kAssembly;
  static const QStringList anyQuantity = {"拆装/生产单录入", "商品调价单录入", "销售订单录入", "进货订单录入"};
  if (!anyQuantity.contains(kind_) && !qty.isEmpty() && numberOf(qty) <= 0)
    refuseCell(g, QStringLiteral("数量不允许为零或负数。"), w_.QtyCol, row);
  if (!assembly && !price.isEmpty() && numberOf(price) < 0) refuseCell(g, QStringLiteral("价格不允许为负数。"), w_.PriceCol, row);
  if (!assembly && !discount.isEmpty() && numberOf(discount) < 0)
    refuseCell(g, QStringLiteral("折扣不允许为负数。"), w_.DiscountCol, row);
}

// Each filled line of the grid as a line record; returns are stored negative, an order's delivered
// quantity no larger than ordered.
void DocumentWrite::readGrid(widgets::StringGrid* g, bool products) {
  for (int row = 1; row < g->rowCount(); ++row) {
    if (g->cell(0, row).isEmpty()) continue;
    checkCells(g, row, products);
    line_.clear();
    line_.setValue(QStringLiteral("id"), row);
    line_.setValue(QStringLiteral("checkid"), row);
    for (int i = 0; i < w_.Layout->lineItems.size(); ++i) {
      const forms::LayoutItem& item = w_.Layout->lineItems.at(i);
      if (item.chosen() && item.isLookup())
        line_.setValue(item.lookup().at(1), db::parseInteger(g->cell(0, row).trimmed()).value_or(0));
      else if (!item.chosen())
        line_.setText(item.efname, g->cell(i + 2, row));
    }
    if (kind_ == kAssembly) line_.setText(QStringLiteral("sptype"), products ? QStringLiteral("成品") : QStringLiteral("原材料"));
    if (!products && kind_.contains(QStringLiteral("退货")))
      for (const char* c : {"number", "je", "untaxje", "tax"})
        if (line_.value(QLatin1String(c)).isValid()) line_.setValue(QLatin1String(c), -db::valueReal(line_.value(QLatin1String(c))));
    forms::zeroEmptyNumbers(line_, !products);
    auto real = [this](const char* c) { return db::valueReal(line_.value(QLatin1String(c))); };
    if (!products && (kind_.contains(QStringLiteral("销售订单")) || kind_.contains(QStringLiteral("零售订单")))) {
      if (const auto received = namedValue(w_.OrderReceivedQuantities, g->cell(0, row)))
        line_.setText(QStringLiteral("sfnumberhj"), *received);
      if (real("number") < real("sfnumberhj") + real("sfnumber"))
        refuseCell(g, QStringLiteral("合计发货数量不能大于订货数量。"), g->col(), row);
    }
    line_.setValue(QStringLiteral("untaxje"), real("je") - real("tax"));
    line_.setValue(QStringLiteral("untaxprice"), real("number") != 0 ? real("untaxje") / real("number") : 0.0);
    lines_ << forms::recordText(line_);
  }
}

// The description, when the user wrote none, from the kind's pieces.
void DocumentWrite::composeDescription() {
  if (!w_.Qmcheck.has(QStringLiteral("description"))) return;
  const QString stored = w_.Qmcheck.text(QStringLiteral("description"));
  // A description the save composed earlier follows the head as it is now; a typed one stays.
  if (!stored.isEmpty() && (w_.ComposedDescription.isEmpty() || stored != w_.ComposedDescription)) return;
  w_.Qmcheck.setText(QStringLiteral("description"), w_.composedDescription());
}

}  // namespace documents

QString TFwcheck::composedDescription() const {
  const auto editorText = [this](const char* efname) {
    const forms::LayoutItem* item = Layout->headByEfname(QLatin1String(efname));
    return item ? textOf(controlByTag(item->ord)) : QString();
  };
  const auto firstLineText = [this]() {
    widgets::StringGrid* g = qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid")));
    QString text;
    for (const char* efname : {"name,goodsid,id", "name,subjectid,id"})
      for (int i = 0; i < Layout->lineItems.size(); ++i)
        if (Layout->lineItems.at(i).efname == QLatin1String(efname) && Layout->lineItems.at(i).ifw == QLatin1String("true") && g &&
            g->rowCount() > 1)
          text = g->cell(i + 2, 1);
    return text;
  };
  const QHash<QString, QString> texts{{"C", editorText("name,customerid,id")}, {"A", editorText("name,agentid,id")},
                                      {"SO", editorText("name,chstoreid,id")}, {"SI", editorText("name,jhstoreid,id")},
                                      {"S", editorText("name,subjectid,id")},  {"N", editorText("number,pjdid,id")},
                                      {"G", firstLineText()},                   {"Q", textOf(builtControl(QStringLiteral("hjnumber")))},
                                      {"M", textOf(builtControl(QStringLiteral("hjmoney")))}};
  QString description;
  for (const QString& piece : descriptionPieces().value(WriteName)) description += texts.contains(piece) ? texts.value(piece) : piece;
  return description;
}

void TFwcheck::followComposedDescription() {
  if (ComposedDescription.isEmpty() || !Layout || Qmcheck.text(QStringLiteral("description")) != ComposedDescription) return;
  ComposedDescription = composedDescription();
  Qmcheck.setText(QStringLiteral("description"), ComposedDescription);
  const forms::LayoutItem* item = Layout->headByEfname(QStringLiteral("description"));
  if (auto* e = item ? qobject_cast<QLineEdit*>(controlByTag(item->ord)) : nullptr) e->setText(ComposedDescription);
}

namespace documents {

// writecheckinfo answers the stored document's id, or "false".
bool DocumentWrite::send() {
  w_.Qmcheck.setText(QStringLiteral("runner"), client::sessionUserName());
  QString head = forms::recordText(w_.Qmcheck);
  for (const QString& editor : {QStringLiteral("khnumber"), QStringLiteral("khname")})
    if (QWidget* e = w_.builtControl(editor)) head += common::kFieldSeparator + editor + common::kValueSeparator + textOf(e);
  const QString reply = client::connection()
                            .call(QStringLiteral("writecheckinfo"),
                                  {w_.WriteName, w_.DoType, QString::number(w_.DocId), head, common::BuildRecordListText(lines_),
                                   w_.AutoNumber ? QStringLiteral("true") : QStringLiteral("false"),
                                   w_.AutoCustomerNumber ? QStringLiteral("true") : QStringLiteral("false")})
                            .value_or(QString());
  const std::optional<qint64> id = db::parseInteger(reply);
  if (reply == QLatin1String("false") || !id) {
    ui::information(kFailed, &w_);
    return false;
  }
  w_.DocId = *id;
  w_.head().showStoredAmounts();
  return true;
}

}  // namespace documents

bool TFwcheck::SaveDocument() {
  documents::SaveChecks checks(*this);
  if (!checks.ownDocument()) return false;
  money().CustomerPoleDisplay(QByteArray(1, '\x0C'));  // the customer display cleared
  if (!Qmcheck.isOpen() || !Layout) return false;  // nothing being entered, nothing to save
  if (WriteName == QStringLiteral("加工检测单录入")) FailedRetailId = 0;
  Panel1->setFocus();  // the editor being left finishes its exit handling before anything is read
  if (!checks.storeScope() || !checks.headFields()) return false;
  if (DoType != kAdd && DoType != kModify) return true;  // viewing stores nothing
  if (!checks.retailCustomer()) return false;
  if (!documents::DocumentWrite(*this).run()) return false;
  loadedState_ = documentState();  // stored: leaving it now loses nothing
  return true;
}

void TFwcheck::SpeedButton1Click() {
  if (!SaveDocument()) return;
  Changed = true;
  close();
}

void TFwcheck::SpeedButton2Click() {
  if (!SaveDocument()) return;
  ClearBuilt();
  ClientDataSet5 = transport::ClientDataset();
  DoType = QStringLiteral("添加");
  Changed = true;
  FormShow();
}
