// 打印信封 of the customer kinds: the envelope of the current row, or of every listed row one after
// another, through the master-data lists' envelope printer and the one layout 零售客户信封打印.
#include "client/printing/envelopes.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"

#include <algorithm>

void query::RecordActions::PrintEnvelopesClick() {
  // The row numbers stand in the last fixed column; the address columns are looked for right of it.
  const int numberColumn = std::max(q_.StringGrid1->fixedCols() - 1, 1);
  const QString continuous = printing::printEnvelopes(&q_, *q_.StringGrid1, numberColumn, QStringLiteral("零售客户信封打印"));
  if (!continuous.isEmpty()) q_.ContinuousEnvelopes = continuous == QStringLiteral("true");
}
