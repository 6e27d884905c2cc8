#include "tdata.h"

#include "failures.h"
#include "programend.h"

#include "platform/ui/messages.h"

#include <QVariant>

Tdata* data = nullptr;

namespace {

const QString kProbeFailed = QStringLiteral("系统出错，将自动关闭，请重新进入系统。");

}  // namespace

Tdata::Tdata(QObject* parent) : QObject(parent) {
  Timer1.setInterval(KeepAliveIntervalMs);
  Timer2.setInterval(SmsScheduleIntervalMs);
  Timer4.setInterval(NoticePollIntervalMs);
  connect(&Timer1, &QTimer::timeout, this, &Tdata::Timer1Timer);
  if (!::data) ::data = this;
}

Tdata::~Tdata() {
  if (::data == this) ::data = nullptr;
}

void Tdata::connectTo(const QString& host, quint16 port) {
  disconnect();
  SocketConnection1.connectTo(host, port, ConnectTimeoutMs);
  Address = host;
  Port = port;
  SocketConnection1AfterConnect();
}

void Tdata::disconnect() {
  Timer1.stop();
  SocketConnection1.close();
}

void Tdata::SocketConnection1AfterConnect() {
  Timer1.start();
  try {
    SocketConnection1.ping();
  } catch (const std::exception&) {
    ui::notice(kProbeFailed);
    client::endProgram();
  }
}

void Tdata::ReadSmsSchedule() {
  const transport::OpenResult r =
      SocketConnection1.open(1, QStringLiteral("select * from systemset where mkey=?"), {QStringLiteral("短信配置")});
  int nameCol = -1, valueCol = -1;
  for (int i = 0; i < r.columns.size(); ++i) {
    if (r.columns[i].name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) nameCol = i;
    if (r.columns[i].name.compare(QLatin1String("f_value"), Qt::CaseInsensitive) == 0) valueCol = i;
  }
  auto row = [&](const QString& name) -> std::optional<QString> {
    for (const QVariantList& values : r.rows)
      if (values.value(nameCol).toString().compare(name, Qt::CaseInsensitive) == 0)
        return values.value(valueCol).toString();
    return std::nullopt;
  };
  auto flag = [&](const QString& name) { return row(name).value_or(QString()) == QLatin1String("true"); };

  // A time without its text keeps the time but schedules nothing by itself.
  if (flag(QStringLiteral("客户生日是否定时自动发送"))) {
    if (const auto t = row(QStringLiteral("客户生日定时发送时间"))) {
      BirthdaySendTime = *t;
      if (const auto text = row(QStringLiteral("客户生日定时发送内容"))) {
        BirthdayText = *text;
        BirthdayScheduled = true;
      }
    }
  }
  if (flag(QStringLiteral("客户复查是否定时自动发送"))) {
    if (const auto t = row(QStringLiteral("客户复查定时发送时间"))) {
      ReexamSendTime = *t;
      if (const auto text = row(QStringLiteral("客户复查定时发送内容"))) {
        ReexamText = *text;
        ReexamScheduled = true;
      }
    }
  }
  if (flag(QStringLiteral("是否自动接收短信"))) {
    if (const auto minutes = row(QStringLiteral("自动接收短信的时间间隔"))) {
      bool ok = false;
      const int n = minutes->trimmed().toInt(&ok);
      if (ok) {
        Timer3.setInterval(n * 60000);
        ReceiveScheduled = true;
      }
    }
  }
  // The schedule's own handlers come with the text-message sending; until then the timers stay off.
}

void Tdata::Timer1Timer() {
  try {
    SocketConnection1.call(QStringLiteral("Isactive"));
  } catch (const std::exception&) {
    Timer1.stop();
    ui::information(client::kConnectionLost);
    client::endProgram();
    return;
  }
  Q_EMIT keptAlive();
}
