/*
 * Turns grid rows into envelopes by writing each row's texts into the stored layout and then
 * printing that layout by name. printEnvelopes looks up the columns, reads the shop's setting, and
 * then either shows the current row in the print window or loops over the numbered rows. Both ways
 * use writeEnvelope, which commits before printing starts. The envelopes of a run share one
 * layout, so each has to be printed before the next is written.
 */
#include "envelopes.h"

#include "layout.h"
#include "printtables.h"
#include "tfprintset.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QHash>

namespace printing {

namespace {

const QString kPostcode = QStringLiteral("邮编");
const QString kAddress = QStringLiteral("通信地址");
const QString kFullName = QStringLiteral("全名");

// The column of that title right of the row numbers; -1 when the grid does not show it.
int titledColumn(const widgets::StringGrid& g, int numberColumn, const QString& title) {
  for (int c = numberColumn + 1; c < g.colCount(); ++c)
    if (g.cell(c, 0) == title && g.colWidth(c) >= 0) return c;
  return -1;
}

struct AddressColumns {
  // -1 stands for a column not shown; contact and phone may stay so, and writeEnvelope tests them
  // before reading a cell.
  int postcode = -1, address = -1, fullName = -1, contact = -1, phone = -1;
};

// The three columns an envelope needs, or the message naming the first one missing.
bool findColumns(QWidget* parent, const widgets::StringGrid& g, int numberColumn, AddressColumns& out) {
  out.postcode = titledColumn(g, numberColumn, kPostcode);
  out.address = titledColumn(g, numberColumn, kAddress);
  out.fullName = titledColumn(g, numberColumn, kFullName);
  out.contact = titledColumn(g, numberColumn, QStringLiteral("联系人"));
  out.phone = titledColumn(g, numberColumn, QStringLiteral("联系电话"));
  // The order decides the message: with 通信地址 and 全名 both absent, only 通信地址 is named.
  for (const auto& [column, title] : {std::pair{out.postcode, kPostcode}, {out.address, kAddress}, {out.fullName, kFullName}}) {
    if (column >= 0) continue;
    ui::information(QStringLiteral("请点击设置按钮，然后选中") + title + QStringLiteral("项目。"), parent);
    return false;
  }
  return true;
}

// The shop's own address items, by the setting each comes from; only the settings that exist.
QList<std::pair<QString, QString>> senderItems() {
  static const std::pair<const char*, const char*> kSender[] = {
      {"本单位地址", "单位地址"}, {"本单位名称", "单位全名"}, {"本单位电话", "单位电话"}, {"本单位邮编", "邮编"}};
  const transport::OpenResult rows =
      client::connection().open(1, QStringLiteral("select name, f_value from systemset where mkey=?"), {QStringLiteral("本单位信息")});
  QHash<QString, QString> settings;
  // Names are lowered here and in the lookup below, so case does not matter; of two rows with the
  // same name the later one counts.
  for (const auto& r : rows.rows) settings.insert(db::valueText(r.value(0)).toLower(), db::valueText(r.value(1)));
  QList<std::pair<QString, QString>> out;
  for (const auto& [item, setting] : kSender) {
    const QString key = QString::fromUtf8(setting).toLower();
    if (settings.contains(key)) out.append({QString::fromUtf8(item), settings.value(key)});
  }
  return out;
}

// Writes the envelope of one row into the layout; false when the row has no address.
bool writeEnvelope(const widgets::StringGrid& g, int row, const AddressColumns& at, const QString& layoutName,
                   const QList<std::pair<QString, QString>>& sender) {
  const QString address = g.cell(at.address, row);
  // Leaves before the transaction, so the layout still holds whatever was written last; callers
  // must not print after false.
  if (address.isEmpty()) return false;
  db::Connection& layouts = sessionStore().layouts();
  LayoutUpdater L(layouts, layoutName);
  db::Transaction t(layouts);
  const auto put = [&](const QString& caption, const QString& content, qint64 ord) {
    L.provide(kTop, {caption, content, kind::DataValue, {}, caption, ord});
  };
  const QString postcode = g.cell(at.postcode, row);
  // Each digit has an item of its own: 100080 puts 1 into 第1位邮编 and 0 into 第6位邮编. A postcode of
  // any other length writes six empty texts instead of skipping the items.
  for (int i = 0; i < 6; ++i)
    put(QStringLiteral("第%1位邮编").arg(i + 1), postcode.size() == 6 ? QString(postcode.at(i)) : QString(), 1);
  put(kAddress, address, 7);
  const QString contact = at.contact >= 0 ? g.cell(at.contact, row) : QString();
  put(QStringLiteral("收信人"), g.cell(at.fullName, row) + QStringLiteral(" ") + contact + QStringLiteral(" 〈收〉"), 7);
  put(QStringLiteral("收信人电话"), QStringLiteral("电话：") + (at.phone >= 0 ? g.cell(at.phone, row) : QString()), 7);
  for (const auto& [caption, content] : sender) put(caption, content, 9);
  t.commit();
  return true;
}

void printDirectly(QWidget* parent, const QString& layoutName) {
  if (PrintEnvelopeDirectly) return PrintEnvelopeDirectly(parent, layoutName);
  TFprintset w(parent);
  w.LayoutName = layoutName;
  w.PrintDirectly();
}

}  // namespace

QString printEnvelopes(QWidget* parent, widgets::StringGrid& g, int numberColumn, const QString& layoutName) {
  AddressColumns at;
  if (!findColumns(parent, g, numberColumn, at)) return {};
  // The value is part of the condition, so a missing setting and one with another value both give
  // no rows and mean the current row only.
  const transport::OpenResult continuous = client::connection().open(
      1, QStringLiteral("select * from systemset where mkey=? and name=? and f_value=?"),
      {QStringLiteral("单据打印配置"), QStringLiteral("打印信封时使用连续打印"), QStringLiteral("true")});
  sessionStore();
  if (continuous.rows.isEmpty()) {
    const int row = g.row();
    if (row < 1 || g.cell(numberColumn, row).isEmpty()) return kFalse;
    if (!writeEnvelope(g, row, at, layoutName, senderItems())) {
      ui::information(QStringLiteral("请先录入收信人的地址。"), parent);
      return kFalse;
    }
    TFprintset w(parent);
    w.LayoutName = layoutName;
    w.exec();
    // Tells the mode, not the success: a shown envelope gives the same answer as a missing
    // address.
    return kFalse;
  }
  const QList<std::pair<QString, QString>> sender = senderItems();
  for (int row = 1; row < g.rowCount() && !g.cell(numberColumn, row).isEmpty(); ++row) {
    // Keeps the current column unless it lies at or left of the row numbers: with numberColumn 1,
    // column 0 becomes 2 and column 5 stays.
    g.setCurrent(std::max(g.col(), numberColumn + 1), row);
    // Painted at once, because the loop itself does not return to the event loop between rows.
    g.viewport()->repaint();
    if (writeEnvelope(g, row, at, layoutName, sender)) printDirectly(parent, layoutName);
  }
  return kTrue;
}

}  // namespace printing
