// Saving the document the window shows: the checks of the head and the lines, the head and line texts,
// and writecheckinfo, which stores the document unposted and answers its id.
#include "client/dialogs/tfchoose.h"
#include "client/forms/builtcontrols.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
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

QString textOf(const QWidget* w) { return documents::builtText(w); }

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

bool TFwcheck::SaveDocument() {
  const QString kind = WriteName;
  const QString user = client::sessionUserName();
  const bool superUser = user == common::kSuperUser;
  auto refuse = [this](const QString& text, QWidget* focus = nullptr) {
    ui::information(text, this);
    if (focus) focus->setFocus();
    throw Refused{};
  };
  try {
    // 1. Own documents only.
    if (DoType == kModify && client::sessionHolds(QStringLiteral("只能修改和删除自己录入的单据")) && !superUser &&
        Qmcheck.text(QStringLiteral("runner")) != user)
      refuse(QStringLiteral("对不起，您只能修改自己录入的单据。"));
    // 2. Clear the customer display.
    CustomerPoleDisplay(QByteArray(1, '\x0C'));
    // 3. Nothing being entered, nothing to save.
    if (!Qmcheck.isOpen() || !Layout) return false;
    // 4. The editor being left finishes its exit handling before anything is read.
    if (kind == QStringLiteral("加工检测单录入")) FailedRetailId = 0;
    Panel1->setFocus();

    // 5. Store scope.
    if (!superUser) {
      const transport::OpenResult userRow = server().open(1, QStringLiteral("select store from userinfo where name=?"), {user});
      QStringList names;
      if (!userRow.rows.isEmpty())
        for (const QString& n : db::valueText(userRow.rows.at(0).value(0)).split(QLatin1Char('|')))
          if (!n.isEmpty()) names << n;
      if (!names.isEmpty()) {
        QStringList conditions;
        QVariantList params;
        for (const QString& n : names) {
          conditions << QStringLiteral("name=?");
          params << n;
        }
        const transport::OpenResult stores =
            server().open(1, QStringLiteral("select id from store where ") + conditions.join(QStringLiteral(" or ")), params);
        QSet<qint64> allowed;
        for (const QVariantList& r : stores.rows) allowed.insert(db::valueInteger(r.value(0)));
        const auto id = [this](const char* column) {
          return Qmcheck.has(QLatin1String(column)) ? db::valueInteger(Qmcheck.value(QLatin1String(column))) : 0;
        };
        const QString storeRefusal = QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择分店仓库。");
        const bool transfer = kind == kSameStorePrice || kind == kNewStorePrice;
        const qint64 in = id("jhstoreid"), out = id("chstoreid");
        if (!transfer && in != 0 && !allowed.contains(in)) refuse(storeRefusal);
        if (!transfer && out != 0 && !allowed.contains(out)) refuse(storeRefusal);
        if (kind == kRetail && id("jpstoreid") != 0 && !allowed.contains(id("jpstoreid")))
          refuse(QStringLiteral("对不起，您的分店权限范围不允许您保存此单据，请重新选择镜片仓库。"));
        if (transfer && (in != 0 || out != 0) && !allowed.contains(in) && !allowed.contains(out)) refuse(storeRefusal);
      }
    }

    // 6. Head fields.
    for (const documents::LayoutItem& item : Layout->headItems) {
      QWidget* editor = controlByTag(item.ord);
      const QString column = item.isLookup() ? item.lookup().at(1) : item.efname;
      if (item.require == QLatin1String("true") && Qmcheck.text(column).isEmpty())
        refuse(QStringLiteral("请输入") + item.cfname, editor);
      const QString v = Qmcheck.has(column) ? Qmcheck.text(column) : QString();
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
    if (const documents::LayoutItem* unresolved = unresolvedHeadField())
      refuse(QStringLiteral("请输入") + unresolved->cfname, controlByTag(unresolved->ord));
    // 7. Viewing stores nothing.
    if (DoType != kAdd && DoType != kModify) return true;
  } catch (const Refused&) {
    return false;
  }

  try {
    // The retail customer number shows the taken customer's own number or the new customer's.
    if (kind == kRetail && !customerNumberAgrees()) return false;
    // 8. A new retail customer.
    if (kind == kRetail && db::valueInteger(Qmcheck.value(QStringLiteral("customerid"))) == 0) {
      QWidget* numberEdit = builtControl(QStringLiteral("khnumber"));
      QWidget* cardEdit = builtControl(QStringLiteral("hykh"));
      QWidget* nameEdit = builtControl(QStringLiteral("khname"));
      auto exists = [](const QString& sql, const QString& value) { return !server().open(1, sql, {value}).rows.isEmpty(); };
      // An empty number or name names no customer: a sale without a customer is no clash.
      if (numberEdit && !AutoCustomerNumber && !textOf(numberEdit).isEmpty() && exists(QStringLiteral("select number from customer where number=?"), textOf(numberEdit))) {
        ui::notice(QStringLiteral("已存在编号为【") + textOf(numberEdit) + QStringLiteral("】的客户，请重新输入客户编号。"), this);
        return false;
      }
      if (cardEdit && !textOf(cardEdit).isEmpty() && exists(QStringLiteral("select hykh from customer where hykh=?"), textOf(cardEdit))) {
        ui::information(QStringLiteral("已存在会员卡号为【") + textOf(cardEdit) + QStringLiteral("】的客户。"), this);
        return false;
      }
      if (nameEdit && !textOf(nameEdit).isEmpty() && exists(QStringLiteral("select name from customer where name=?"), textOf(nameEdit))) {
        const QString name = textOf(nameEdit);
        // Yes picks the customer of that name; No makes a second customer of the name; Cancel saves nothing.
        const ui::Answer answer =
            ui::confirmOrCancel(QStringLiteral("已存在名叫【") + name + QStringLiteral("】的客户。是否需要选择一个同名客户用于保存当前的客户资料？"), this);
        if (answer == ui::Answer::Cancel) return false;
        if (answer == ui::Answer::Yes) {
          TFchoose picker(this);
          picker.ChooseKind = QStringLiteral("相同客户选择");
          picker.ChooseParam = QStringLiteral("name='") + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QStringLiteral("' and class like '/零售客户%'");
          picker.ChooseMode = QStringLiteral("查询选择");
          picker.setWindowTitle(QStringLiteral("相同客户选择"));
          picker.exec();
          if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return false;
          Qmcheck.setValue(QStringLiteral("customerid"), picker.ResultSet.value(0, QStringLiteral("id")));
        }
      }
    }
    // 9. The prescription of a retail sale.
    if (kind == kRetail) {
      const QList<std::array<const char*, 3>> pairs = {{"ABC76", "ABC78", "请录入左眼的轴向。"},
                                                       {"ABC77", "ABC79", "请录入右眼的轴向。"},
                                                       {"ABC142", "ABC144", "请录入右眼的基底。"},
                                                       {"ABC143", "ABC145", "请录入左眼的基底。"}};
      for (const auto& [set, needed, text] : pairs)
        if (Qmcheck.has(QLatin1String(set)) && !Qmcheck.text(QLatin1String(set)).isEmpty() && Qmcheck.text(QLatin1String(needed)).isEmpty()) {
          ui::information(QString::fromUtf8(text), this);
          return false;
        }
    }
  } catch (const transport::ConnectionLostError&) {
    throw;
  } catch (const std::exception&) {
    ui::information(kFailed, this);
    return false;
  }

  try {
    // 10. Head values.
    if (DoType == kAdd) {
      Qmcheck.setValue(QStringLiteral("id"), DocId);
      Qmcheck.setText(QStringLiteral("djtype"), kind.chopped(2));
      Qmcheck.setText(QStringLiteral("ifcheck"), QStringLiteral("false"));
      Qmcheck.setText(QStringLiteral("ifrollback"), QStringLiteral("false"));
    }
    if (QWidget* total = builtControl(QStringLiteral("hjmoney"))) {
      if (Qmcheck.text(QStringLiteral("cjmoney")).isEmpty() || !Layout->headByEfname(QStringLiteral("cjmoney")))
        Qmcheck.setText(QStringLiteral("cjmoney"), textOf(total));
    }
    if (Qmcheck.has(QStringLiteral("skmoney"))) {
      const double received = db::valueReal(Qmcheck.value(QStringLiteral("skmoney")));
      if (received != 0)
        Qmcheck.setValue(QStringLiteral("sfmoney"), received - db::valueReal(Qmcheck.value(QStringLiteral("zbmoney"))));
    }
    // 11. The line buffer; a voucher balances.
    documents::RecordBuffer line;
    line.open(server(), LineTable.isEmpty() ? QStringLiteral("detailcheck") : LineTable);
    if (kind.contains(QStringLiteral("会计凭证")) && textOf(builtControl(QStringLiteral("jfhj"))) != textOf(builtControl(QStringLiteral("dfhj")))) {
      ui::information(QStringLiteral("借方合计与贷方合计不等，请检查。"), this);
      return false;
    }
    // 12, 13. The lines, then the products of an assembly.
    QStringList lines;
    auto readGrid = [&](widgets::StringGrid* g, bool products) {
      const bool assembly = kind == kAssembly;
      auto refuseCell = [&](const QString& text, int col, int row) {
        ui::information(text, this);
        g->setCurrent(col, row);
        g->setFocus();
        throw Refused{};
      };
      for (int row = 1; row < g->rowCount(); ++row) {
        if (g->cell(0, row).isEmpty()) continue;
        // Cell checks.
        const QString qty = QtyCol > 0 ? g->cell(QtyCol, row) : QString();
        const QString price = PriceCol > 0 ? g->cell(PriceCol, row) : QString();
        const QString discount = DiscountCol > 0 ? g->cell(DiscountCol, row) : QString();
        if (products) {
          if (!qty.isEmpty() && numberOf(qty) < 0) refuseCell(QStringLiteral("数量不允许为负数。"), QtyCol, row);
          if (!price.isEmpty() && numberOf(price) < 0) refuseCell(QStringLiteral("价格不允许为负数。"), PriceCol, row);
        } else {
          static const QStringList anyQuantity = {"拆装/生产单录入", "商品调价单录入", "销售订单录入", "进货订单录入"};
          if (!anyQuantity.contains(kind) && !qty.isEmpty() && numberOf(qty) <= 0)
            refuseCell(QStringLiteral("数量不允许为零或负数。"), QtyCol, row);
          if (!assembly && !price.isEmpty() && numberOf(price) < 0) refuseCell(QStringLiteral("价格不允许为负数。"), PriceCol, row);
          if (!assembly && !discount.isEmpty() && numberOf(discount) < 0)
            refuseCell(QStringLiteral("折扣不允许为负数。"), DiscountCol, row);
        }
        // The line record.
        line.clear();
        line.setValue(QStringLiteral("id"), row);
        line.setValue(QStringLiteral("checkid"), row);
        for (int i = 0; i < Layout->lineItems.size(); ++i) {
          const documents::LayoutItem& item = Layout->lineItems.at(i);
          if (item.chosen() && item.isLookup())
            line.setValue(item.lookup().at(1), db::parseInteger(g->cell(0, row).trimmed()).value_or(0));
          else if (!item.chosen())
            line.setText(item.efname, g->cell(i + 2, row));
        }
        if (assembly) line.setText(QStringLiteral("sptype"), products ? QStringLiteral("成品") : QStringLiteral("原材料"));
        if (!products && kind.contains(QStringLiteral("退货")))
          for (const char* c : {"number", "je", "untaxje", "tax"})
            if (line.value(QLatin1String(c)).isValid()) line.setValue(QLatin1String(c), -db::valueReal(line.value(QLatin1String(c))));
        documents::zeroEmptyNumbers(line, !products);
        auto real = [&line](const char* c) { return db::valueReal(line.value(QLatin1String(c))); };
        if (!products && (kind.contains(QStringLiteral("销售订单")) || kind.contains(QStringLiteral("零售订单")))) {
          if (const auto received = namedValue(OrderReceivedQuantities, g->cell(0, row)))
            line.setText(QStringLiteral("sfnumberhj"), *received);
          if (real("number") < real("sfnumberhj") + real("sfnumber"))
            refuseCell(QStringLiteral("合计发货数量不能大于订货数量。"), g->col(), row);
        }
        line.setValue(QStringLiteral("untaxje"), real("je") - real("tax"));
        line.setValue(QStringLiteral("untaxprice"), real("number") != 0 ? real("untaxje") / real("number") : 0.0);
        lines << documents::recordText(line);
      }
    };
    if (auto* g = qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid")))) readGrid(g, false);
    if (kind == kAssembly)
      if (auto* g = qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid1")))) readGrid(g, true);
    // 14. Head numbers.
    documents::zeroEmptyNumbers(Qmcheck, false);
    // 15. The description, when the user wrote none.
    if (Qmcheck.has(QStringLiteral("description")) && Qmcheck.text(QStringLiteral("description")).isEmpty()) {
      const auto editorText = [this](const char* efname) {
        const documents::LayoutItem* item = Layout->headByEfname(QLatin1String(efname));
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
      for (const QString& piece : descriptionPieces().value(kind)) description += texts.contains(piece) ? texts.value(piece) : piece;
      Qmcheck.setText(QStringLiteral("description"), description);
    }
    // 16. Send.
    Qmcheck.setText(QStringLiteral("runner"), user);
    QString head = documents::recordText(Qmcheck);
    if (builtControl(QStringLiteral("khnumber")))
      head += common::kFieldSeparator + QStringLiteral("khnumber") + common::kValueSeparator + textOf(builtControl(QStringLiteral("khnumber")));
    if (builtControl(QStringLiteral("khname")))
      head += common::kFieldSeparator + QStringLiteral("khname") + common::kValueSeparator + textOf(builtControl(QStringLiteral("khname")));
    const QString reply = server()
                              .call(QStringLiteral("writecheckinfo"),
                                    {WriteName, DoType, QString::number(DocId), head, common::BuildRecordListText(lines),
                                     AutoNumber ? QStringLiteral("true") : QStringLiteral("false"),
                                     AutoCustomerNumber ? QStringLiteral("true") : QStringLiteral("false")})
                              .value_or(QString());
    // 17.
    const std::optional<qint64> id = db::parseInteger(reply);
    if (reply == QLatin1String("false") || !id) {
      ui::information(kFailed, this);
      return false;
    }
    DocId = *id;
    showStoredAmounts();
    return true;
  } catch (const Refused&) {
    return false;
  } catch (const transport::ConnectionLostError&) {
    throw;
  } catch (const std::exception&) {
    ui::information(kFailed, this);
    return false;
  }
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
