// The head fields of the entry window: picks, typed lookups on Enter, the shown text against the
// stored record, and the customer taken into the head with its discount and figures.
#pragma once

#include "client/forms/entrylayout.h"
#include "platform/transport/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QLineEdit;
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
  // loading: the stored document's customer, whose lines are already counted for her.
  void ComputeMemberDiscount(double points, const QString& level, bool building = false, bool loading = false);
  void computeMemberDiscount(double points, const QString& level);
  void CopyCustomerToHead(const transport::ClientDataset& customer, int row, bool full);
  // The head editors bound to column show the buffer's value again.
  void showHeadColumn(const QString& column);
  void ShowCustomerFigures(const transport::ClientDataset& customer, int row, const QStringList& captions);
  void WarnReceivableLimit(const transport::ClientDataset& customer, int row);
  // later: a discount warning waits until the focus has settled (the field is being left).
  void takeCustomer(const transport::ClientDataset& c, int row, bool numberField, bool fromNumberField, bool later = false);
  // A retail sale's 客户全名 typed as exactly one retail customer's number (whatever its letter case and
  // surrounding spaces) takes her as 客户编号 does; a retail customer's full name asks whether she is
  // meant (askSameNameCustomer). Run on Enter and on leaving the field (later: the question waits until
  // the focus has settled); any other text stays the name of a new customer.
  bool takeTypedCustomer(const forms::LayoutItem& item, QWidget* editor, bool later);
  // At the save: a member's code left in 客户全名 without leaving the field; another name typed over
  // the taken customer leaves the head a walk-in of that name (the save then asks about the name).
  bool takeCustomerNamedByNumber();
  // The head's customer leaves it wholly (number, figures, card, prescription, discount, the lines'
  // discounts and points): the head is a walk-in of the name the field shows.
  void dropCustomer();
  // The save's question for a name some customer has: Yes picks one of that name and takes her whole,
  // No keeps the new customer and is remembered for the text, Cancel (or the picker closed) takes nothing.
  enum class SameName { Taken, Declined, Cancelled };
  SameName askSameNameCustomer(const QString& name);
  bool sameNameDeclined(const QString& name) const { return !name.isEmpty() && name == declinedName_; }
  // A new document: no name has been answered yet.
  void forgetSameNameAnswers() { declinedName_.clear(), askedName_.clear(), approvedCard_.clear(); }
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
  // The card the head shows against the taken customer's own: a card another customer holds is
  // refused ("已存在会员卡号为…"), one nobody holds replaces her own only when the clerk says so (else
  // her card is shown again). False when the card cannot be stored with her.
  bool cardAgrees();
  // After a save: the money editors show the deal and received amounts as stored.
  void showStoredAmounts();

 private:
  // The steps of a pick.
  bool pickCategory(const forms::LayoutItem& item, QWidget* editor);
  bool pickOwnColumn(const forms::LayoutItem& item, QWidget* editor, bool keyboard);
  bool takeCustomerByNumber(const forms::LayoutItem& item, const QString& typed);
  // later: a discount warning waits; askLater: so does the question of a code that is also a name.
  bool takeCustomerNamedByNumber(const forms::LayoutItem& item, QLineEdit* editor, bool later, bool askLater);
  void askSameNameLater(QLineEdit* editor, const QString& name);
  // A text that is one retail customer's number and another's name: the clerk says which she means.
  // later: asked once the focus has settled. True when a customer was taken or the question is pending.
  bool askCodeOrName(const forms::LayoutItem& item, QLineEdit* editor, const transport::ClientDataset& owner, bool later);
  // The same-name picker; true when a customer of the name was taken.
  bool pickSameName(const QString& name);
  // The typed text taken as a name over a customer already taken: false when it is her own name.
  bool leavesTakenCustomer(const QString& name);
  bool pickLookupRecord(const forms::LayoutItem& item, QWidget* editor, bool keyboard);
  bool anyPartnerLike(const QString& text);
  // The typed lookups; ClientDataSet4 holds the record found.
  bool queryOne(const QString& sql, const QVariantList& params);
  bool takePartnerBySpelling(const forms::LayoutItem& item, QWidget* sender, const QString& typed);
  bool takeStaffOrStoreByNumber(const forms::LayoutItem& item, QWidget* sender, const QString& typed);
  void takeMemberByCard(const QString& typed);
  // The taken customer's stored card; empty when she has none or nobody is taken.
  QString takenCustomersCard();
  void takeIntroducerByCard(const QString& typed);

  TFwcheck& w_;
  QString declinedName_;  // the name answered No: the save does not ask again
  QString askedName_;     // the name last asked about, whatever the answer
  bool sameNamePending_ = false;
  bool codeOrNamePending_ = false;
  QString approvedCard_;  // the new card the clerk gave the taken customer, not asked about again
};

}  // namespace documents
