// The notice poll of the data module.
#include "notices.h"
#include "session.h"
#include "tdata.h"

#include "platform/db/numbers.h"

#include <QApplication>

void Tdata::Timer4Timer() {
  if (SocketConnection1.busy()) return;  // a run waits for its answer and lets events through
  if (AwaitingLogin) return;  // an account-set switch waits for its login: no notices to read
  const client::Session* s = client::session();
  if (!s || !s->CanReadNews) return;
  Timer4.stop();
  const QString from = SocketConnection1.call(QStringLiteral("ifgetnews"), {}).value_or(common::reply::Status(false));
  if (from != common::reply::Status(false)) {
    client::NoticeSearch search;
    search.from = db::parseInteger(from).value_or(0);
    search.skipOwn = true;
    if (const std::optional<qint64> id = client::NearestNotice(SocketConnection1, s->UserName, search); id && ShowNotice) {
      QApplication::beep();
      ShowNotice(*id);
    }
  }
  Timer4.start();
}
