// The line grid of the entry window: a line filled from its goods, recalculated, its totals; the
// batch choice's lines. The window's grid handlers call in here (linegrid.cpp, batchchoice.cpp).
#pragma once

#include "client/forms/entrylayout.h"
#include "platform/transport/dataset.h"

#include <QHash>
#include <QString>

class TFjpchoose;
class TFwcheck;
namespace widgets {
class StringGrid;
}

namespace documents {

class GridLines {
 public:
  explicit GridLines(TFwcheck& window) : w_(window) {}

  // variant: 'T' typed code, 'K' ticked in the picker, 'S' single pick.
  void FillLineFromGoods(widgets::StringGrid* g, const transport::ClientDataset& goods, int goodsRow, int line, char variant,
                         const QString& pickerParam = QString());
  // The selection moves on to the next cell to enter.
  void stepGrid(widgets::StringGrid* g);
  // The steps of a line's recalculation.
  void fillLineDefaults(widgets::StringGrid* g, int line, const QString& discountable);
  void recalcLine(widgets::StringGrid* g, int line, const QString& discountable);
  void recalcLinePoints(widgets::StringGrid* g, int line, double amount, double discount);
  // A member (card) taken after the lines were typed: every line's points follow her, as a line left does.
  void recountPoints();
  // The head's customer changed from one of this level and discount: each line of goods is counted
  // as on entry with the new one (its goods' level discount, the member discount; another partner's
  // tracked price and 折扣), unless its 折扣 or 金额 was typed. A line of a stored draft counts as
  // typed when its 折扣 (or tracked price) is not what the previous customer gave.
  void recountForCustomer(const QString& levelBefore, double discountBefore);
  // The partner the shown lines were priced for (a stored draft's own, when shown).
  void pricedForPartner(qint64 partner) { pricedFor_ = partner; }
  // A cell the clerk committed: a typed 折扣 or 金额 marks its line.
  void cellTyped(widgets::StringGrid* g, int col, int row);
  void forgetTypedLines() { typedLines_.clear(), typedAmounts_.clear(); }
  void showVoucherTotals(widgets::StringGrid* g);
  void scannerStep(widgets::StringGrid* g, const transport::ClientDataset& goods);
  void pickGoods(widgets::StringGrid* g, const forms::LayoutItem& item, const QString& text);
  bool anyRecordShowing(const forms::LayoutItem& item, const QString& text, bool part);
  // Delete on a lookup cell whose code no record has (left by a scanner, the picker closed): emptied,
  // or on a line with goods the line's own code put back.
  bool clearUnknownCode(widgets::StringGrid* g);
  // A lookup cell of a line with goods shows that goods' text again when it shows another (a code
  // typed over it that took nothing); true when it was put back.
  bool restoreOwnLookupText(widgets::StringGrid* g, int col, int row);
  void storeLineParam(const forms::LayoutItem& item, const QString& param);
  // The batch choice's two uses.
  void batchOrderQuantities(widgets::StringGrid* g, const TFjpchoose& picker);
  void batchNewLines(widgets::StringGrid* g, const TFjpchoose& picker, int row);

 private:
  // Pieces of a line filled from a goods row, shared by the goods picker and the batch choice.
  void numberLineOfGoods(widgets::StringGrid* g, const transport::ClientDataset& goods, int gi, int r);
  void memberLevelDiscount(widgets::StringGrid* g, const transport::ClientDataset& goods, int gi, int r);
  void customerPrice(widgets::StringGrid* g, const transport::ClientDataset& goods, int gi, int r, const transport::ClientDataset& rows);
  std::optional<QString> entryPrice(const transport::ClientDataset& goods, int gi, char variant, const transport::ClientDataset* tracked) const;
  bool tracksPartnerPrices() const;
  transport::ClientDataset partnerPrices(const QVariant& goods, qint64 partner) const;
  static int trackedRow(const transport::ClientDataset& rows, const QString& goods);
  static std::optional<QString> trackedDiscount(const transport::ClientDataset& rows, const QString& goods);
  // moveOn: the selection goes on past each lookup column, as after a pick.
  void lookupColumns(widgets::StringGrid* g, const transport::ClientDataset& goods, int gi, int r, bool moveOn, const QString& pickerParam);

  // The 折扣 a retail line of these goods gets on entry for a customer of this level and discount.
  double entryDiscount(const transport::ClientDataset& goods, const QString& level, double memberDiscount, const QString& discountable) const;

  // A typed 金额 that the 折扣 cut to three decimals cannot give exactly is kept while the line's
  // quantity, price and that 折扣 stay as they were (base = quantity × price then).
  struct TypedAmount {
    double amount, base, discount;
  };

  TFwcheck& w_;
  QStringList typedLines_;  // line numbers whose 折扣 or 金额 the clerk typed
  QHash<QString, TypedAmount> typedAmounts_;  // by line number
  transport::ClientDataset customerPrices_;  // the customer's last prices, read once per line fill
  qint64 pricedFor_ = 0;  // the partner whose tracked prices the lines carry
};

}  // namespace documents
