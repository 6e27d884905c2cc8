#include "documentcommands.h"

#include "client/documents/tfwcheck.h"
#include "client/shell/commandtable.h"

namespace documents {

const QStringList& openableKinds() {
  static const QStringList kinds = {QStringLiteral("零售单录入"), QStringLiteral("批发单录入"), QStringLiteral("进货单录入"),
                                    QStringLiteral("销售退货单录入"), QStringLiteral("收款单录入")};
  return kinds;
}

void registerDocumentCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFwcheck"),
      [](client::Shell& main, const client::Command& c) {
        // An entry window opened from another keeps the outer one as the shared reference afterwards.
        TFwcheck* previous = Fwcheck;
        auto* w = new TFwcheck(main.mainWidget());
        Fwcheck = w;
        w->WriteName = c.kind;
        w->DoType = c.mode;
        w->exec();
        delete w;
        Fwcheck = previous;
      },
      [](const QString& kind) { return openableKinds().contains(kind); });
}

}  // namespace documents
