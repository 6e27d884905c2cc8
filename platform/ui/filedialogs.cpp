#include "filedialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>

namespace ui {

namespace {

const QLocale kChinese(QLocale::Chinese, QLocale::China);

constexpr int kSizeColumn = 1;
constexpr int kModifiedColumn = 3;

// Qt's file model writes sizes and dates in the system locale (C or English where the program runs
// on most machines); the dialog's locale does not reach them.
class ChineseSizesAndDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == kModifiedColumn) return kChinese.toString(files->lastModified(source), QLocale::ShortFormat);
      if (index.column() == kSizeColumn && !files->isDir(source)) return kChinese.formattedDataSize(files->size(source));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

QString chosenFile(QWidget* parent, const QString& folder, const QString& filter, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, QString(), folder, filter);
  prepareFileDialog(dialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

}  // namespace

void prepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLocale(kChinese);
  dialog.setProxyModel(new ChineseSizesAndDates(&dialog));
  // Qt's width for the date column cuts a whole date and time.
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
    view->header()->resizeSection(kModifiedColumn,
                                  view->fontMetrics().horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + 24);
}

QString openFileName(QWidget* parent, const QString& folder, const QString& filter) {
  return chosenFile(parent, folder, filter, QFileDialog::AcceptOpen);
}

QString saveFileName(QWidget* parent, const QString& folder, const QString& filter) {
  return chosenFile(parent, folder, filter, QFileDialog::AcceptSave);
}

}  // namespace ui
