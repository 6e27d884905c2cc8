// The document list window as the list tests open and read it: March 2024, the keys of the rows.
#pragma once

#include "client/documents/tfcheckinfo.h"
#include "client/widgets/stringgrid.h"

#include <QStringList>

#include <memory>

namespace testsupport {

inline std::unique_ptr<TFcheckinfo> openMarchList(QWidget* main, const QString& mode) {
  auto w = std::make_unique<TFcheckinfo>(main);
  w->Mode = mode;
  w->DateFrom = "2024-03-01";
  w->DateTo = "2024-03-31";
  w->show();
  return w;
}

// The document ids of the listed rows, in their order.
inline QStringList listedIds(TFcheckinfo& w) {
  QStringList out;
  for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
    if (!w.StringGrid1->cell(0, r).isEmpty()) out << w.StringGrid1->cell(0, r);
  return out;
}

}  // namespace testsupport
