// The head fields of the entry window: picks, typed lookups on Enter, the shown text against the
// stored record, and the customer taken into the head with its discount and figures.
#pragma once

#include "client/forms/entrylayout.h"
#include "platform/transport/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QWidget;
class TFwcheck;

namespace documents {

class HeadFields {
 public:
  explicit HeadFields(TFwcheck& window) : w_(window) {}

  // The picker or the date of the field of tag ord; true when it ended by moving the focus on.
  bool pick(int ord, QWidget* control);
  // Enter on a head field: a typed number, spelling or card takes its record; false when the pick is
  // to follow (headfields.cpp).
  bool takeTyped(const forms::LayoutItem& item, QWidget* sender);

  // Customer data (customerdata.cpp).
  // Sets the member discount and, when it discounts a sale the user may not post discounted, says so
  // once per sale; while the window is being built, after it is drawn.
  void ComputeMemberDiscount(double points, const QString& level, bool building = false);
  void computeMemberDiscount(double points, const QString& level);
  void CopyCustomerToHead(const transport::ClientDataset& customer, int row, bool full);
  // The head editors bound to column show the buffer's value again.
  void showHeadColumn(const QString& column);
  void ShowCustomerFigures(const transport::ClientDataset& customer, int row, const QStringList& captions);
  void WarnReceivableLimit(const transport::ClientDataset& customer, int row);
  // later: a discount warning waits until the focus has settled (the field is being left).
  void takeCustomer(const transport::ClientDataset& c, int row, bool numberField, bool fromNumberField, bool later = false);
  // A retail sale's 客户全名 typed as exactly one retail customer's number takes her as 客户编号 does;
  // any other text stays the name of a new customer. Run on Enter, on leaving the field and at the save.
  bool takeCustomerNamedByNumber(const forms::LayoutItem& item, QWidget* editor, bool later);
  bool takeCustomerNamedByNumber();
  void openDiscountSettings();
  bool introducerDiscountOn();

  // The other head fields on the taken record's table show its columns (a partner's 应收款, 应付款 ...).
  void showSiblingFields(const forms::LayoutItem& item, const transport::ClientDataset& record, int row);
  // A looked-up field's shown text against its stored record (headagreement.cpp).
  QString storedLookupText(const forms::LayoutItem& item);
  bool showsStoredRecord(const forms::LayoutItem& item, const QWidget* editor);
  // An edited text that is not the stored record's name leaves the field without a record.
  void dropUnresolvedHeadRecord(const forms::LayoutItem& item, QWidget* editor);
  // The first field that shows a typed text but holds no record; the save refuses it.
  const forms::LayoutItem* unresolvedHeadField();
  bool keepsTypedHeadText(const forms::LayoutItem& item) const;
  // The retail sale's customer number is the taken customer's own or the new customer's; refused otherwise.
  bool customerNumberAgrees();
  // After a save: the money editors show the deal and received amounts as stored.
  void showStoredAmounts();

 private:
  // The steps of a pick.
  bool pickCategory(const forms::LayoutItem& item, QWidget* editor);
  bool pickOwnColumn(const forms::LayoutItem& item, QWidget* editor, bool keyboard);
  bool takeCustomerByNumber(const forms::LayoutItem& item, const QString& typed);
  bool pickLookupRecord(const forms::LayoutItem& item, QWidget* editor, bool keyboard);
  bool anyPartnerLike(const QString& text);
  // The typed lookups; ClientDataSet4 holds the record found.
  bool queryOne(const QString& sql, const QVariantList& params);
  bool takePartnerBySpelling(const forms::LayoutItem& item, QWidget* sender, const QString& typed);
  bool takeStaffOrStoreByNumber(const forms::LayoutItem& item, QWidget* sender, const QString& typed);
  void takeMemberByCard(const QString& typed);
  void takeIntroducerByCard(const QString& typed);

  TFwcheck& w_;
};

}  // namespace documents
