/*
 * Builds the input dialog by hand, checks what the operator typed and leaves the accepted strings
 * in Results. The caller sets DialogKind first; the first show, or an earlier call of build, then
 * creates the controls. Confirming runs the checks in order and closes the dialog only when they
 * all pass, while the cancel button empties Results.
 */
#include "tfdialog.h"

#include "accountsets.h"
#include "platform/ui/messages.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TFdialog::TFdialog(QWidget* parent) : QDialog(parent) {}

void TFdialog::setVisible(bool visible) {
  // Built before the first show so that the controls are shown with the dialog.
  if (visible) build();
  QDialog::setVisible(visible);
}

void TFdialog::build() {
  // An unknown DialogKind returns before built_ is set, so the edits stay null and a later call
  // with the right kind can still build. Once built, showing the dialog again adds no second set
  // of controls.
  if (built_ || DialogKind != QStringLiteral("创建帐套")) return;
  built_ = true;
  setWindowTitle(QStringLiteral("创建帐套"));

  auto* box = new QGroupBox(QStringLiteral("请输入帐套名称和数据库名称"), this);
  box->move(10, 10);
  const int editHeight = QLineEdit().sizeHint().height();
  // Each edit sits 3 pixels right of its label and 4 pixels higher.
  auto addRow = [&](const QString& caption, int labelTop) {
    auto* label = new QLabel(caption, box);
    label->adjustSize();
    label->move(10, labelTop);
    auto* edit = new QLineEdit(box);
    edit->setGeometry(label->x() + label->width() + 3, labelTop - 4, 200, editHeight);
    return edit;
  };
  edit1 = addRow(QStringLiteral("帐套名称"), 30);
  // QRect's bottom() is the last pixel row inside, hence the + 1. With edits 20 pixels high the
  // first spans 26 to 45, this label starts at 65 and its edit at 61, which leaves 15 pixels
  // between the edits.
  edit2 = addRow(QStringLiteral("数据库名称(不能使用中文)"), edit1->geometry().bottom() + 1 + 15 + 4);
  const int right = std::max(edit1->geometry().right(), edit2->geometry().right()) + 1;
  box->resize(right + 10, edit2->geometry().bottom() + 1 + 10);

  okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
  cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
  const int top = box->geometry().bottom() + 1 + 5;
  const int boxRight = box->geometry().right() + 1;
  cancelButton->setGeometry(boxRight - 65, top, 65, 22);
  okButton->setGeometry(boxRight - 65 - 3 - 65, top, 65, 22);
  // Enter is handled by the edits alone.
  for (QPushButton* b : {okButton, cancelButton}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(okButton, &QPushButton::clicked, this, &TFdialog::ok);
  connect(cancelButton, &QPushButton::clicked, this, [this] {
    Results.clear();
    reject();
  });
  connect(edit1, &QLineEdit::returnPressed, this, [this] { edit2->setFocus(); });
  connect(edit2, &QLineEdit::returnPressed, this, &TFdialog::ok);

  setFixedSize(boxRight + 10, top + 22 + 10);
  // Centring uses the dialog's own rect, so the fixed size must be set first.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  edit1->setFocus();
}

void TFdialog::ok() {
  if (edit1->text().isEmpty()) {
    ui::information(QStringLiteral("请输入帐套名称。"), this);
    return;
  }
  if (edit2->text().isEmpty()) {
    ui::information(QStringLiteral("请输入数据库名称。"), this);
    return;
  }
  // The database name becomes a file name in the data folder.
  if (!host::isValidDatabaseName(edit2->text())) {
    ui::information(QStringLiteral("数据库名称只能使用英文字母、数字、“_”和“-”。"), this);
    return;
  }
  Results = {edit1->text(), edit2->text()};
  accept();
}
