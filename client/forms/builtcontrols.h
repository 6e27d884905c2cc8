// The controls a layout builder made for its rows: each carries the row's ord as its tag and the
// row's name, and all go together when the window rebuilds. The document and master-data entry
// windows share these steps.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace forms {

inline constexpr const char* kBuiltTag = "tag";

inline int builtTag(const QWidget* w) { return w ? w->property(kBuiltTag).toInt() : 0; }

inline QWidget* addBuilt(QList<QWidget*>& built, QWidget* parent, QWidget* w, int tag, const QString& name) {
  w->setParent(parent);
  w->setProperty(kBuiltTag, tag);
  w->setObjectName(name);
  w->show();
  built << w;
  return w;
}

inline QWidget* builtByTag(const QList<QWidget*>& built, int ord) {
  for (QWidget* w : built)
    if (builtTag(w) == ord) return w;
  return nullptr;
}

inline QWidget* builtByName(const QList<QWidget*>& built, const QString& name) {
  for (QWidget* w : built)
    if (w->objectName() == name) return w;
  return nullptr;
}

// The text a built editor or label shows; empty for other controls.
inline QString builtText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
  return QString();
}

// A combo box nobody may change here: disabled (no list, no keys), yet its text drawn in the
// normal colours as a read-only edit's is, so that a stored value reads as well as the rest.
inline void lockComboBox(QComboBox* c) {
  if (QLineEdit* text = c->lineEdit()) text->setReadOnly(true);
  QPalette p = c->palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::Base, QPalette::Button})
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  c->setPalette(p);
  c->setEnabled(false);
}

// An editor nobody may type into here drawn as read-only: the window's colour behind its text, so
// that it is not taken for a field that ignores the keys; tip (when given) says why.
inline void drawReadOnly(QWidget* editor, const QString& tip = QString()) {
  QPalette p = editor->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(group, QPalette::Base, p.color(QPalette::Active, QPalette::Window));
  editor->setPalette(p);
  if (!tip.isEmpty()) editor->setToolTip(tip);
}

// The right that changes a customer's figure column (jf, xfmoney, gmcs, hyjb); empty for others.
inline QString customerFigureRight(const QString& column) {
  const QString c = column.toLower();
  if (c == QLatin1String("hyjb")) return QStringLiteral("会员级别修改权限");
  if (c == QLatin1String("jf") || c == QLatin1String("xfmoney") || c == QLatin1String("gmcs"))
    return QStringLiteral("客户积分及消费金额修改权限");
  return {};
}

// The handler that asked for the rebuild may still be running on one of them: they leave the window
// and its filter now and are deleted later.
inline void dropBuilt(QList<QWidget*>& built, QObject* filter) {
  for (QWidget* w : std::as_const(built)) {
    w->setObjectName(QString());
    w->hide();
    w->removeEventFilter(filter);
    w->setParent(nullptr);
    w->deleteLater();
  }
  built.clear();
}

}  // namespace forms
