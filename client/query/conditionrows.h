// The 查询条件 rows of a client-computed report with the panel control each is bound to, and the
// values written back into them as the next defaults of the panel.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class TFquery;

namespace query {

struct PanelCondition {
  qint64 rowid = 0;
  int ord = 0;
  QString efname, etname, cfname, wobject, qstring;
  QPointer<QWidget> control{};
  // An edit's text, or the caption of a check box or radio button.
  QString text() const;
  bool checked() const;
};

// The rows (ifr true) of the kind in the order the local table returns them; rows without a
// control on the panel are left out.
QList<PanelCondition> panelConditions(const TFquery& q, const QString& kind);

// Write-backs collected while the rows are handled and stored together, also when the run stops.
class ConditionWrites {
 public:
  void set(const PanelCondition& row, const QString& column, const QString& value);
  void store();

 private:
  struct Write {
    qint64 rowid;
    QString column, value;
  };
  QList<Write> writes_;
};

}  // namespace query
