// Helpers of the query window tests: a window opened on a kind, a condition edit by its label, and
// the filled grid rows as texts.
#pragma once

#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"

#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace querytest {

// Created and shown as the navigator opens it.
inline std::unique_ptr<TFquery> openQuery(QWidget* parent, const QString& kind) {
  auto q = std::make_unique<TFquery>(parent);
  q->QueryKind = kind;
  q->show();
  return q;
}

inline void setEdit(TFquery& q, const QString& caption, const QString& text) {
  auto* e = qobject_cast<QLineEdit*>(q.editLabelled(caption));
  ASSERT_NE(e, nullptr) << caption.toStdString();
  e->setText(text);
}

// A grid's filled rows from the row number on, the visible cells in the order shown, joined by "|".
inline QStringList shownGridRows(widgets::StringGrid* g) {
  QStringList out;
  for (int r = 1; r < g->rowCount(); ++r) {
    if (g->fixedCols() == 0 || g->cell(g->fixedCols() - 1, r).isEmpty()) continue;
    QStringList cells;
    for (const int c : g->visualColumns())
      if (c >= g->fixedCols() - 1) cells << g->cell(c, r);
    out << cells.join("|");
  }
  return out;
}

// The filled rows from the row number on, cells joined by "|".
inline QStringList gridRows(TFquery& q) {
  QStringList out;
  widgets::StringGrid* g = q.StringGrid1;
  for (int r = 1; r < g->rowCount(); ++r) {
    if (g->cell(g->fixedCols() - 1, r).isEmpty()) continue;
    QStringList cells;
    for (int c = g->fixedCols() - 1; c < g->colCount(); ++c) cells << g->cell(c, r);
    out << cells.join("|");
  }
  return out;
}

}  // namespace querytest
