// The record save: the checks of the layout and the kind, the completed record, and the call that
// stores it.
#include "recordsave.h"

#include "recordstart.h"
#include "client/dialogs/tfchoose.h"
#include "client/session/connection.h"
#include "client/session/failures.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "common/autonumbers.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cmath>
#include <functional>

namespace {

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
const QString kFailed = QStringLiteral("操作失败。");

// The class rules of the kinds that have them: the first rule a class breaks names the refusal.
struct ClassRule {
  QStringList kinds;
  std::function<bool(const QString&)> holds;
  QString refusal;
};

bool containsAny(const QString& text, const QStringList& parts) {
  return std::any_of(parts.begin(), parts.end(), [&](const QString& p) { return text.contains(p); });
}

const QList<ClassRule>& classRules() {
  static const QList<ClassRule> rules = {
      {{"零售客户录入", "批发客户录入"},
       [](const QString& c) { return c.startsWith(QStringLiteral("/零售客户")) || c.startsWith(QStringLiteral("/批发客户")); },
       QStringLiteral("类别必需包含[/零售客户]或[/批发客户]")},
      {{"供货商录入"}, [](const QString& c) { return c.startsWith(QStringLiteral("/供货商")); }, QStringLiteral("类别必需包含[/供货商]")},
      {{"零售客户录入", "批发客户录入"}, [](const QString& c) { return !c.contains(QStringLiteral("供货商")); },
       QStringLiteral("类别不能包含[供货商]。")},
      {{"供货商录入"}, [](const QString& c) { return !c.contains(QStringLiteral("客户")); }, QStringLiteral("类别不能包含[客户]。")},
      {{"银行帐户录入"}, [](const QString& c) { return c.contains(QStringLiteral("/资产类/银行存款合计")); },
       QStringLiteral("类别必需包含[/资产类/银行存款合计]")},
      {{"费用类型录入"}, [](const QString& c) { return c.contains(QStringLiteral("/费用成本类/费用合计")); },
       QStringLiteral("类别必需包含[/费用成本类/费用合计]")},
      {{"其它收入录入"}, [](const QString& c) { return c.contains(QStringLiteral("/收入成果类/其它收入合计")); },
       QStringLiteral("类别必需包含[/收入成果类/其它收入合计]")},
      {{"固定资产录入"}, [](const QString& c) { return c.contains(QStringLiteral("/资产类/固定资产合计")); },
       QStringLiteral("类别必需包含[/资产类/固定资产合计]")},
      {{"待摊费用录入"}, [](const QString& c) { return c.contains(QStringLiteral("/资产类/待摊费用合计")); },
       QStringLiteral("类别必需包含[/资产类/待摊费用合计]")},
      {{"科目录入"},
       [](const QString& c) { return containsAny(c, {"/资产类", "/负债类", "/收入成果类", "/费用成本类"}); },
       QStringLiteral("会计科目所属类别有错，请检查。")},
  };
  return rules;
}

// The goods class each goods kind must hold (其它商品录入: none of them).
const QList<std::pair<QString, QString>>& goodsClasses() {
  static const QList<std::pair<QString, QString>> classes = {
      {"镜片录入", "/镜片"}, {"隐形眼镜录入", "/隐形眼镜"}, {"镜架录入", "/镜架"}, {"设备录入", "/设备"}, {"服务项目录入", "/服务项目"}};
  return classes;
}

// A lens power as stored: no sign, two decimals, a multiple of 0.25. Answers the refusal, empty when it holds.
QString powerRefusal(const QString& value, const QString& name) {
  if (value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'))) return name + QStringLiteral("前不能加正负号。");
  const int dot = value.indexOf(QLatin1Char('.'));
  if (dot < 0 || value.size() - dot - 1 != 2) return name + QStringLiteral("的格式不对，应为'0.00'");
  return QString();
}

}  // namespace

namespace masterdata {

RecordSave::RecordSave(TFwbaseinfo& window) : w_(window) {}

bool RecordSave::refuse(const QString& text, const forms::LayoutItem* item) {
  ui::information(text, &w_);
  if (item)
    if (QWidget* editor = w_.controlByTag(item->ord)) editor->setFocus();
  return false;
}

// The number another workstation may have taken meanwhile.
void RecordSave::takeCurrentRetailNumber() {
  const transport::ClientDataset counter(client::connection().open(2, QStringLiteral("select * from systemset where mkey=? and name=?"),
                                                       {QStringLiteral("自动编号配置"), QStringLiteral("零售客户自动编号当前号码")}));
  w_.NumberCounter = counter.rowCount() > 0 ? common::readAutoNumberCounter(counter.text(0, QStringLiteral("f_value"))).value_or(0) : 0;
  w_.NumberPreview = numberPreview(w_.WriteName, w_.NumberPrefix, w_.NumberCounter);
  w_.Qbaseinfo.setText(QStringLiteral("number"), w_.NumberPreview);
}

// Required fields and date texts.
bool RecordSave::checkRequiredAndDates() {
  for (const forms::LayoutItem& item : std::as_const(w_.Fields)) {
    if (item.require == QLatin1String("true") && w_.Qbaseinfo.text(item.target()).isEmpty())
      return refuse(QStringLiteral("请输入") + item.cfname, &item);
    if (item.xzname != QStringLiteral("日期选择")) continue;
    const QString v = w_.Qbaseinfo.text(item.efname);
    if (v.isEmpty()) continue;
    if (sameText(item.efname, QStringLiteral("birthday")) || sameText(item.efname, QStringLiteral("nlsr"))) {
      const bool form = (v.size() == 10 || v.size() == 5) && (v.at(4) == QLatin1Char('-') || v.at(2) == QLatin1Char('-'));
      if (!form) return refuse(QStringLiteral("生日的格式应为'xxxx-xx-xx'或'xx-xx',例如：'2000-01-01'或'01-01'。"), &item);
    } else if (v.size() != 10 || v.at(4) != QLatin1Char('-') || v.at(7) != QLatin1Char('-')) {
      return refuse(QStringLiteral("日期的格式应为'xxxx-xx-xx',例如：'2000-01-01'。"), &item);
    }
  }
  return true;
}

// Another record with the same key, with one of the unique values, or with the code typed. Values are bound.
bool RecordSave::isTakenByAnother() {
  QStringList keys, uniques;
  QVariantList keyValues, uniqueValues;
  for (const forms::LayoutItem& item : std::as_const(w_.Fields)) {
    const QString column = item.target();
    if (item.ifkey == QLatin1String("true")) {
      keys << column + QStringLiteral("=?");
      keyValues << w_.Qbaseinfo.text(column);
    }
    if (item.ifonly == QLatin1String("true") && !w_.Qbaseinfo.text(column).isEmpty()) {
      uniques << column + QStringLiteral("=?");
      uniqueValues << w_.Qbaseinfo.text(column);
    }
  }
  const auto taken = [&](const QStringList& conditions, const QString& joint, const QVariantList& values) {
    if (conditions.isEmpty()) return false;
    const transport::ClientDataset rows(
        client::connection().open(1, QStringLiteral("select id from ") + w_.TableName + QStringLiteral(" where ") + conditions.join(joint), values));
    return rows.rowCount() > 0 && db::parseInteger(rows.text(0, QStringLiteral("id"))).value_or(0) != w_.RecordId;
  };
  // A code typed by hand: goods codes are one per table, customer codes one per family. A number
  // the server assigns is its own to make unique, so the preview alone is never refused; a code
  // typed over it is, or the server would store its own number in its place without a word.
  QStringList codes;
  QVariantList codeValues;
  const QString number = w_.Qbaseinfo.has(QStringLiteral("number")) ? w_.Qbaseinfo.text(QStringLiteral("number")) : QString();
  const QString group = numberGroupOf(w_.WriteName);
  const bool preview = w_.AutoNumber && w_.DoType == QStringLiteral("添加") && number == w_.NumberPreview;
  if (!number.isEmpty() && !group.isEmpty() && !preview) {
    codes << QStringLiteral("number=?");
    codeValues << number;
    if (group != QStringLiteral("商品")) {
      QString family = common::CustomerFamily(w_.Qbaseinfo.has(QStringLiteral("class")) ? w_.Qbaseinfo.text(QStringLiteral("class")) : QString());
      if (family.isEmpty()) family = common::NumberFamilyOfKind(group);
      codes << QStringLiteral("(class=? or class like ?)");
      codeValues << family << QString(family + QStringLiteral("/%"));
    }
  }
  return taken(keys, QStringLiteral(" and "), keyValues) || taken(uniques, QStringLiteral(" or "), uniqueValues) ||
         taken(codes, QStringLiteral(" and "), codeValues);
}

// A new retail customer of the same name as one on file: the user may save onto that one instead
// (sameNameId_). False when the user cancels or picks none.
bool RecordSave::chooseSameNamedCustomer() {
  if (w_.WriteName != QStringLiteral("零售客户录入") || w_.DoType != QStringLiteral("添加")) return true;
  const QString name = w_.Qbaseinfo.text(QStringLiteral("name"));
  const transport::ClientDataset same(client::connection().open(
      1, QStringLiteral("select id from customer where name=? and class like '/零售客户%'"), {name}));
  if (same.rowCount() == 0) return true;
  const ui::Answer answer = ui::confirmOrCancel(
      QStringLiteral("已存在名叫【") + name + QStringLiteral("】的客户。是否需要选择一个同名客户用于保存当前的客户资料？"), &w_);
  if (answer == ui::Answer::Cancel) return false;
  if (answer != ui::Answer::Yes) return true;
  TFchoose picker(&w_);  // it puts back the shared picker reference when it is freed
  picker.ChooseParam = QStringLiteral("name='") + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) +
                       QStringLiteral("' and class like '/零售客户%'");
  picker.ChooseKind = QStringLiteral("相同客户选择");
  picker.ChooseMode = QStringLiteral("查询选择");
  picker.setWindowTitle(QStringLiteral("相同客户选择"));
  picker.exec();
  if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return false;
  sameNameId_ = db::parseInteger(picker.ResultSet.text(0, QStringLiteral("id"))).value_or(0);
  w_.Qbaseinfo.setValue(QStringLiteral("number"), picker.ResultSet.value(0, QStringLiteral("number")));
  return true;
}

// A retail customer's prescription: an axis with each cylinder, a base with each prism.
bool RecordSave::checkPrescriptionPairs() {
  if (w_.WriteName != QStringLiteral("零售客户录入")) return true;
  const QList<std::array<const char*, 3>> pairs = {{"ABC76", "ABC78", "请录入左眼的轴向。"},
                                                   {"ABC77", "ABC79", "请录入右眼的轴向。"},
                                                   {"ABC142", "ABC144", "请录入右眼的基底。"},
                                                   {"ABC143", "ABC145", "请录入左眼的基底。"}};
  for (const auto& [set, needed, text] : pairs)
    if (!w_.Qbaseinfo.text(QLatin1String(set)).isEmpty() && w_.Qbaseinfo.text(QLatin1String(needed)).isEmpty())
      return refuse(QString::fromUtf8(text));
  return true;
}

// The class: the kind's default where none is given, then the kind's class rules, the lens powers
// and the goods classes.
bool RecordSave::checkClass() {
  const QString& kind = w_.WriteName;
  const auto cls = [&] { return w_.Qbaseinfo.text(QStringLiteral("class")); };
  static const QHash<QString, QString> classDefaults = {{"零售客户录入", "/零售客户"}, {"批发客户录入", "/批发客户"},
                                                        {"供货商录入", "/供货商"},     {"镜架录入", "/镜架"},
                                                        {"设备录入", "/设备"},         {"服务项目录入", "/服务项目"}};
  if (w_.Qbaseinfo.has(QStringLiteral("class")) && cls().isEmpty() && classDefaults.contains(kind))
    w_.Qbaseinfo.setText(QStringLiteral("class"), classDefaults.value(kind));
  for (const ClassRule& rule : classRules())
    if (rule.kinds.contains(kind) && !rule.holds(cls())) return refuse(rule.refusal);
  if ((kind == QStringLiteral("镜片录入") || kind == QStringLiteral("隐形眼镜录入")) && !checkLensPowers()) return false;
  for (const auto& [goodsKind, goodsClass] : goodsClasses())
    if (kind == goodsKind && !cls().contains(goodsClass))
      return refuse(QStringLiteral("类别必需包含[") + goodsClass + QStringLiteral("]"));
  if (kind == QStringLiteral("其它商品录入") && containsAny(cls(), {"/镜架", "/设备", "/镜片", "/隐形眼镜", "/服务项目"}))
    return refuse(QStringLiteral("类别不能包含[/镜架]，[/镜片]，[/隐形眼镜]，[/设备]，[/服务项目]"));
  return true;
}

// Sphere and cylinder of a lens: no sign, two decimals, a multiple of 0.25; the class defaults to the kind's.
bool RecordSave::checkLensPowers() {
  const QString sphere = w_.Qbaseinfo.text(QStringLiteral("qgd")), cylinder = w_.Qbaseinfo.text(QStringLiteral("sgd"));
  const QString sphereName = QStringLiteral("屈光度"), cylinderName = QStringLiteral("散光度");
  for (const auto& [value, name] : {std::pair{sphere, sphereName}, std::pair{cylinder, cylinderName}})
    if (value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'))) return refuse(powerRefusal(value, name));
  for (const auto& [value, name] : {std::pair{sphere, sphereName}, std::pair{cylinder, cylinderName}})
    if (const QString r = powerRefusal(value, name); !r.isEmpty()) return refuse(r);
  for (const auto& [value, name] : {std::pair{sphere, sphereName}, std::pair{cylinder, cylinderName}}) {
    const auto n = db::parseNumber(value);
    if (!n) return refuse(QStringLiteral("屈光度或散光度输入不正确。"));
    const double quarters = *n / 0.25;
    if (std::abs(quarters - std::round(quarters)) > 1e-9) return refuse(name + QStringLiteral("的度数不对，应为'0.25'的倍数"));
  }
  if (w_.Qbaseinfo.text(QStringLiteral("class")).isEmpty())
    w_.Qbaseinfo.setText(QStringLiteral("class"),
                      w_.WriteName == QStringLiteral("镜片录入") ? QStringLiteral("/镜片") : QStringLiteral("/隐形眼镜"));
  return true;
}

// What the user does not type: /其它 for a class left empty, a store's class, a dictionary value's keys.
void RecordSave::fillFixedColumns() {
  if (w_.Qbaseinfo.has(QStringLiteral("class")) && w_.Qbaseinfo.text(QStringLiteral("class")).isEmpty())
    w_.Qbaseinfo.setText(QStringLiteral("class"), QStringLiteral("/其它"));
  // A store, entered as 分店仓库录入 or from the store picker as 仓库录入.
  if (sameText(w_.TableName, QStringLiteral("store"))) w_.Qbaseinfo.setText(QStringLiteral("class"), QStringLiteral("1"));
  if (sameText(w_.TableName, QStringLiteral("systemparam"))) {
    w_.Qbaseinfo.setText(QStringLiteral("mkey"), QStringLiteral("数据字典"));
    w_.Qbaseinfo.setText(QStringLiteral("pname"), w_.WriteName.left(w_.WriteName.size() - 2));
  }
}

// The pay totals of the added payment and deduction columns.
void RecordSave::addPayTotals() {
  double paid = 0, deducted = 0;
  for (const transport::ResultColumn& c : w_.Qbaseinfo.columns()) {
    const double v = db::valueReal(w_.Qbaseinfo.value(c.name));
    if (c.name.contains(QStringLiteral("ABCYF"), Qt::CaseInsensitive)) paid += v;
    if (c.name.contains(QStringLiteral("ABCYK"), Qt::CaseInsensitive)) deducted += v;
  }
  w_.Qbaseinfo.setValue(QStringLiteral("yfmoney"), paid);
  w_.Qbaseinfo.setValue(QStringLiteral("ykmoney"), deducted);
  w_.Qbaseinfo.setValue(QStringLiteral("sfmoney"), paid - deducted);
}

// Sends the record, onto the same-named customer when one was chosen. Every number column goes with
// a value, integer columns included. Any answer but a number is a failure; the window keeps the input.
bool RecordSave::store() {
  forms::zeroEmptyNumbers(w_.Qbaseinfo);
  const QString text = forms::recordText(w_.Qbaseinfo);
  QString dotype = w_.DoType, key = QString::number(w_.RecordId), autoNumber = w_.AutoNumber ? QStringLiteral("true") : QStringLiteral("false");
  if (sameNameId_ != 0) dotype = QStringLiteral("修改"), key = QString::number(sameNameId_), autoNumber = QStringLiteral("false");
  if (w_.DoType == QStringLiteral("添加") && sameNameId_ == 0) key = QStringLiteral("0");
  QString reply;
  QString refusal = kFailed;
  try {
    if (TFwbaseinfo::IsOpeningLoanKind(w_.WriteName))
      reply = client::connection().call(QStringLiteral("writebegininfo"), {w_.WriteName, dotype, key, text, QString()}).value_or(QString());
    else
      reply = client::connection().call(QStringLiteral("writeBaseinfo"), {w_.WriteName, dotype, key, text, autoNumber}).value_or(QString());
  } catch (const transport::ConnectionLostError&) {
    throw;
  } catch (const std::exception& e) {
    refusal = client::saveFailureText(e, kFailed);  // a full disk or a held set in its own words
  }
  const auto id = db::parseInteger(reply.trimmed());
  if (!id) {
    ui::information(refusal, &w_);
    return false;
  }
  w_.RecordId = *id;
  w_.Qbaseinfo.setColumns({});
  return true;
}

bool RecordSave::prepareOpeningLoan() {
  const bool borrowed = w_.WriteName == QStringLiteral("期初借进商品录入");
  const QString side = borrowed ? QStringLiteral("jj") : QStringLiteral("jc");
  const double quantity = db::valueReal(w_.Qbaseinfo.value(QStringLiteral("qc%1number").arg(side)));
  if (quantity < 0) {
    const forms::LayoutItem* item = nullptr;
    for (const forms::LayoutItem& f : std::as_const(w_.Fields))
      if (sameText(f.efname, QStringLiteral("qc%1number").arg(side))) item = &f;
    return refuse(borrowed ? QStringLiteral("借进数量不能小于零。") : QStringLiteral("借出数量不能小于零。"), item);
  }
  auto* edit = qobject_cast<QLineEdit*>(w_.builtControl(QStringLiteral("cbdj")));
  const QString costText = edit ? edit->text() : QString();
  const std::optional<double> cost = db::parseNumber(costText);
  if (!cost) {
    refuse(costText.isEmpty() ? QStringLiteral("请输入成本单价。") : QStringLiteral("请输入数字。"));
    if (edit) edit->setFocus();
    return false;
  }
  const double money = *cost * quantity;
  w_.Qbaseinfo.setValue(QStringLiteral("qc%1money").arg(side), money);
  // What the window shows of the running totals; the server recomputes what it stores.
  w_.Qbaseinfo.setValue(QStringLiteral("%1money").arg(side),
                     db::valueReal(w_.Qbaseinfo.value(QStringLiteral("%1money").arg(side))) - w_.OldOpeningMoney + money);
  w_.Qbaseinfo.setValue(QStringLiteral("%1number").arg(side),
                     db::valueReal(w_.Qbaseinfo.value(QStringLiteral("%1number").arg(side))) - w_.OldOpeningQty + quantity);
  return true;
}

}  // namespace masterdata

bool TFwbaseinfo::SaveRecord() {
  const QString& kind = WriteName;
  if (!Qbaseinfo.isOpen()) return false;  // a saved record closed the buffer
  if (kind == QStringLiteral("客户备注录入") && client::sessionRefuses(QStringLiteral("客户备注修改权限"), true)) return false;
  masterdata::RecordSave save(*this);
  if (kind == QStringLiteral("零售客户录入") && DoType == QStringLiteral("添加") && AutoNumber) save.takeCurrentRetailNumber();
  Panel1->setFocus();  // the editor being typed in hands its text over
  if (!save.checkRequiredAndDates()) return false;
  if (save.isTakenByAnother()) {
    if (!BatchMode) ui::information(QStringLiteral("此") + kind.left(kind.size() - 2) + QStringLiteral("已经录入。"), this);
    return false;
  }
  if (!save.chooseSameNamedCustomer()) return false;
  if (!save.checkPrescriptionPairs() || !save.checkClass()) return false;
  save.fillFixedColumns();
  if (DoType == QStringLiteral("添加")) {
    Qbaseinfo.setValue(QStringLiteral("id"), 0);
  } else if (kind == QStringLiteral("零售客户录入") && client::sessionRefuses(QStringLiteral("零售客户修改权限"), true)) {
    return false;
  }
  if (IsOpeningLoanKind(kind) && !save.prepareOpeningLoan()) return false;
  if (kind == QStringLiteral("工资录入")) save.addPayTotals();
  return save.store();
}

void TFwbaseinfo::SpeedButton1Click() {
  if (NoticeView()) return PreviousNoticeClick();
  if (!SaveRecord()) return;
  Saved = true;
  accept();
}

void TFwbaseinfo::SpeedButton2Click() {
  if (NoticeView()) return NextNoticeClick();
  if (!SaveRecord()) return;
  // The list window reloads the saved row when it is open and no picker is.
  if (ReloadRowInList && !Fchoose) ReloadRowInList(RecordId);
  Rebuild();
}
