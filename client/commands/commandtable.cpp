/*
 * Turns the tab-separated command table into Command records and keeps the registries that say
 * what those commands can open. The table is data, read once from the program's resources; the
 * registries are filled and emptied at run time and joined to it only by name, through a command's
 * window, kind and flow. Lookups return pointers into the registries, so a result is good only
 * until its registry next changes.
 */
#include "commandtable.h"

#include <QFile>
#include <QHash>

#include <stdexcept>

namespace client {

namespace {

// Built on the first call, so a registration made while other files' statics are being set up
// already finds it.
QHash<QString, CommandHandler>& windows() {
  static QHash<QString, CommandHandler> registry;
  return registry;
}

// Has an entry only for windows registered with a kind test; no entry means that all kinds open.
QHash<QString, KindTest>& kindTests() {
  static QHash<QString, KindTest> registry;
  return registry;
}

QHash<QString, CommandHandler>& flows() {
  static QHash<QString, CommandHandler> registry;
  return registry;
}

[[noreturn]] void fail(int line, const QString& what) {
  throw std::runtime_error(QStringLiteral("command table, line %1: %2").arg(line).arg(what).toStdString());
}

}  // namespace

QList<Command> parseCommandTable(const QString& text) {
  // In lower case, as the header is lowered before the comparison. A name added here needs its
  // branch below too, or its column is accepted and its values are dropped.
  const QStringList known = {"menu", "caption", "control", "shortcut", "right", "silent",
                             "test", "window", "kind", "mode", "flow", "hidden"};
  QList<Command> out;
  QStringList header;
  int lineNo = 0;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    // Counted before anything is skipped, so a message gives the line as an editor shows it.
    ++lineNo;
    QString line = raw;
    // A "\r" left on would stay in the last field and turn "true" into something else, which reads
    // as false.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Captions end with blanks that matter: only whole blank lines are skipped.
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    // The first line that is neither blank nor a comment names the columns, in any order; later
    // fields are matched to them by position.
    if (header.isEmpty()) {
      for (const QString& f : fields) {
        if (!known.contains(f.trimmed().toLower())) fail(lineNo, QStringLiteral("unknown column ") + f);
        header << f.trimmed().toLower();
      }
      continue;
    }
    // A shorter row is fine: its missing columns keep the defaults of Command. A longer one would
    // reach past the header.
    if (fields.size() > header.size()) fail(lineNo, QStringLiteral("more fields than columns"));
    Command c;
    for (int i = 0; i < fields.size(); ++i) {
      const QString& column = header.at(i);
      const QString& v = fields.at(i);
      // Values are taken untrimmed. Rights split at "|", so "A|B" gives two; the empty check is
      // needed because splitting an empty string gives one empty right, not none.
      if (column == QLatin1String("menu")) c.menu = v;
      else if (column == QLatin1String("caption")) c.caption = v;
      else if (column == QLatin1String("control")) c.control = v;
      else if (column == QLatin1String("shortcut")) c.shortcut = v;
      else if (column == QLatin1String("right")) c.rights = v.isEmpty() ? QStringList() : v.split(QLatin1Char('|'));
      else if (column == QLatin1String("silent")) c.silent = v == QLatin1String("true");
      else if (column == QLatin1String("test")) c.test = v;
      else if (column == QLatin1String("window")) c.window = v;
      else if (column == QLatin1String("kind")) c.kind = v;
      else if (column == QLatin1String("mode")) c.mode = v;
      else if (column == QLatin1String("flow")) c.flow = v;
      else if (column == QLatin1String("hidden")) c.hidden = v == QLatin1String("true");
    }
    if (c.caption.isEmpty()) fail(lineNo, QStringLiteral("no caption"));
    if (!c.isSeparator() && c.control.isEmpty()) fail(lineNo, QStringLiteral("no control"));
    out << c;
  }
  return out;
}

// Parsed on the first call and shared from then on. If reading or parsing throws, the static stays
// unset and the next call tries again.
const QList<Command>& commandTable() {
  static const QList<Command> table = [] {
    QFile f(QStringLiteral(":/client/commands.tsv"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the command table is not in the program");
    return parseCommandTable(QString::fromUtf8(f.readAll()));
  }();
  return table;
}

void registerCommandWindow(const QString& window, CommandHandler opener) {
  windows().insert(window, std::move(opener));
  // Drops the test of an earlier registration, which would otherwise go on refusing kinds for the
  // new opener.
  kindTests().remove(window);
}
// The test must be callable: commandKindAvailable() calls it without looking.
void registerCommandWindow(const QString& window, CommandHandler opener, KindTest opens) {
  windows().insert(window, std::move(opener));
  kindTests().insert(window, std::move(opens));
}
void unregisterCommandWindow(const QString& window) {
  windows().remove(window);
  kindTests().remove(window);
}
// Also true for a window that is not registered at all, so it is no substitute for
// commandWindow().
bool commandKindAvailable(const Command& command) {
  const auto it = kindTests().constFind(command.window);
  return it == kindTests().constEnd() || (*it)(command.kind);
}
static StartupSteps& reminders() {
  static StartupSteps steps;
  return steps;
}

void registerStartupReminders(StartupSteps steps) { reminders() = std::move(steps); }
const StartupSteps* startupReminders() { return reminders() ? &reminders() : nullptr; }

void registerCommandFlow(const QString& flow, CommandHandler steps) { flows().insert(flow, std::move(steps)); }
void unregisterCommandFlow(const QString& flow) { flows().remove(flow); }

const CommandHandler* commandWindow(const QString& window) {
  const auto it = windows().constFind(window);
  return it == windows().constEnd() ? nullptr : &*it;
}

const CommandHandler* commandFlow(const QString& flow) {
  const auto it = flows().constFind(flow);
  return it == flows().constEnd() ? nullptr : &*it;
}

}  // namespace client
