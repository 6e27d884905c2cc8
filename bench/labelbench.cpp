// labelbench [--goods 5000] [--runs 3] [--sizes 30x20,40x30,50x30,70x36] [--series A,B,C]: the label window's note
// (what the labels leave out, cut short or print alike, with the size that tells each group apart) for
// a goods list on the shipped label layout, timed at each size with 规格 ticked and unticked. Two
// fifths of the goods are lenses of three series with the same powers (--series names them), three
// tenths frames in threes alike but for 规格, the rest goods of names of their own. Prints figures;
// never fails on a time.
#include "client/printing/labels.h"
#include "client/printing/printtables.h"
#include "data/rootgen.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

// The processor time of this thread in ms: on a shared machine the wall clock also counts the waits.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QString load() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

// The goods rows: number, name, gg, lsprice.
printing::DataSet goodsList(int count, const QStringList& series) {
  printing::DataSet d;
  d.columns = {"number", "name", "gg", "lsprice"};
  const QStringList indices{"1.56", "1.60"};
  const int lenses = count * 2 / 5, frames = count * 3 / 10 / 3 * 3;
  for (int i = 0; i < lenses; ++i) {
    // The same powers in each series: sphere -8.00 to +4.00, cylinder 0 to -2.00.
    const int j = i / 3, powers = j / 2;
    const double sphere = -8.0 + 0.25 * (powers % 49), cylinder = -0.25 * ((powers / 49) % 9);
    const QString name = QStringLiteral("%1：%2：加硬加膜：%3/%4")
                             .arg(series[i % 3], indices[j % 2])
                             .arg(sphere >= 0 ? QStringLiteral("+%1").arg(sphere, 0, 'f', 2) : QString::number(sphere, 'f', 2))
                             .arg(cylinder == 0 ? QStringLiteral("-0.00") : QString::number(cylinder, 'f', 2));
    d.rows.push_back({QStringLiteral("L%1").arg(i + 1, 6, 10, QChar('0')), name, QString(), QString::number(128 + 40 * (i % 3))});
  }
  const QStringList colours{QStringLiteral("银色"), QStringLiteral("金色"), QStringLiteral("哑光黑"), QStringLiteral("玫瑰金")};
  for (int i = 0; i < frames; ++i) {
    // Three sizes of one model and colour: alike but for 规格.
    const int model = i / 3;
    const QString name = QStringLiteral("明月纯钛全框：MY%1：%2").arg(1000 + model / 4).arg(colours[model % 4]);
    d.rows.push_back({QStringLiteral("F%1").arg(i + 1, 6, 10, QChar('0')), name, QStringLiteral("%1□18-140").arg(50 + 2 * (i % 3)),
                      QString::number(398 + 10 * (model % 7))});
  }
  for (int i = lenses + frames; i < count; ++i)
    d.rows.push_back({QStringLiteral("P%1").arg(i + 1, 6, 10, QChar('0')), QStringLiteral("护理液%1号：%2ml").arg(i).arg(60 + i % 5 * 30),
                      QString(), QString::number(25 + i % 40)});
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser args;
  args.addOption({"goods", "goods on the list", "N", "5000"});
  args.addOption({"runs", "runs of each case (the median is shown)", "R", "3"});
  args.addOption({"sizes", "label sizes, width x height", "LIST", "30x20,40x30,50x30,70x36"});
  args.addOption({"notes", "write each whole note into this file", "FILE"});
  args.addOption({"series", "the three lens series", "A,B,C", QStringLiteral("明视非球面树脂,明视非球面防蓝光380,明视非球面变色")});
  args.process(app);
  const int count = args.value("goods").toInt(), runs = std::max(1, args.value("runs").toInt());
  QTextStream out(stdout);
  QFile notesFile(args.value("notes"));
  QTextStream notes(&notesFile);
  if (args.isSet("notes") && !notesFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;

  QTemporaryDir dir;
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore store(dir.filePath("printset.db"));
  const QString layout = QStringLiteral("商品标签打印");
  const auto rows = printing::readLayout(store.layouts(), layout);
  printing::LabelInput in;
  in.layoutName = layout;
  in.codeLength = 7;
  const QStringList series = args.value("series").split(',');
  if (series.size() != 3) return 1;
  in.goods = goodsList(count, series);
  out << QStringLiteral("%1 goods (%2 lenses), load %3\n").arg(count).arg(count * 2 / 5).arg(load());

  for (const QString& size : args.value("sizes").split(',')) {
    for (bool gg : {true, false}) {
      printing::LabelSettings s = printing::LabelSettings::fromLayout(rows);
      s.labelWidth = size.section('x', 0, 0).toInt();
      s.labelHeight = size.section('x', 1, 1).toInt();
      in.chosen.clear();
      for (const printing::ChosenItem& c : printing::chosenLabelItems(rows))
        if (gg || c.idstring != "gg") {
          in.chosen.push_back(c);
          in.chosen.back().ord = qint64(in.chosen.size());
        }
      std::vector<double> ms, cpu;
      QString note;
      size_t groups = 0;
      for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        const double from = cpuMs();
        const auto sheet = printing::plannedSheet(store.layouts(), s, in);
        note = sheet ? printing::shortfallOf(*sheet).sentence() : QString();
        ms.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - from);
        groups = sheet ? sheet->alikeGroups.size() : 0;
      }
      std::sort(ms.begin(), ms.end());
      std::sort(cpu.begin(), cpu.end());
      out << QStringLiteral("%1 规格%2: %3 ms (median of %4; fastest %5; processor %6 ms), %7 sets alike, load %8\n  %9\n")
                 .arg(size, gg ? "ticked" : "unticked")
                 .arg(ms[ms.size() / 2], 0, 'f', 1)
                 .arg(runs)
                 .arg(ms.front(), 0, 'f', 1)
                 .arg(cpu[cpu.size() / 2], 0, 'f', 1)
                 .arg(groups)
                 .arg(load(), note.left(160));
      out.flush();
      if (notesFile.isOpen()) notes << size << (gg ? " 规格ticked\n" : " 规格unticked\n") << note << "\n";
    }
  }
  return 0;
}
