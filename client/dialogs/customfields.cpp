#include "customfields.h"

namespace dialogs {

QString customFieldColumn(int number, const QString& layout, const QString& kind) {
  if (layout == QStringLiteral("工资录入"))
    return (kind == QStringLiteral("应扣项目") ? QStringLiteral("ABCYK") : QStringLiteral("ABCYF")) + QString::number(number);
  return QStringLiteral("ABC") + QString::number(number);
}

int takeCustomFieldNumber(db::Connection& local, const std::function<bool(int)>& taken) {
  try {
    db::Transaction t(local);
    const auto row = local.queryOne("SELECT f_value FROM systemset WHERE mkey = '新增字段' AND name = '字段号'");
    int number = 1;
    if (row) {
      bool ok = false;
      number = row->text("f_value").toInt(&ok) + 1;
      if (!ok || number < 1) return 0;
    }
    // A limit on the passes, so that a broken test of the columns cannot loop forever.
    for (int pass = 0; taken && taken(number); ++pass) {
      if (pass > 10000) return 0;
      ++number;
    }
    if (row) {
      local.exec("UPDATE systemset SET f_value = ? WHERE mkey = '新增字段' AND name = '字段号'", {QString::number(number)});
    } else {
      qint64 id = 2;
      if (const auto counter = local.queryOne("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = 'systemset'")) {
        id = counter->text("f_value").toLongLong() + 1;
        local.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name = 'systemset'", {QString::number(id)});
      } else {
        local.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (1, '标识', 'systemset', '2', '')");
      }
      local.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, '新增字段', '字段号', ?, '')",
                 {id, QString::number(number)});
    }
    t.commit();
    return number;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace dialogs
