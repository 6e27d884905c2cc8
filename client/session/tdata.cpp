#include "tdata.h"

#include "connection.h"

#include "failures.h"
#include "programend.h"
#include "session.h"
#include "sms.h"

#include "common/replies.h"
#include "platform/ui/messages.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QVariant>

Tdata* data = nullptr;

namespace {

const QString kProbeFailed = QStringLiteral("系统出错，将自动关闭，请重新进入系统。");

}  // namespace

transport::ClientConnection& client::connection() {
  Q_ASSERT(::data);
  return ::data->SocketConnection1;
}

bool client::hasConnection() { return ::data != nullptr; }

QCborMap client::requestBeforeLogin(const QString& op, const QCborMap& fields) {
  Q_ASSERT(::data);
  return ::data->requestBeforeLogin(op, fields);
}

std::optional<QString> client::callBeforeLogin(const QString& method, const QStringList& args) {
  Q_ASSERT(::data);
  return ::data->callBeforeLogin(method, args);
}

void client::loggedIn() {
  if (::data) ::data->loggedIn();
}

Tdata::Tdata(QObject* parent) : QObject(parent) {
  Timer1.setInterval(KeepAliveIntervalMs);
  Timer2.setInterval(SmsScheduleIntervalMs);
  Timer4.setInterval(NoticePollIntervalMs);
  connect(&Timer1, &QTimer::timeout, this, &Tdata::Timer1Timer);
  connect(&Timer2, &QTimer::timeout, this, &Tdata::Timer2Timer);
  connect(&Timer3, &QTimer::timeout, this, &Tdata::Timer3Timer);
  // A failure of the poll reaches the failure handler with Timer4 stopped: the poll ends for the run.
  connect(&Timer4, &QTimer::timeout, this, [this] { client::guarded([this] { Timer4Timer(); }); });
  if (!::data) ::data = this;
}

Tdata::~Tdata() {
  if (::data == this) ::data = nullptr;
}

void Tdata::openConnection(const QString& host, quint16 port) {
  for (int attempt = 0;; ++attempt) {
    try {
      SocketConnection1.connectTo(host, port, ConnectTimeoutMs);
      return;
    } catch (const transport::ClosedBeforeHandshakeError&) {
      // The address is right: the server's door had no room for one more handshake just then.
      if (attempt >= DoorRetryPausesMs.size()) throw client::ServerBusyError("closed before the handshake at every try");
      // The windows repaint meanwhile, but take no click or key.
      const int ms = DoorRetryPausesMs[attempt];
      QEventLoop pause;
      QTimer::singleShot(ms * 3 / 4 + int(QRandomGenerator::global()->bounded(ms / 2 + 1)), &pause, &QEventLoop::quit);
      pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
  }
}

void Tdata::connectTo(const QString& host, quint16 port) {
  disconnect();
  openConnection(host, port);
  Address = host;
  Port = port;
  AwaitingLogin = true;
  AccountSetBeforeLogin.clear();
  SocketConnection1AfterConnect();
}

void Tdata::reconnectForLogin() {
  SocketConnection1.close();
  openConnection(Address, Port);
  if (AccountSetBeforeLogin.isEmpty()) return;
  // The window names the set chosen before: a login on the server's own instead would be unseen.
  if (!common::reply::IsTrue(SocketConnection1.call(QStringLiteral("setzt"), {AccountSetBeforeLogin}).value_or(QString()))) {
    SocketConnection1.close();
    throw client::AccountSetRefusedError("the account set chosen before the login was refused on the new connection");
  }
}

template <typename Send>
auto Tdata::beforeLogin(const Send& send) -> decltype(send()) {
  if (!AwaitingLogin) return send();
  if (!SocketConnection1.isConnected()) reconnectForLogin();
  try {
    return send();
  } catch (const transport::ConnectionLostError&) {
    // Closed by the server's login limit just before this request went: once more on a new one.
    reconnectForLogin();
    return send();
  }
}

QCborMap Tdata::requestBeforeLogin(const QString& op, const QCborMap& fields) {
  return beforeLogin([&] { return SocketConnection1.request(op, fields); });
}

std::optional<QString> Tdata::callBeforeLogin(const QString& method, const QStringList& args) {
  std::optional<QString> reply = beforeLogin([&] { return SocketConnection1.call(method, args); });
  if (method == QLatin1String("setzt")) {
    AwaitingLogin = true;  // the server drops the login with it
    if (common::reply::IsTrue(reply.value_or(QString()))) AccountSetBeforeLogin = args.value(0);
  }
  return reply;
}

void Tdata::disconnect() {
  Timer1.stop();
  Timer2.stop();
  Timer3.stop();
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

void Tdata::ClearSmsSchedule() {
  Timer2.stop();
  Timer3.stop();
  BirthdaySendTime.clear();
  BirthdayText.clear();
  ReexamSendTime.clear();
  ReexamText.clear();
  BirthdayScheduled = ReexamScheduled = ReceiveScheduled = false;
  BirthdayPending.clear();
  ReexamPending.clear();
  BirthdayRunDate.clear();
  ReexamRunDate.clear();
}

void Tdata::ReadSmsSchedule() {
  ClearSmsSchedule();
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
      // An interval of 0 leaves the receive off: a timer of 0 ms would fire without pause.
      if (ok && n > 0) {
        Timer3.setInterval(n * SmsReceiveMinuteMs);
        ReceiveScheduled = true;
      }
    }
  }
  Timer2.setInterval(SmsScheduleIntervalMs);
  if (BirthdayScheduled || ReexamScheduled) Timer2.start();
  if (ReceiveScheduled) Timer3.start();
}

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// A send time as stored, with or without its leading zero ("9:00:00").
std::optional<QTime> sendTime(const QString& text) {
  for (const char* format : {"hh:mm:ss", "h:mm:ss"}) {
    const QTime t = QTime::fromString(text.trimmed(), QLatin1String(format));
    if (t.isValid()) return t;
  }
  return std::nullopt;
}

// Sets a flag back to "false" when the run ends, also after a failure.
struct ResetWhenDone {
  QString& flag;
  ~ResetWhenDone() {
    if (flag == kTrue) flag = kFalse;
  }
};

}  // namespace

void Tdata::Timer2Timer() {
  if (SocketConnection1.busy()) return;  // a run waits for its answer and lets events through
  const QDateTime now = SmsClock ? SmsClock() : QDateTime::currentDateTime();
  const QString workDate = client::sessionWorkDate();
  // Greeting the customers of another day than today would send at the wrong time.
  const bool today = !workDate.isEmpty() && workDate == now.date().toString(QStringLiteral("yyyy-MM-dd"));
  const auto due = [&](bool scheduled, const QString& time, const QString& ranFor) {
    const std::optional<QTime> t = sendTime(time);
    return scheduled && today && t && now.time() >= *t && ranFor != workDate;
  };
  const bool birthdayDue = due(BirthdayScheduled, BirthdaySendTime, BirthdayRunDate);
  const bool reexamDue = due(ReexamScheduled, ReexamSendTime, ReexamRunDate);
  if (!SmsBusy.isEmpty() && SmsBusy != kFalse) {
    if (birthdayDue) BirthdayPending = kTrue;
    if (reexamDue) ReexamPending = kTrue;
    return;
  }
  const bool birthday = birthdayDue || (BirthdayPending == kTrue && BirthdayRunDate != workDate);
  const bool reexam = reexamDue || (ReexamPending == kTrue && ReexamRunDate != workDate);
  if (!birthday && !reexam) return;
  SmsBusy = kTrue;
  const ResetWhenDone end{SmsBusy};
  const auto run = [&](const QString& kind, QString& pending, QString& ranFor, const QString& first) {
    pending = kFalse;
    ranFor = workDate;  // once per business date, whatever the run comes to
    client::guarded([&] {
      const client::SmsOutcome o = client::SmsRequest(QStringLiteral("schedule"), {QStringLiteral("kind"), kind});
      // "done": another client (or this one before a restart) sent them; "off": nothing to send.
      if (o.result != QLatin1String("sent")) return;
      ui::information(first + QStringLiteral("   \n成功发送条数：") + QString::number(o.accepted) +
                      QStringLiteral("   \n发送失败条数：") + QString::number(o.refused) +
                      QStringLiteral("   \n手机号码为空或不正确条数：") + QString::number(o.invalid) + QStringLiteral("    "));
    });
  };
  if (birthday) run(QStringLiteral("生日"), BirthdayPending, BirthdayRunDate, QStringLiteral("生日短信自动发送已完成。"));
  if (reexam) run(QStringLiteral("复查"), ReexamPending, ReexamRunDate, QStringLiteral("复查短信自动发送已完成。"));
}

void Tdata::Timer3Timer() {
  if (SocketConnection1.busy()) return;  // a run waits for its answer and lets events through
  if (!SmsBusy.isEmpty() && SmsBusy != kFalse) return;
  SmsBusy = kTrue;
  const ResetWhenDone end{SmsBusy};
  client::guarded([] {
    const client::SmsOutcome o = client::SmsRequest(QStringLiteral("receive"), {QStringLiteral("way"), QStringLiteral("自动接收")});
    if (o.result == QLatin1String("done") && o.count > 0)
      ui::information(QStringLiteral("短信自动接收已完成,共收到") + QString::number(o.count) + QStringLiteral("条短信。"));
  });
}

void Tdata::Timer1Timer() {
  if (SocketConnection1.busy()) return;  // a run waits for its answer and lets events through
  // At the login window the server closes the connection at its login limit; the window's next
  // request connects again.
  if (AwaitingLogin && !SocketConnection1.isConnected()) return;
  try {
    SocketConnection1.call(QStringLiteral("Isactive"));
  } catch (const std::exception&) {
    if (AwaitingLogin) {
      SocketConnection1.close();
      return;
    }
    Timer1.stop();
    ui::information(client::kConnectionLost);
    client::endProgram();
    return;
  }
  Q_EMIT keptAlive();
}
