/*
 * Holds what the program knows about settings: which exist, which of them clients may store
 * singly, and how the rows of the discount group split into named settings and tiers. The
 * catalogue is built on first use, and the named discount keys are filtered out of it, so a key
 * added to that group in the catalogue stops counting as a tier without further change. The pairs
 * for writeinfo are a separate table that takes nothing from the catalogue. Only the tiers are
 * read from the database; the rest is fixed here.
 */
#include "catalogue.h"

namespace common {

namespace {

using F = SettingForm;

// The order of the calls is part of the result: rows are appended as they come and xtpz writes
// them in that order, so a new setting belongs at the place where its row should be written.
QList<CatalogueSetting> build() {
  QList<CatalogueSetting> all;
  QString group;
  // Captures group by reference, so a row takes the group assigned last before its call; moving a
  // row across one of the assignments below changes its group. An omitted whenMissing or
  // paramControl becomes an empty text.
  auto add = [&](const char* key, const char* control, F form, const char* whenMissing = "",
                 const char* paramControl = "") {
    all.append(CatalogueSetting{group, QString::fromUtf8(key), QString::fromUtf8(control), form,
                                QString::fromUtf8(whenMissing), QString::fromUtf8(paramControl)});
  };
  group = QStringLiteral("本单位信息");
  add("单位全名", "Edit1", F::Text);
  add("单位电话", "Edit2", F::Text);
  add("单位地址", "Edit3", F::Text);
  add("邮编", "Edit12", F::Text);
  add("税号", "Edit4", F::Text);
  add("开户银行", "Edit5", F::Text);
  add("帐号", "Edit6", F::Text);
  add("网址", "Edit13", F::Text);
  add("电子邮件", "Edit14", F::Text);

  // Prefix and counter are separate rows that work as a pair, one pair for each of the five kinds:
  // prefix A with n = 12 reads A000012.
  group = QStringLiteral("自动编号配置");
  add("零售客户自动编号前缀", "Edit7", F::Text);
  add("零售客户自动编号当前号码", "SpinEdit1", F::Counter, "0");
  add("批发客户自动编号前缀", "Edit8", F::Text);
  add("批发客户自动编号当前号码", "SpinEdit2", F::Counter, "0");
  add("供货商自动编号前缀", "Edit9", F::Text);
  add("供货商自动编号当前号码", "SpinEdit3", F::Counter, "0");
  add("商品自动编号前缀", "Edit10", F::Text);
  add("商品自动编号当前号码", "SpinEdit4", F::Counter, "0");
  add("单据自动编号前缀", "Edit11", F::Text);
  add("单据自动编号当前号码", "SpinEdit5", F::Counter, "0");

  group = QStringLiteral("启动配置");
  add("是否显示库存上限报警", "CheckBox1", F::Flag, "false");
  add("是否显示需提醒的供货商", "CheckBox27", F::Flag, "false");
  add("是否显示库存下限报警", "CheckBox2", F::Flag, "false");
  add("是否显示超期应收应付款", "CheckBox3", F::Flag, "false");
  add("是否显示需提醒的批发客户", "CheckBox18", F::Flag, "false");
  add("是否显示应收单据", "CheckBox17", F::Flag, "false");
  add("是否显示超额应收应付款", "CheckBox4", F::Flag, "false");
  add("是否显示需回访的客户", "CheckBox5", F::Flag, "false");
  add("是否显示需复查的客户", "CheckBox12", F::Flag, "false");
  add("是否显示今天过生日的客户", "CheckBox10", F::Flag, "false");
  add("客户生日提前提醒天数", "SpinEdit6", F::WholeNumber, "0");
  // Has no whenMissing text, unlike the other rows of this group: the window shows the empty
  // level, which this form admits, until one is stored.
  add("会员级别", "ComboBox1", F::MemberLevel);

  group = QStringLiteral("单据打印配置");
  add("零售单打印后审核入帐", "CheckBox6", F::Flag, "false");
  add("批发单打印后审核入帐", "CheckBox7", F::Flag, "false");
  add("零售单打印时直接打印", "CheckBox8", F::Flag, "false");
  add("批发单打印时直接打印", "CheckBox9", F::Flag, "false");
  add("打印单据时先保存单据", "CheckBox21", F::Flag, "false");
  add("打印信封时使用连续打印", "CheckBox28", F::Flag, "false");
  add("批发单打印时将商品按品名和价格进行统计", "CheckBox36", F::Flag, "false");
  add("零售单打印时可选择打印类型", "CheckBox37", F::Flag, "false");

  group = QStringLiteral("查询配置");
  add("不显示应收应付为零的单据", "CheckBox26", F::Flag, "false");
  add("往来对帐中按商品类别显示对帐明细", "CheckBox25", F::Flag, "false");

  group = QStringLiteral("其它配置");
  add("单据编号不可以修改", "CheckBox13", F::Flag, "false");
  add("零售单中的价格不可以修改", "CheckBox20", F::Flag, "false");
  add("零售单中的积分不可以修改", "CheckBox29", F::Flag, "false");
  add("零售单中的折扣不可以修改", "CheckBox30", F::Flag, "false");
  add("零售单中的日期不可以修改", "CheckBox45", F::Flag, "false");
  add("操作界面使用大字体", "CheckBox14", F::Flag, "false");
  add("单据中的分店仓库不可以修改", "CheckBox15", F::Flag, "false");
  add("模仿超市收银", "CheckBox16", F::Flag, "false");
  add("允许负库存", "CheckBox19", F::Flag, "false");
  add("启用客户价格跟踪", "CheckBox22", F::Flag, "false");
  add("录入进货单时不自动弹出商品的最近进价", "CheckBox23", F::Flag, "false");
  add("单据中的数值保留小数后两位", "CheckBox24", F::Flag, "false");
  add("期初库存录入时直接录入库存金额", "CheckBox34", F::Flag, "false");
  add("不允许成本单价为负数", "CheckBox35", F::Flag, "false");
  add("选择商品时不显示库存数量为零的商品", "CheckBox40", F::Flag, "false");
  add("更换帐套时需手动输入帐套名称", "CheckBox42", F::Flag, "false");
  add("不显示更换帐套菜单", "CheckBox43", F::Flag, "false");
  add("录单选商品时将商品按被选次数排序", "CheckBox44", F::Flag, "false");

  group = QStringLiteral("短信配置");
  add("是否自动接收短信", "CheckBox31", F::Flag, "false");
  add("自动接收短信的时间间隔", "SpinEdit7", F::WholeNumber, "5");
  add("客户生日是否定时自动发送", "CheckBox32", F::Flag, "false");
  add("客户生日定时发送时间", "DateTimePicker1", F::Time, "09:00:00");
  add("客户生日定时发送内容", "Memo1", F::Lines);
  add("客户复查是否定时自动发送", "CheckBox33", F::Flag, "false");
  add("客户复查定时发送时间", "DateTimePicker2", F::Time, "09:00:00");
  add("客户复查定时发送内容", "Memo2", F::Lines);
  add("零售单审核后是否自动发送", "CheckBox38", F::Flag, "false");
  add("零售单审核后的发送内容", "Memo3", F::Lines);
  add("短信签名", "Edit15", F::Text);

  group = QString::fromUtf8(kDiscountGroup);
  add("自动打折", "CheckBox11", F::Flag, "false");
  add("可按介绍人打折", "CheckBox39", F::Flag, "false");
  // This row fills f_param as well: the check box gives the value and Edit19 travels with it, so
  // Edit19 has no row of its own.
  add("销售时按成交金额积分", "CheckBox41", F::Flag, "false", "Edit19");
  add("购买次数积分率", "Edit17", F::Decimal, "0");
  add("积分变为零的条件：折扣小于", "Edit16", F::Decimal, "0");
  add("介绍人的积分比率", "Edit18", F::Decimal, "0");
  // One row stands for the choice between the two bases. It stores one of the two basis texts
  // instead of true or false, and the points basis is shown while the row does not exist.
  add("打折依据", "RadioButton1", F::DiscountBasis, kBasisPoints);
  return all;
}

}  // namespace

// Building inside the function puts it off to the first call, and C++ runs it once even when
// several threads arrive together. DiscountNamedKeys can therefore rely on a complete list,
// whatever the order in which static data is set up.
const QList<CatalogueSetting>& SettingsCatalogue() {
  static const QList<CatalogueSetting> all = build();
  return all;
}

// Written out by hand, not derived from the catalogue: a group added, renamed or moved in build()
// has to be changed here too, or the two orders part.
const QStringList& SettingsGroups() {
  static const QStringList groups{QStringLiteral("本单位信息"), QStringLiteral("自动编号配置"),
                                  QStringLiteral("启动配置"),   QStringLiteral("单据打印配置"),
                                  QStringLiteral("查询配置"),   QStringLiteral("其它配置"),
                                  QStringLiteral("短信配置"),   QString::fromUtf8(kDiscountGroup)};
  return groups;
}

const QStringList& DiscountNamedKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const CatalogueSetting& s : SettingsCatalogue())
      if (s.group == QString::fromUtf8(kDiscountGroup)) k << s.key;
    return k;
  }();
  return keys;
}

// The group is not looked at, so a key of another group passes as a tier too; ask only about rows
// known to be of the discount group, as ReadDiscountTiers does. 自动打折 gives false, a threshold such
// as 1000 gives true.
bool IsDiscountTierKey(const QString& key) { return !DiscountNamedKeys().contains(key, Qt::CaseInsensitive); }

QList<DiscountTier> ReadDiscountTiers(db::Connection& c) {
  QList<DiscountTier> tiers;
  // The order by id ties a tier to its member level, since the position in the list is the level:
  // the third row kept is 三级会员. Named keys lying between tiers are skipped without taking up a
  // position.
  for (const db::Row& r : c.query("SELECT name, f_value FROM systemset WHERE mkey = ? ORDER BY id",
                                  {QString::fromUtf8(kDiscountGroup)}))
    if (IsDiscountTierKey(r.text("name"))) tiers.append(DiscountTier{r.text("name"), r.text("f_value")});
  return tiers;
}

// A group added here for an exchange window needs its entry in WriteinfoSettingRight too; without
// one, that function reports that no right is required.
const QHash<QString, QStringList>& WriteinfoSettings() {
  static const QHash<QString, QStringList> keys{
      {QStringLiteral("短信管理"),
       {QStringLiteral("一般短信"), QStringLiteral("短信签名"), QStringLiteral("回访短信"), QStringLiteral("生日短信"),
        QStringLiteral("复查短信"), QString()}},
      {QStringLiteral("日期录入"), {QStringLiteral("是否自动保存"), QStringLiteral("起始日期"), QStringLiteral("终止日期")}},
      {QStringLiteral("启动显示"), {QStringLiteral("操作流程")}},
      // The export windows' choices; never their last-id rows, which only exportdone moves.
      {QStringLiteral("分店导出数据到总部"),
       {QStringLiteral("本分店标识"), QStringLiteral("是否导出往来客商"), QStringLiteral("导出哪些客商"),
        QStringLiteral("是否导出客户病历"), QStringLiteral("导出哪些客户病历"), QStringLiteral("导出哪些业务单据"),
        QStringLiteral("导出目录")}},
      {QStringLiteral("导出公司数据"),
       {QStringLiteral("是否导出往来客商"), QStringLiteral("导出哪些客商"), QStringLiteral("导出哪些业务单据"),
        QStringLiteral("是否导出库存商品"), QStringLiteral("导出哪些商品"), QStringLiteral("是否导出内部职员"),
        QStringLiteral("导出哪些职员"), QStringLiteral("是否导出会计科目"), QStringLiteral("导出哪些科目"),
        QStringLiteral("是否导出客户病历"), QStringLiteral("导出哪些客户病历"), QStringLiteral("是否导出用户权限及密码"),
        QStringLiteral("导出目录")}},
      // The import windows' last folders.
      {QStringLiteral("导入分店数据"), {QStringLiteral("导入目录")}},
      {QStringLiteral("导入公司数据"), {QStringLiteral("导入目录")}},
  };
  return keys;
}

// An empty answer does not mean the pair may be stored: unknown groups get it as well as those
// that need no right, so IsWriteinfoSetting has to be asked too.
QString WriteinfoSettingRight(const QString& group) {
  if (group == QStringLiteral("分店导出数据到总部")) return QStringLiteral("导出数据给总部");
  if (group == QStringLiteral("导出公司数据")) return QStringLiteral("导出数据给分店");
  if (group == QStringLiteral("导入分店数据")) return QStringLiteral("导入分店的数据");
  if (group == QStringLiteral("导入公司数据")) return QStringLiteral("导入总部的数据");
  return {};
}

// The group is a hash lookup and must match exactly, case included; only the key is compared
// loosely. The end test comes first because an unknown group leaves no entry to look into.
bool IsWriteinfoSetting(const QString& group, const QString& key) {
  const auto found = WriteinfoSettings().find(group);
  return found != WriteinfoSettings().end() && found->contains(key, Qt::CaseInsensitive);
}

}  // namespace common
