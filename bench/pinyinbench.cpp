// pinyinbench [--root DIR] [--runs R] [--dump FILE]: the search codes of every goods and customer
// name of the large demo shop, as the writers make them (retail customers as persons), timed over
// R runs; the first call, which loads the tables, is timed on its own with the memory it took.
// Prints figures; never fails on a time.
#include "benchsupport.h"

#include "common/strings.h"
#include "platform/db/database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);

struct Name {
  QString text;
  pinyin::Text kind;
};

// Resident memory of this process in kB, from /proc (0 where there is none).
long residentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

std::vector<Name> namesOf(const QString& root) {
  db::Connection c(QDir(root).filePath(QStringLiteral("data/darevar.gdb")), db::OpenMode::ReadOnly);
  std::vector<Name> names;
  for (const db::Row& r : c.query("SELECT name FROM goods ORDER BY id")) names.push_back({r.text("name"), pinyin::Text::Words});
  for (const db::Row& r : c.query("SELECT name, class FROM customer ORDER BY id"))
    names.push_back({r.text("name"), r.text("class").startsWith(QStringLiteral("/零售客户")) ? pinyin::Text::PersonName
                                                                                       : pinyin::Text::Words});
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"root", "The demo root to read the names from, made there when missing.", "DIR"});
  parser.addOption({"runs", "Timed runs over all names.", "R", "5"});
  parser.addOption({"dump", "Also write the names, one a line, person names marked with a leading tab.", "FILE"});
  parser.process(app);

  // Before anything else reads a name: the first call loads the word and surname tables, the first
  // character no word covers starts ICU's transliterator.
  long memory = residentKb();
  QElapsedTimer first;
  first.start();
  QString one = common::GetPinyinInitials(QStringLiteral("A1"));
  out << "first call (loads the tables): " << first.nsecsElapsed() / 1e6 << " ms, resident memory +"
      << residentKb() - memory << " kB\n";
  memory = residentKb();
  first.restart();
  one += common::GetPinyinInitials(QStringLiteral("曾慧朝"), pinyin::Text::PersonName);
  out << "first character for ICU: " << first.nsecsElapsed() / 1e6 << " ms, resident memory +"
      << residentKb() - memory << " kB\n";

  QTemporaryDir temp;
  QString root = parser.value("root");
  if (root.isEmpty()) root = temp.filePath(QStringLiteral("root"));
  if (!QFile::exists(QDir(root).filePath(QStringLiteral("data/darevar.gdb")))) {
    QElapsedTimer made;
    made.start();
    bench::makeSalesRoot(root, QStringLiteral("large"), QStringLiteral("2024-01-01"));
    out << "large demo shop made in " << made.elapsed() / 1000.0 << " s\n";
  }
  const std::vector<Name> names = namesOf(root);
  qsizetype goods = 0, persons = 0, chars = 0;
  for (const Name& n : names) {
    (n.kind == pinyin::Text::PersonName ? persons : goods) += 1;
    chars += n.text.size();
  }
  out << names.size() << " names (" << goods << " goods and companies, " << persons << " persons), " << chars
      << " characters\n";
  if (parser.isSet("dump")) {
    QFile f(parser.value("dump"));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    for (const Name& n : names) f.write(((n.kind == pinyin::Text::PersonName ? "\t" : "") + n.text + "\n").toUtf8());
  }

  std::vector<double> seconds;
  qsizetype total = 0;
  for (int run = 0; run < parser.value("runs").toInt(); ++run) {
    QElapsedTimer t;
    t.start();
    for (const Name& n : names) total += common::GetPinyinInitials(n.text, n.kind).size();
    seconds.push_back(t.nsecsElapsed() / 1e9);
  }
  if (seconds.empty()) return 0;
  const double median = bench::median(seconds);
  out << "all names: median " << median * 1000 << " ms over " << parser.value("runs") << " runs, "
      << median * 1e6 / double(names.size()) << " us a name (" << total + one.size() << " letters)\n";
  return 0;
}
