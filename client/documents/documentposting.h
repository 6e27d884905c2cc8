// The posting that follows the save or the print, and the text message after a retail sale
// (postdocument.cpp).
#pragma once

#include <QString>

class TFwcheck;

namespace documents {

class DocumentPosting {
 public:
  explicit DocumentPosting(TFwcheck& window) : w_(window) {}

  // The text message to the customer of a posted retail sale; false when the window is to close
  // (no account registered).
  bool SendAfterSale();
  enum class AfterPrint { Stop, Stay, Close };
  // The posting a print asks for: stop the print, stay or close after it.
  AfterPrint postForPrint();
  // A piece of the posting's refusal as the clerk reads it: a field named as the window's caption.
  QString refusalAsShown(const QString& piece) const;

 private:
  TFwcheck& w_;
};

}  // namespace documents
