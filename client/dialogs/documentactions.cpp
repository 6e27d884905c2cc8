/*
 * Works on stored documents by two routes: server methods that answer with a text, and direct
 * updates of maincheck rows. shcheck and writecheckinfo succeed only with the reply "true", while
 * the generators signal failure with "false"; other replies are put before the user or kept for a
 * summary. Reversal, deletion and generation ask before they change anything, whereas postEach
 * calls first and asks only when the reply holds a question. No state is kept between calls, so
 * the return values are what tells a caller how to treat its rows.
 */
#include "documentactions.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/session/session.h"
#include "common/rights.h"
#include "platform/db/numbers.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

namespace dialogs {

namespace {

// Compared with the whole reply, so a longer text that merely contains "true" counts as a message.
const QString kActionTrue = QStringLiteral("true");
const QString kActionFailed = QStringLiteral("操作失败。");

// The dialog's results; empty when cancelled.
QStringList askDocumentDialog(QWidget* parent, const QString& kind, const QStringList& inputs = {}) {
  // Kind and inputs are set before exec, which returns only when the dialog is closed. Its return
  // value is not used: callers recognise a cancel by the empty list.
  TFdialog d(parent);
  d.DialogKind = kind;
  d.Inputs = inputs;
  d.exec();
  return d.Results;
}

// The assignments become part of the statement's text, so callers pass fixed column lists with one
// "?" per value, in the same order. The id goes last to meet the "?" of the where clause:
// "number=?, zy=?, description=?" with three values binds four.
void updateHead(const QString& assignments, QVariantList values, qint64 id) {
  values << id;
  client::connection().execute(1, QStringLiteral("update maincheck set ") + assignments + QStringLiteral(" where id=?"), values);
}

}  // namespace

// A document takes one to three server calls: the first with an empty answer, then one more for
// each question that is confirmed.
PostingTally postEach(QWidget* parent, const QList<ListedDocument>& documents, const std::function<void(int)>& beforeEach,
                      OverLimit overLimit, Refusals refusals) {
  PostingTally tally;
  for (int k = 0; k < documents.size(); ++k) {
    // Calling an empty std::function throws, so a caller without a callback depends on this test.
    if (beforeEach) beforeEach(k);
    const ListedDocument& d = documents.at(k);
    QString reply = dialogs::entry::shcheck(d.type, d.id, QStringLiteral("审核"), QString());
    bool declined = false;
    for (const QString& question : {dialogs::entry::kOverLimitQuestion, dialogs::entry::kOpeningQuestion}) {
      // The reply is tested anew for the second question, because a Yes to the first has replaced
      // it with the answer of the repeated call.
      if (declined || !reply.contains(question)) continue;
      // The right matters for the limit question alone. Marking the document as declined makes it
      // leave by the same path as a No, so it is counted neither as posted nor as refused.
      if (question == dialogs::entry::kOverLimitQuestion && overLimit == OverLimit::AskWithRight &&
          !client::sessionHolds(QStringLiteral("允许审核有超额应收款的批发单"))) {
        ui::information(QStringLiteral("对不起，您不能审核有超额应收款的批发单。"), parent);
        declined = true;
        continue;
      }
      // The whole reply is shown, since the constant is only the part that is matched in it.
      if (ui::confirm(reply, parent)) reply = dialogs::entry::shcheck(d.type, d.id, QStringLiteral("审核"), QStringLiteral("yes"));
      else declined = true;
    }
    if (declined) continue;
    if (reply == kActionTrue) {
      ++tally.posted;
      continue;
    }
    // Recorded in both modes, so the tally is complete even when each refusal has already been
    // shown.
    tally.refused.append({d, reply});
    if (refusals == Refusals::ShownEach) ui::information(reply, parent);
  }
  return tally;
}

// An unnumbered document is named by its id: type 零售单, id 12 and the reason "|a|b" give the line
// "零售单 12：a；b", the empty part before the first "|" being dropped.
QString postingSummary(const PostingTally& tally) {
  QString text = QStringLiteral("已审核%1张单据。").arg(tally.posted);
  if (tally.refused.isEmpty()) return text;
  text += QStringLiteral("以下%1张单据未能审核：").arg(tally.refused.size());
  // A refusal may be a list of messages, each after a "|".
  for (const auto& [d, reason] : tally.refused)
    text += QLatin1Char('\n') + d.type + QLatin1Char(' ') + (d.number.isEmpty() ? QString::number(d.id) : d.number) +
            QStringLiteral("：") + reason.split(QLatin1Char('|'), Qt::SkipEmptyParts).join(QStringLiteral("；"));
  return text;
}

// The flag comes from the caller and is tested first, so a document marked as reversed costs
// neither a question nor a server call.
bool reverseDocument(QWidget* parent, const ListedDocument& document, bool reversed) {
  if (reversed) {
    ui::information(QStringLiteral("此单据已经被冲帐，不能再进行反冲。"), parent);
    return false;
  }
  if (!ui::confirm(QStringLiteral("红字反冲将反算此张单据，是否真的反冲？"), parent)) return false;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的反冲？"), parent)) return false;
  const QString reply = dialogs::entry::shcheck(document.type, document.id, QStringLiteral("反冲"), QString());
  if (reply == kActionTrue) return true;
  ui::information(reply, parent);
  return false;
}

// The first dialog only selects the branch. A cancel gives an empty text, which equals none of the
// choices and ends in None.
Correction correctDocument(QWidget* parent, qint64 id) {
  const QString what = askDocumentDialog(parent, QStringLiteral("修改单据")).value(0);
  if (what == QStringLiteral("修改经手人")) {
    TFchoose picker(parent);
    picker.ChooseKind = QStringLiteral("员工选择");
    picker.setWindowTitle(picker.ChooseKind);
    picker.exec();
    // Leaves before ResultSet is read, as there is no chosen row to take the id from.
    if (!picker.Chosen) return Correction::None;
    updateHead(QStringLiteral("agentid=?"), {picker.ResultSet.value(0, QStringLiteral("id"))}, id);
    return Correction::Rebuild;
  }
  if (what == QStringLiteral("修改单据编号")) {
    // The order number, zy, description is shared by this select, the dialog's inputs, its results
    // and the update below; a change to one needs the same change in the others.
    const transport::OpenResult head = client::connection().open(1, QStringLiteral("select number, zy, description from maincheck where id=?"), {id});
    QStringList inputs;
    if (!head.rows.isEmpty())
      for (int i = 0; i < 3; ++i) inputs << db::valueText(head.rows.at(0).value(i));
    const QStringList texts = askDocumentDialog(parent, QStringLiteral("修改单据编号"), inputs);
    // Tests the list, not its texts: a list of three blank texts is not a cancel and is written.
    if (texts.isEmpty()) return Correction::None;
    // The server keeps a record a reversal wrote for itself as it is, and says why.
    try {
      updateHead(QStringLiteral("number=?, zy=?, description=?"), {texts.value(0), texts.value(1), texts.value(2)}, id);
    } catch (const transport::ServerError& e) {
      // Only a refusal becomes a message; other server errors are rethrown unchanged to the
      // caller.
      if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
      ui::information(e.message(), parent);
      return Correction::None;
    }
    return Correction::Rebuild;
  }
  if (what == QStringLiteral("修改眼镜状态")) {
    const QString state = askDocumentDialog(parent, QStringLiteral("眼镜状态")).value(0);
    if (state.isEmpty()) return Correction::None;
    updateHead(QStringLiteral("yjstate=?"), {state}, id);
    return Correction::Kept;
  }
  return Correction::None;
}

void generateDrafts(QWidget* parent, const QString& question, const QString& method, const QStringList& arguments,
                    bool failureShown) {
  if (!ui::confirm(question, parent)) return;
  const QString reply = client::connection().call(method, arguments).value_or(QString());
  // Replies other than "false" are all shown alike, and the caller learns nothing of the outcome.
  if (reply == QLatin1String("false")) {
    if (failureShown) ui::information(kActionFailed, parent);
    return;
  }
  ui::information(reply, parent);
}

void makeTemplate(QWidget* parent, qint64 id) {
  generateDrafts(parent, QStringLiteral("是否真的根据当前单据生成业务模板？"), QStringLiteral("makemb_query"), {QString::number(id)}, true);
}

void generateDocument(QWidget* parent, const QString& question, const QString& method, const QStringList& arguments,
                      const QString& writeName) {
  if (!ui::confirm(question, parent)) return;
  const QString reply = client::connection().call(method, arguments).value_or(QString());
  // A successful reply is the new document's id as a whole number. An empty or wordy reply fails
  // to parse and ends in the general message, so the id is dereferenced only when it exists.
  const std::optional<qint64> made = db::parseInteger(reply);
  if (reply == QLatin1String("false") || !made) {
    ui::information(kActionFailed, parent);
    return;
  }
  client::WindowRequest entry{.parent = parent, .kind = writeName, .mode = QStringLiteral("修改"), .id = *made};
  client::openWindow(QStringLiteral("TFwcheck"), entry);
}

Deletion deleteDocument(QWidget* parent, qint64 id, const QString& question) {
  if (!ui::confirm(question, parent)) return Deletion::NotAsked;
  // A refusal or a document posted meanwhile is told; the caller keeps its row.
  QString reply;
  try {
    // Arguments go by position: the action is second and the id third, with the unused places
    // filled by empty texts.
    reply = client::connection()
                .call(QStringLiteral("writecheckinfo"),
                      {QString(), QStringLiteral("删除"), QString::number(id), QString(), QString(), QString(), QString()})
                .value_or(QString());
  } catch (const transport::ServerError& e) {
    // Unlike the correction of the number, this turns every ServerError into a message and
    // Refused.
    ui::information(e.message(), parent);
    return Deletion::Refused;
  }
  if (reply != kActionTrue) {
    // "false" and an empty reply give no reason, so the general text stands in for them.
    ui::information(reply == QLatin1String("false") || reply.isEmpty() ? kActionFailed : reply, parent);
    return Deletion::Refused;
  }
  return Deletion::Deleted;
}

Deletion deleteDraft(QWidget* parent, const QString& type, qint64 id) {
  // The two sales share a right, so a 批发单 is tested against "销售单录入权限".
  if (client::sessionRefuses(dialogs::entry::documentRight(type, QStringLiteral("录入")), true)) return Deletion::NotAsked;
  // Only one's own drafts, unless one is the super user.
  const QString user = client::sessionUserName();
  // The runner is read from the server only for a user under this restriction; the others go
  // straight to the question.
  if (user != common::kSuperUser && client::sessionHolds(QStringLiteral("只能修改和删除自己录入的单据"))) {
    const transport::OpenResult r = client::connection().open(1, QStringLiteral("select runner from maincheck where id=?"), {id});
    // A row that no longer exists gives an empty runner, which differs from any non-empty user
    // name and so stops the deletion.
    const QString runner = r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
    if (runner != user) {
      ui::information(QStringLiteral("对不起，您只能删除自己录入的单据。"), parent);
      return Deletion::NotAsked;
    }
  }
  return deleteDocument(parent, id, QStringLiteral("单据删除后，将不可恢复，是否真的删除？"));
}

}  // namespace dialogs
