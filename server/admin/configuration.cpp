#include "configuration.h"

#include "common/catalogue.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "server/registry/registry.h"

namespace admin {

namespace {

using common::SettingForm;

QString storedValue(const common::CatalogueSetting& s, const QString& item, bool rowExists) {
  switch (s.form) {
    case SettingForm::Flag:
      return common::reply::Status(item == QLatin1String("true"));
    case SettingForm::DiscountBasis:
      return QString::fromUtf8(item == QLatin1String("true") ? common::kBasisPoints : common::kBasisLevel);
    case SettingForm::Counter:
      // A new counter takes the number the window showed (0 while the row is missing, so that the first
      // number given is 1); one the numbering would refuse, or none, starts at 0.
      if (rowExists) return item;
      return common::readAutoNumberCounter(item) ? item.trimmed() : QStringLiteral("0");
    default:
      return item;
  }
}

}  // namespace

bool StoreConfiguration(db::Connection& c, const QString& pstring) {
  const common::NameValueText items(pstring);
  try {
    db::Transaction t(c);
    for (const common::CatalogueSetting& s : common::SettingsCatalogue()) {
      const bool exists = common::Setting(c, s.group, s.key).has_value();
      const QString value = storedValue(s, items.value(s.control), exists);
      std::optional<QString> param;
      if (!s.paramControl.isEmpty()) param = items.value(s.paramControl);
      common::WriteSetting(c, s.group, s.key, value, param);
    }

    // The tier list is rewritten whole: the old tiers go, the window's pairs come in their order.
    const QString group = QString::fromUtf8(common::kDiscountGroup);
    for (const db::Row& r : c.query("SELECT id, name FROM systemset WHERE mkey = ?", {group}))
      if (common::IsDiscountTierKey(r.text("name"))) c.exec("DELETE FROM systemset WHERE id = ?", {r.value("id")});
    for (int n = 1; n <= items.items().size(); ++n) {
      const QString threshold = items.value(QStringLiteral("je%1").arg(n));
      if (threshold.isEmpty()) break;
      const qint64 id = common::NextId(c, QStringLiteral("systemset"));
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, ?, '')",
             {id, group, threshold, items.value(QStringLiteral("zk%1").arg(n))});
    }
    t.commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void registerConfiguration() {
  registry::registerMethod(
      QStringLiteral("xtpz"),
      [](registry::CallContext& g, const QStringList& args) -> std::optional<QString> {
        return common::reply::Status(StoreConfiguration(g.requireDatabase(), args.at(0)));
      },
      registry::needs(QStringLiteral("系统配置权限")));
}

}  // namespace admin
