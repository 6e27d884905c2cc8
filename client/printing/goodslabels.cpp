/*
 * Gets goods ready for label printing in two steps that do not call each other.
 * convertGoodsNumbers goes down the grid and changes a cell only after the server has stored its
 * new number, stopping at the first refusal. writeLabelItems fills the label layout in the
 * session's store within one transaction; it reads the dataset it is given, not the grid.
 */
#include "goodslabels.h"

#include "labels.h"
#include "layout.h"
#include "layoutrows.h"
#include "printtables.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "common/ean.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>

namespace printing {

namespace {

// Stores the new number through the server; false after telling the user why it was refused.
bool storeGoodsNumber(QWidget* parent, const QString& goodsId, const QString& number) {
  QCborMap request;
  request.insert(QStringLiteral("goodsid"), goodsId.toLongLong());
  request.insert(QStringLiteral("number"), number);
  try {
    client::connection().request(QStringLiteral("setgoodsnumber"), request);
  } catch (const transport::ServerError& e) {
    // Only a refusal becomes a message and false; other server errors pass through
    // convertGoodsNumbers to its caller.
    if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), parent);
    return false;
  }
  return true;
}

}  // namespace

bool convertGoodsNumbers(QWidget* parent, widgets::StringGrid& g, int codeColumn) {
  for (int r = 1; r < g.rowCount() && !g.cell(0, r).isEmpty(); ++r) {
    const common::EanConversion c = common::ConvertToEan(g.cell(codeColumn, r));
    // An outcome that is neither Refused nor Converted passes with no request and leaves the cell
    // alone.
    bool ok = c.outcome != common::EanConversion::Outcome::Refused;
    if (!ok) ui::information(c.message, parent);
    else if (c.outcome == common::EanConversion::Outcome::Converted) ok = storeGoodsNumber(parent, g.cell(0, r), c.number);
    if (!ok) {
      g.setCurrent(codeColumn, r);
      return false;
    }
    if (c.outcome == common::EanConversion::Outcome::Converted) g.setCell(codeColumn, r, c.number);
  }
  return true;
}

void writeLabelItems(const transport::ClientDataset& goods, int current, std::span<const LabelItem> items,
                     const std::optional<QString>& agent) {
  using Values = QList<std::pair<QString, QVariant>>;
  db::Connection& printset = sessionStore().layouts();
  db::Transaction t(printset);
  printing::LayoutRows L(printset, kGoodsLabelLayout);
  const QString number = goods.text(current, QStringLiteral("number"));
  // An existing row gets only its content, so its place and size stay as set. A new row's ord is
  // read as the barcode type by LabelSettings::fromLayout, where 2 is EAN-13.
  if (const auto id = L.find(QStringLiteral("setname"), kBarcodeBox))
    L.update(*id, {{QStringLiteral("content"), number}});
  else
    L.create({{QStringLiteral("ord"), 2}, {QStringLiteral("setname"), kBarcodeBox}, {QStringLiteral("content"), number},
              {QStringLiteral("idstring"), kBarcodeBox}, {QStringLiteral("ptype"), kind::NameValue},
              {QStringLiteral("ifp"), kTrue}, {QStringLiteral("lft"), 2}, {QStringLiteral("tp"), 2},
              {QStringLiteral("height"), 11}});
  auto item = [&](const QString& efname, const QString& cfname, const QString& content, const QString& ptype, bool renamed) {
    if (const auto id = L.find(QStringLiteral("efname"), efname)) {
      Values v{{QStringLiteral("content"), content}};
      if (renamed) v.append({QStringLiteral("cfname"), cfname});
      L.update(*id, v);
    } else {
      // idstring must be filled: saveLabelSettings finds the rows to switch on or off by it and
      // passes over empty ones.
      L.create({{QStringLiteral("ord"), 1}, {QStringLiteral("setname"), kLabelItems}, {QStringLiteral("cfname"), cfname},
                {QStringLiteral("efname"), efname}, {QStringLiteral("content"), content}, {QStringLiteral("idstring"), efname},
                {QStringLiteral("ptype"), ptype}, {QStringLiteral("ifp"), kTrue}});
    }
  };
  for (const LabelItem& i : items) {
    const QString column = QString::fromLatin1(i.efname);
    item(column, QString::fromUtf8(i.cfname), goods.text(current, column), kind::NameValue, false);
  }
  // A kind::Name item prints its caption alone, so the agent has to be in it, as in 经手人：甲, and the
  // caption is rewritten on an existing row too.
  if (agent) item(QStringLiteral("jsr"), QStringLiteral("经手人：") + *agent, *agent, kind::Name, true);
  t.commit();
}

}  // namespace printing
