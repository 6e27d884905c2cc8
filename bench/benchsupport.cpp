/*
 * Builds the shop databases the benchmarks run on and fills them with posted sales. A shop is
 * generated and made ready first; then a SaleMaker composes each sale as record texts from its
 * number, and a DirectPoster stores and posts it on the same connection. A stamp file, written
 * after the last sale, lets a later call with equal parameters reuse a cached root instead of
 * filling it again. The argument parser and filledRootOrReport wrap this for a program's main, the
 * latter turning an exception into a log line and an empty path.
 */
#include "benchsupport.h"

#include "common/settings.h"
#include "common/textformats.h"
#include "server/demo/demodata.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"
#include "server/records/documents.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace bench {

void makeSalesRoot(const QString& root, const QString& size, const QString& monthStart) {
  const auto sizes = demo::sizesNamed(size);
  // An unknown size is refused before anything is written under root.
  if (!sizes) throw std::runtime_error("unknown demo size: " + size.toStdString());
  {
    demo::DemoServer server(root);
    // Only the making of the shop skips the wait for the disk; every measured run opens its own
    // connections with the shipped settings.
    if (db::Connection* c = server.session().database()) c->query(QStringLiteral("PRAGMA synchronous = OFF"));
    demo::generate(server.session(), *sizes, 1);
  }
  db::Connection c(QDir(root).filePath("data/darevar.gdb"));
  {
    // The setting's transaction is over before CloseOpeningPhase works on the same connection;
    // SQLite does not nest BEGIN.
    db::Transaction t(c);
    common::WriteSetting(c, QStringLiteral("其它配置"), QStringLiteral("允许负库存"), QStringLiteral("true"));
    t.commit();
  }
  // The first posting of a set ends its opening phase; done here so that no timed sale pays for it.
  posting::CloseOpeningPhase(c, monthStart, QStringLiteral("true"));
}

QString filledSalesRoot(const QString& cacheDir, const QString& scratch, const QString& size, qint64 lines,
                        int perDocument, QTextStream& log, int years) {
  years = qMax(1, years);
  // For example large-100000, or large-100000-2y for two years. The lines per document are not in
  // the name, so two runs that differ only there share a folder, and the stamp decides whether its
  // content fits.
  const QString name = QStringLiteral("%1-%2").arg(size).arg(lines) + (years > 1 ? QStringLiteral("-%1y").arg(years) : QString());
  const QString root = cacheDir.isEmpty() ? QDir(scratch).filePath(QStringLiteral("root")) : QDir(cacheDir).filePath(name);
  // The parameters, written once the fill has finished.
  const QString stamp = QStringLiteral("size=%1 lines=%2 per-document=%3").arg(size).arg(lines).arg(perDocument) +
                        (years > 1 ? QStringLiteral(" years=%1\n").arg(years) : QStringLiteral("\n"));
  const QString stampFile = QDir(root).filePath(QStringLiteral("bench.filled"));
  // The whole text must match; a missing stamp or one differing parameter leads to a new fill.
  if (QFile f(stampFile); f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == stamp) {
    log << "filled root taken from " << root << Qt::endl;
    return root;
  }
  // Deletes everything in the folder, the old stamp included, so that a fill interrupted from here
  // on is not taken for a finished one.
  QDir(root).removeRecursively();
  QElapsedTimer t;
  t.start();
  makeSalesRoot(root, size, QStringLiteral("2024-01-01"));
  log << "demo shop " << size << " written in " << t.elapsed() / 1000.0 << " s" << Qt::endl;
  t.restart();
  host::LocalTables local(QDir(root).filePath("data"));
  db::Connection c(QDir(root).filePath("data/darevar.gdb"));
  c.query(QStringLiteral("PRAGMA synchronous = OFF"));
  const SaleMaker maker(c);
  DirectPoster poster(c, local, QStringLiteral("超级用户"), QString());
  // Each year holds the same lines: every day of the years in turn.
  const QDate first(2024, 1, 1);
  // One year from 2024-01-01 gives 366 days, as 2024 is a leap year; two years give 731.
  const qint64 days = first.daysTo(first.addYears(years));
  // Rounded up to whole documents: 7 lines at 5 per document make (7 + 4) / 5 = 2 documents, thus
  // 10 lines. perDocument must be at least 1, which parseFilledRootArgs ensures.
  const qint64 documents = (lines * years + perDocument - 1) / perDocument;
  qint64 refused = 0;
  for (qint64 i = 0; i < documents; ++i) {
    // The dates go round rather than rise: with 366 days, document 366 is dated January 1 again.
    // 20,000 documents put 54 or 55 on each day.
    const QString date = first.addDays(i % days).toString(QStringLiteral("yyyy-MM-dd"));
    // Moves the posting date along with the sale, so that shcheck gets the same day as the head
    // carries.
    poster.setWorkDate(date);
    const QString reply = poster.post(maker.make(i, perDocument, date, 3));
    // refused goes up only when the reply is not "true"; all refusals are counted but just the
    // first three are logged. A refused sale is not tried again.
    if (reply != QLatin1String("true") && ++refused <= 3) log << "    not posted: " << reply << Qt::endl;
    // Reports about every tenth of the way. Below 10 documents the step would be 0 and the modulo
    // would fail, so it becomes 1.
    if ((i + 1) % (documents / 10 > 0 ? documents / 10 : 1) == 0)
      log << "    " << (i + 1) << " of " << documents << " documents, " << t.elapsed() / 1000.0 << " s" << Qt::endl;
  }
  // Moves the write-ahead log into the database file and cuts the log to zero length, so the main
  // file holds the fill before the stamp declares it finished.
  c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  log << documents << " documents of " << perDocument << " lines stored and posted in " << t.elapsed() / 1000.0 << " s ("
      << refused << " not posted)" << Qt::endl;
  // The fill's own connection did not wait for the disk; a fill cut short has no stamp.
  QFile f(stampFile);
  if (f.open(QIODevice::WriteOnly)) f.write(stamp.toUtf8());
  return root;
}

void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QDir source(from);
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = QDir(to).filePath(source.relativeFilePath(file));
    // The iterator yields files only, so folders are made here on demand; an empty folder under
    // from is not copied.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so an earlier file of that name has to go first. Files in to
    // that have no counterpart in from stay.
    QFile::remove(target);
    if (!QFile::copy(file, target)) throw std::runtime_error("cannot copy " + file.toStdString());
  }
}

SaleMaker::SaleMaker(db::Connection& c) {
  // The store with the lowest id sells everything; only goods that have a storegoods row there are
  // offered.
  store_ = c.scalar(QStringLiteral("SELECT min(id) FROM store")).toLongLong();
  for (const db::Row& r : c.query(QStringLiteral("SELECT goods.id, goods.lsprice FROM storegoods JOIN goods ON "
                                                 "goods.id = storegoods.goodsid WHERE storegoods.storeid = ? "
                                                 "ORDER BY goods.id"),
                                  {store_}))
    goods_.push_back({r.integer("id"), r.real("lsprice") > 0 ? r.real("lsprice") : 100.0});
  for (const db::Row& r : c.query(QStringLiteral("SELECT id, class FROM customer ORDER BY id"))) {
    const QString cls = r.text("class");
    // A customer whose class starts with neither prefix is left out of both lists.
    if (cls.startsWith(QStringLiteral("/零售客户"))) retail_.push_back(r.integer("id"));
    if (cls.startsWith(QStringLiteral("/批发客户"))) wholesale_.push_back(r.integer("id"));
  }
  // make takes its index modulo the size of these lists, so an empty one would divide by zero.
  // Missing wholesale customers are replaced by the retail ones for the same reason.
  if (goods_.empty() || retail_.empty()) throw std::runtime_error("the root has no stocked goods or no retail customers");
  if (wholesale_.empty()) wholesale_ = retail_;
}

SaleText SaleMaker::make(qint64 i, int lineCount, const QString& date, int wholesaleEvery) const {
  // With wholesaleEvery 3, sales 2, 5, 8 and so on are wholesale; with 0 the first test fails and
  // the modulo is not evaluated.
  const bool wholesale = wholesaleEvery > 0 && i % wholesaleEvery == wholesaleEvery - 1;
  const QString type = wholesale ? QStringLiteral("批发单") : QStringLiteral("零售单");
  // Consecutive sales take goods far apart, as a shop's sales do, rather than one row over and over.
  const qint64 stride = 7919;  // prime, so every goods row comes round
  QStringList lines;
  double total = 0;
  for (int k = 0; k < lineCount; ++k) {
    // i * lineCount + k numbers the lines across all sales. With 1000 goods and 5 lines, sale 0
    // takes indexes 0, 919, 838, 757 and 676, and sale 1 starts at 595.
    const Goods& g = goods_[size_t((i * lineCount + k) * stride % qint64(goods_.size()))];
    total += g.price;
    const QString price = QString::number(g.price, 'f', 2);
    // The quantity is 1, so je is the same text as price.
    lines << common::BuildRecordText({{"goodsid", QString::number(g.id)},
                                      {"number", "1"},
                                      {"price", price},
                                      {"zk", "1"},
                                      {"je", price},
                                      {"jf", "0"}});
  }
  const std::vector<qint64>& customers = wholesale ? wholesale_ : retail_;
  const QString amount = QString::number(total, 'f', 2);
  const QString head = common::BuildRecordText({{"djtype", type},
                                                {"rq", date},
                                                {"ifcheck", "false"},
                                                {"ifrollback", "false"},
                                                {"chstoreid", QString::number(store_)},
                                                {"customerid", QString::number(customers[size_t(i % qint64(customers.size()))])},
                                                {"runner", "超级用户"},
                                                {"cjmoney", amount},
                                                {"sfmoney", amount}});
  return SaleText{type + QStringLiteral("录入"), type, head, common::BuildRecordListText(lines)};
}

// Keeps references to the connection and the local tables, so both must outlive the poster. The
// sale branches are installed here, before the first post.
DirectPoster::DirectPoster(db::Connection& c, host::LocalTables& local, QString userName, QString workDate)
    : c_(c), local_(local), user_(std::move(userName)), date_(std::move(workDate)) {
  posting::InstallSaleBranches();
}

QString DirectPoster::post(const SaleText& sale) {
  records::WriterContext ctx{c_, user_, {}, {}, {}};
  // The same lookup as a session's: the server's shared local tables under their lock.
  ctx.layoutTable = [this](const QString& wname, const QString& setname) {
    return local_.with([&](db::Connection& local) -> std::optional<QString> {
      // If several rows match, the earliest by rowid is taken; if none does, the answer is nullopt
      // rather than an empty text.
      const std::optional<db::Row> row = local.queryOne(
          QStringLiteral("SELECT etname FROM writeset WHERE wname = ? AND setname = ? ORDER BY rowid LIMIT 1"),
          {wname, setname});
      if (!row) return std::nullopt;
      return row->text("etname");
    });
  };
  const QString id = records::writecheckinfo(ctx, sale.wname, QStringLiteral("添加"), QStringLiteral("0"), sale.head,
                                             sale.lines, QStringLiteral("true"), QStringLiteral("false"));
  // Without a stored document there is no id to post. The prefix keeps the answer from ever
  // equalling "true", so the fill counts it as refused and the log shows which stage it came from.
  if (id == QLatin1String("false") || id.isEmpty()) return QStringLiteral("writecheckinfo: ") + id;
  return posting::shcheck(c_, posting::PostRequest{sale.djtype, id, QStringLiteral("审核"), QString(), user_, date_});
}

// Sorts first, so the values lose their run order. An even count averages the middle two: 4, 1, 3,
// 2 gives 2.5. An empty list gives 0.
double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// In each stretch of radio buttons between two check boxes exactly one is true: the first of its
// stretch, except after CheckBox5, where it is RadioButton10, the second. The edits stay empty.
const QString kExportEverything = QStringLiteral(
    "CheckBox1=true|RadioButton1=true|RadioButton2=false|CheckBox2=true|RadioButton3=true|RadioButton4=false|"
    "CheckBox3=true|RadioButton5=true|RadioButton6=false|CheckBox4=true|RadioButton7=true|RadioButton8=false|"
    "CheckBox5=true|RadioButton9=false|RadioButton10=true|RadioButton11=false|CheckBox6=true|RadioButton12=true|"
    "RadioButton13=false|RadioButton14=false|edit1=|edit2=|edit3=|edit4=");

FilledRootArgs parseFilledRootArgs(const QCoreApplication& app, qint64 defaultLines, int defaultRuns,
                                   const QString& runsWhat) {
  QCommandLineParser parser;
  const QCommandLineOption cacheOption("cache", "folder that keeps the filled root between runs", "DIR");
  const QCommandLineOption sizeOption("size", "demo size (default large)", "SIZE", "large");
  const QCommandLineOption linesOption("lines", QStringLiteral("document lines of posted sales (default %1)").arg(defaultLines),
                                       "N", QString::number(defaultLines));
  const QCommandLineOption perDocOption("lines-per-document", "lines of each sale (default 5)", "K", "5");
  const QCommandLineOption yearsOption("years", "years from 2024 the lines are spread over, each with --lines of them (default 1)", "Y", "1");
  const QCommandLineOption runsOption("runs", QStringLiteral("%1; the median is printed (default %2)").arg(runsWhat).arg(defaultRuns),
                                      "R", QString::number(defaultRuns));
  parser.addOptions({cacheOption, sizeOption, linesOption, perDocOption, yearsOption});
  // --runs exists only for programs that repeat their work; the same test guards reading it below,
  // since the parser knows no value for an option that was not added.
  if (defaultRuns > 0) parser.addOption(runsOption);
  parser.addHelpOption();
  // Ends the program itself on --help or an unknown option.
  parser.process(app);
  FilledRootArgs args;
  args.cache = parser.value(cacheOption);
  args.size = parser.value(sizeOption);
  args.lines = parser.value(linesOption).toLongLong();
  // Text that is not a number reads as 0; the floor of 1 keeps the document count in
  // filledSalesRoot from dividing by zero.
  args.perDocument = qMax(1, parser.value(perDocOption).toInt());
  args.years = qMax(1, parser.value(yearsOption).toInt());
  args.runs = defaultRuns > 0 ? qMax(1, parser.value(runsOption).toInt()) : 1;
  return args;
}

QString filledRootOrReport(const FilledRootArgs& args, const QString& scratch, QTextStream& log) {
  try {
    return filledSalesRoot(args.cache, scratch, args.size, args.lines, args.perDocument, log, args.years);
  } catch (const std::exception& e) {
    // The half-filled folder stays behind without a stamp, so the next call with a cache starts it
    // over.
    log << "cannot fill the root: " << e.what() << Qt::endl;
    return {};
  }
}

}  // namespace bench
