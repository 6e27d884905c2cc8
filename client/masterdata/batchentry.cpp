// Batch entry of goods (批量录入): one record per sphere × cylinder power of a range, or per model ×
// colour of the data dictionary, each built from the record on screen and saved as 存盘继续 saves.
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QPushButton>

namespace {

// These three names are compared with WriteName as whole texts and decide the copied fields, the
// class root, the dialog and the loop that runs.
const QString kLenses = QStringLiteral("镜片录入");
const QString kContactLenses = QStringLiteral("隐形眼镜录入");
const QString kFrames = QStringLiteral("镜架录入");
const QString kNeedClass = QStringLiteral("请先选择商品的类别，批量录入的商品将具有相同的类别。");

// The fields each created record takes over from the one on screen.
QStringList copiedFields(const QString& kind) {
  // The columns that vary within a batch are left out, qgd and sgd for both lens kinds, xh and
  // color for frames; the click handler appends them for each record.
  if (kind == kLenses)
    return {"pm", "jplx", "mcqk", "zsl", "xjg", "class", "ghs", "jfl", "tcl", "tcje", "unit", "lsprice", "price2", "dbprice", "jhprice"};
  if (kind == kContactLenses)
    return {"pm", "jplx", "hsl", "hd", "class", "ghs", "jfl", "tcl", "tcje", "unit", "lsprice", "price2", "dbprice", "jhprice"};
  return {"pm", "ghs", "jfl", "tcl", "tcje", "unit", "class", "blkd", "tc", "lsprice", "price2", "dbprice", "jhprice"};
}

using Values = QList<std::pair<QString, QVariant>>;

// A field the record lacks is read as an invalid value here, but setValue later throws
// NoSuchColumn for it, so the listed fields must exist in the kind's table.
Values readFields(const forms::RecordBuffer& record, const QStringList& fields) {
  Values out;
  for (const QString& f : fields) out.append({f, record.value(f)});
  return out;
}

// A power of the range as stored: unsigned, two decimals ("1.5" -> "1.50", "2" -> "2.00").
QString powerText(double step, qint64 index, qint64 startQuarters) {
  // The start counts quarters and the index counts steps: step 0.5, index 3 and start 4 give 1.5 +
  // 1.0, stored as "2.50". Fifteen significant digits drop the noise of binary fractions before
  // the rounding.
  return common::FormatTwoDecimals(QString::number(step * double(index) + double(startQuarters) * 0.25, 'g', 15));
}

// The frame name of a batch: model and colour vary, the size parts are the frame's own.
QString frameName(const forms::RecordBuffer& record) {
  // Empty parts leave no separator behind: pm "A", xh "B1", no color, tc "18" and blkd "52" give
  // "A：B1：18：52".
  QStringList parts;
  for (const char* c : {"pm", "xh", "color", "tc", "blkd"})
    if (const QString v = record.text(QLatin1String(c)); !v.isEmpty()) parts << v;
  return parts.join(QStringLiteral("："));
}

transport::ClientDataset dictionaryRows(const QString& first, const QString& last) {
  // An empty or unreadable bound counts as 0, and an upper bound of 0 means a single id: "5" and
  // "" select just the row with id 5.
  const qint64 from = db::parseInteger(first).value_or(0);
  qint64 to = db::parseInteger(last).value_or(0);
  if (to == 0) to = from;
  transport::ClientDataset rows;
  rows.open(client::connection(), 1, QStringLiteral("select * from systemparam where id>=? and id<=? order by id"), {from, to});
  return rows;
}

// Sets the copied fields and the name, saves quietly (a duplicate is skipped) and, once saved,
// shows the record in the list and starts a fresh record: that repaint is the batch's progress.
bool saveBatchRecord(TFwbaseinfo& w, const QList<std::pair<QString, QVariant>>& values) {
  // The values go in before the name is built, because the name is composed from the record's own
  // columns.
  for (const auto& [column, value] : values) w.Qbaseinfo.setValue(column, value);
  const QString name = w.WriteName == kFrames ? frameName(w.Qbaseinfo) : TFwbaseinfo::GoodsFullName(w.WriteName, w.Qbaseinfo);
  w.Qbaseinfo.setText(QStringLiteral("name"), name);
  w.Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(name));
  w.BatchMode = true;
  // A record that was not saved stays in the buffer without a Rebuild; the next call overwrites
  // the copied and varying fields, the name and the spelling.
  if (!w.SaveRecord()) return false;
  // The list row is reloaded by RecordId before Rebuild starts the next record, and not at all
  // while Fchoose is set.
  if (TFwbaseinfo::ReloadRowInList && !Fchoose) {
    TFwbaseinfo::ReloadRowInList(w.RecordId);
    if (Fbaseinfo) Fbaseinfo->StringGrid1->viewport()->repaint();
  }
  w.Rebuild();
  w.repaint();
  return true;
}

}  // namespace

void TFwbaseinfo::SpeedButton5Click() {
  if (WriteName != kLenses && WriteName != kContactLenses && WriteName != kFrames) return SpeedButton5OtherClick();
  // Takes the focus from the editor in use before the record is read.
  Panel1->setFocus();
  // Read once, before the first save, because Rebuild replaces the record on screen after each
  // saved one.
  const Values copied = readFields(Qbaseinfo, copiedFields(WriteName));
  const QString cls = Qbaseinfo.text(QStringLiteral("class"));
  const QString root = WriteName == kLenses ? QStringLiteral("/镜片") : WriteName == kFrames ? QStringLiteral("/镜架") : QStringLiteral("/隐形眼镜");
  if (WriteName == kFrames && Qbaseinfo.text(QStringLiteral("pm")).isEmpty()) return void(ui::information(QStringLiteral("请先输入品名。"), this));
  if (WriteName != kFrames && (Qbaseinfo.text(QStringLiteral("pm")).isEmpty() || Qbaseinfo.text(QStringLiteral("jplx")).isEmpty()))
    return void(ui::information(QStringLiteral("请先输入品名，镜片类型等。"), this));
  if (cls.isEmpty()) return void(ui::information(kNeedClass, this));
  // The root may stand anywhere in the class text, so subclasses such as "/镜片/…" pass as well.
  if (!cls.contains(root)) return void(ui::information(QStringLiteral("类别必需包含[") + root + QStringLiteral("]"), this));

  TFdialog dialog(this);
  if (WriteName == kFrames) {
    dialog.DialogKind = QStringLiteral("型号颜色范围录入");
    dialog.Inputs = {Qbaseinfo.text(QStringLiteral("xh")), Qbaseinfo.text(QStringLiteral("color"))};
  } else {
    // The range dialog gets "0.00" as its starting power when the record has none yet.
    const auto orZero = [this](const char* c) {
      const QString v = Qbaseinfo.text(QLatin1String(c));
      return v.isEmpty() ? QStringLiteral("0.00") : v;
    };
    dialog.DialogKind = QStringLiteral("度数范围录入");
    dialog.Inputs = {orZero("qgd"), orZero("sgd")};
  }
  dialog.exec();
  if (!dialog.Confirmed) return;
  const QStringList& r = dialog.Results;
  // Resets BatchMode on each way out of the function, an exception during a save included;
  // saveBatchRecord switches it on.
  struct QuietUntilDone {
    bool& mode;
    ~QuietUntilDone() { mode = false; }
  } quiet{BatchMode};
  if (WriteName == kFrames) {
    // Results 0 and 1 bound the model ids, 2 and 3 the colour ids.
    const transport::ClientDataset models = dictionaryRows(r.value(0), r.value(1));
    const transport::ClientDataset colours = dictionaryRows(r.value(2), r.value(3));
    for (int m = 0; m < models.rowCount(); ++m) {
      // An id range can span other dictionary entries, so rows of another pname are passed over.
      // Two models and three colours make six records.
      if (models.text(m, QStringLiteral("pname")) != QStringLiteral("型号")) continue;
      for (int c = 0; c < colours.rowCount(); ++c) {
        if (colours.text(c, QStringLiteral("pname")) != QStringLiteral("颜色")) continue;
        // A new copy for each pair, so that xh and color are appended once and not piled up from
        // earlier rounds.
        Values values = copied;
        values.append({QStringLiteral("xh"), models.value(m, QStringLiteral("pvalue"))});
        values.append({QStringLiteral("color"), colours.value(c, QStringLiteral("pvalue"))});
        // The answer is not used: a record that is not saved does not stop the batch.
        saveBatchRecord(*this, values);
      }
    }
  } else {
    // Results 0 and 1 are the sphere's start in quarters and its number of steps, 2 and 3 the same
    // for the cylinder, 4 and 5 the two step sizes. Start 4, two steps of 0.5 give 1.00, 1.50 and
    // 2.00.
    const qint64 sphereStart = db::parseInteger(r.value(0)).value_or(0), sphereSteps = db::parseInteger(r.value(1)).value_or(0);
    const qint64 cylinderStart = db::parseInteger(r.value(2)).value_or(0), cylinderSteps = db::parseInteger(r.value(3)).value_or(0);
    const double sphereStep = db::parseNumber(r.value(4)).value_or(0), cylinderStep = db::parseNumber(r.value(5)).value_or(0);
    // Both ends are included: 0 steps still give one power, and 2 sphere steps with 3 cylinder
    // steps give 3 × 4 = 12 records.
    for (qint64 i = 0; i <= sphereSteps; ++i)
      for (qint64 j = 0; j <= cylinderSteps; ++j) {
        Values values = copied;
        values.append({QStringLiteral("qgd"), powerText(sphereStep, i, sphereStart)});
        values.append({QStringLiteral("sgd"), powerText(cylinderStep, j, cylinderStart)});
        saveBatchRecord(*this, values);
      }
  }
}
