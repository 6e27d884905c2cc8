// ApplyRecordText on a row of the document head's real columns: any text either sets columns, each
// holding a value of its column's type, or is refused with the row left exactly as it was.
#include "common/record.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

common::RecordRow* gBlank = nullptr;

// The CREATE TABLE of maincheck from the schema the account sets are made of.
QString headTableSql() {
  QFile f(QStringLiteral(LUMORA_SOURCE_DIR "/data/schema/account.sql"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString schema = QString::fromUtf8(f.readAll());
  const QRegularExpression create(QStringLiteral("CREATE TABLE maincheck \\([^;]*\\);"));
  return create.match(schema).captured(0);
}

bool holdsColumnType(const db::Column& column, const QVariant& v) {
  if (v.isNull()) return true;
  if (column.isInteger()) return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
  if (column.isNumeric()) return v.typeId() == QMetaType::Double;
  return v.typeId() == QMetaType::QString;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const QString sql = headTableSql();
  if (sql.isEmpty()) {
    std::fprintf(stderr, "fuzz_applyrecordtext: no CREATE TABLE maincheck in data/schema/account.sql\n");
    std::abort();
  }
  QTemporaryDir dir;
  db::Connection c(dir.filePath(QStringLiteral("head.db")), db::OpenMode::Create);
  c.execScript(sql);
  gBlank = new common::RecordRow(common::RecordRow::newRow(c, QStringLiteral("maincheck")));
  // A stored row is not all NULL: some values to overwrite, of each kind.
  for (int i = 0; i < gBlank->columns().size(); ++i) {
    const db::Column& col = gBlank->columns()[i];
    if (i % 2) continue;
    gBlank->setAt(i, col.isInteger() ? QVariant(qint64(i)) : col.isNumeric() ? QVariant(i + 0.5) : QVariant(col.name));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  common::RecordRow row = *gBlank;
  try {
    common::ApplyRecordText(row, text);
  } catch (const common::RecordTextError&) {
    if (row.values() != gBlank->values()) std::abort();
    return 0;
  }
  for (int i = 0; i < row.columns().size(); ++i)
    if (!holdsColumnType(row.columns()[i], row.values()[i])) std::abort();
  return 0;
}
