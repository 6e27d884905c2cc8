// The mass message of a listing: one text to the people of a grid's rows, from the current row down.
// The staff list of the master-data window and the query window's listings send through it.
#pragma once

#include "client/session/sms.h"

#include <QString>

namespace widgets {
class StringGrid;
}

namespace dialogs {

// The grid columns a mass message reads; -1 where the listing has none.
struct SmsGridColumns {
  int mobile = -1;    // the numbers, several separated by ","
  int name = -1;      // what "<xm>" becomes (none: it is removed)
  int customer = -1;  // the customer id each sent part is logged with (none: logged without one)
};

// Walks the rows from the current one (row 1 at least) to the first row whose column 0 is empty,
// making each row current in turn (the row that ends the walk stays current). A row with an empty
// number cell counts one empty number; otherwise its text ("<xm>" replaced) goes to every number of
// the cell, part by part (client::SendSmsToAll). Answers the counts of every row together; saves no
// text.
client::SmsSending SendSmsDownGrid(widgets::StringGrid& grid, const QString& text, const SmsGridColumns& columns,
                                   const QString& way);
// What a mass message came to, as its closing message shows it (a line break stands for the
// carriage return).
QString SmsCountsText(const client::SmsSending& sent);

}  // namespace dialogs
