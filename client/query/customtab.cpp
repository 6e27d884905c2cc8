/*
 * Builds the SELECT of a custom query and converts condition files between text and bytes.
 * composeCustomQuery grows one string, so order matters: tables and fixed clauses, the typed
 * condition, the filters and user limits, and only then grouping, having and sorting. By category
 * it stops before grouping and hands the text to customBlockSql block by block. Files are written
 * as GBK but tried as UTF-8 first when read.
 */
#include "customtab.h"

#include "client/query/sqlscan.h"
#include "common/sweeprecords.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace query {

namespace {

// The retail or wholesale limit adds terms on maincheck, so a kind listed here needs that table in
// its statement.
const QStringList kSalesScopeKinds{"销售日报查询", "销售月报查询", "品牌销售查询",   "镜片销售查询",   "隐形眼镜销售查询",
                                   "商品销售查询", "客户销售查询", "职员销售查询",   "验光师销售查询", "仓库销售查询",
                                   "销售流水帐查询", "销售成本查询", "业务草稿查询", "经营历程查询"};

// Owns the ICU converter and closes it once, so it must not be copied. c stays null when opening
// fails; test it before use.
struct Converter {
  UConverter* c = nullptr;
  Converter() {
    UErrorCode e = U_ZERO_ERROR;
    c = ucnv_open("GBK", &e);
    if (U_FAILURE(e)) c = nullptr;
  }
  ~Converter() {
    if (c) ucnv_close(c);
  }
};

// Everything is first reduced to LF, then expanded: "a\r\nb\rc" becomes "a\r\nb\r\nc". Without the
// first step an existing CR LF would turn into two breaks.
QString crlf(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

}  // namespace

QString customDefinitionName(const QString& kind) { return kind.left(kind.size() - 2) + QStringLiteral("自定义查询"); }

QString resultDefinitionName(const QString& kind, const QString& mode) {
  if (mode == QStringLiteral("自定义一般查询")) return customDefinitionName(kind);
  // 进销存变动表 does not end in 查询, so cutting two characters would damage its name; 销售日报查询 gives
  // 销售日报按类查询.
  if (mode == QStringLiteral("常用按类查询") || mode == QStringLiteral("自定义按类查询"))
    return (kind == QStringLiteral("进销存变动表") ? kind : kind.left(kind.size() - 2)) + QStringLiteral("按类查询");
  return kind;
}

ComposeResult composeCustomQuery(const CustomInput& in) {
  ComposeResult out;
  bool anyCaption = false;
  for (const ResultColumnDef& r : in.results) anyCaption = anyCaption || !r.cfname.isEmpty();
  if (in.results.isEmpty() || !anyCaption) {
    out.message = QStringLiteral("请选择查询结果。");
    return out;
  }
  QString text = selectList(in.results) + QStringLiteral(" from ") + in.tables.join(QLatin1Char(','));
  // Clauses are joined by a space alone, so each must bring its own keyword.
  for (const QString& clause : in.fixedClauses) text += QLatin1Char(' ') + clause;
  // The typed condition stands in a group of its own, closed before the window's terms: "A or B"
  // must not let reversed documents or other categories in through B.
  if (!in.where.isEmpty())
    text += (endLevelHasWhere(text) ? QStringLiteral(" and (") : QStringLiteral(" where (")) + in.where + QLatin1Char(')');
  if (!in.categoryFilter.isEmpty()) appendTerm(text, in.categoryFilter);
  // This term starts with a plain "and", so the text must already have its where by now.
  if (in.kind == QStringLiteral("经营历程查询") && !in.showReversed)
    text += QStringLiteral(" and maincheck.ifrollback='false' and ") + common::NoSweepRecordTerm(QStringLiteral("maincheck"));
  if (listsDocumentsOfAType(text, selectedExpressions(in.results), in.grouping)) appendTerm(text, common::NoSweepRecordTerm(QStringLiteral("maincheck")));

  if (in.userName != QStringLiteral("超级用户") && in.scope) {
    if (scopeApplies(in.kind) && in.kind != QStringLiteral("镜架库存查询")) {
      if (!in.scope->store.isEmpty()) {
        // "A|B" becomes (store.name='A' or store.name='B'); without the parentheses the or would
        // loosen the terms before it.
        const QStringList stores = in.scope->store.split(QLatin1Char('|'));
        QString term = QStringLiteral(" (store.name=") + literal(stores.first());
        for (int i = 1; i < stores.size(); ++i) term += QStringLiteral(" or store.name=") + literal(stores.at(i));
        appendTerm(text, term + QLatin1Char(')'));
      }
      if (kSalesScopeKinds.contains(in.kind)) {
        // Excludes the opposite type instead of requiring one, so other documents, such as
        // returns, stay visible to both groups.
        if (in.scope->sell == QStringLiteral("零售")) appendTerm(text, QStringLiteral(" maincheck.djtype<>'批发单'"));
        else if (in.scope->sell == QStringLiteral("批发")) appendTerm(text, QStringLiteral(" maincheck.djtype<>'零售单'"));
      }
    }
    if (in.kind == QStringLiteral("往来客商查询")) {
      // Anchored at the start, 零售 matching '/零售客户%', while the customer classes below match
      // anywhere in the path.
      if (!in.scope->sell.isEmpty()) appendTerm(text, QStringLiteral(" class like ") + literal(QLatin1Char('/') + in.scope->sell + QStringLiteral("客户%")));
      if (!in.scope->customer.isEmpty()) {
        const QStringList classes = in.scope->customer.split(QLatin1Char('|'));
        QString term = QStringLiteral(" (customer.class like ") + literal(QLatin1Char('%') + classes.first() + QLatin1Char('%'));
        for (int i = 1; i < classes.size(); ++i)
          term += QStringLiteral(" or customer.class like ") + literal(QLatin1Char('%') + classes.at(i) + QLatin1Char('%'));
        appendTerm(text, term + QLatin1Char(')'));
      }
    }
  }
  if (in.todayOnly) appendTerm(text, QStringLiteral("maincheck.rq=") + literal(in.workDate));
  // Taken after the row limits, so they hold in this text and in the category blocks built from
  // it.
  out.currentSql = text;
  // The blocks replace the single statement: sql stays empty, and in.grouping and in.sorting are
  // not appended.
  if (in.categories) {
    for (const CategoryBlock& b : *in.categories) out.blocks.append({b.label, customBlockSql(text, in.kind, b, in.having)});
    return out;
  }

  if (!in.grouping.isEmpty()) text += QLatin1Char(' ') + in.grouping;
  if (!in.having.isEmpty()) text += QStringLiteral(" having ") + in.having;
  if (sortsResult(in.kind)) {
    // The sort names the result's own columns: it applies to the grouped rows as a whole.
    if (!in.sorting.isEmpty()) text = QStringLiteral("select * from (") + text + QStringLiteral(") ") + in.sorting;
  } else if (!in.sorting.isEmpty()) {
    text += QLatin1Char(' ') + in.sorting;
  }
  out.sql = text;
  return out;
}

QByteArray encodeConditionFile(const QString& text) {
  const QString s = crlf(text);
  Converter gbk;
  if (!gbk.c || s.isEmpty()) return s.isEmpty() ? QByteArray() : s.toUtf8();
  UErrorCode e = U_ZERO_ERROR;
  // GBK needs at most two bytes per UTF-16 unit, so ten units get 28 bytes, more than enough. The
  // resize below drops the uninitialized rest.
  QByteArray out(int(s.size()) * 2 + 8, Qt::Uninitialized);
  const int32_t n = ucnv_fromUChars(gbk.c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()), &e);
  if (U_FAILURE(e)) return s.toUtf8();
  out.resize(n);
  return out;
}

QString decodeConditionFile(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
  // bytes, so such GBK text still reaches the second attempt.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    Converter gbk;
    if (gbk.c) {
      UErrorCode e = U_ZERO_ERROR;
      QString decoded(bytes.size() + 1, Qt::Uninitialized);
      const int32_t n = ucnv_toUChars(gbk.c, reinterpret_cast<UChar*>(decoded.data()), int32_t(decoded.size()), bytes.constData(),
                                      int32_t(bytes.size()), &e);
      // If GBK fails too, the UTF-8 result with its replacement characters is kept.
      if (U_SUCCESS(e)) {
        decoded.resize(n);
        text = decoded;
      }
    }
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return crlf(text);
}

}  // namespace query
