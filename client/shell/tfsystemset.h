// The maintenance window "系统设置": the workstation's table definitions (databaseset), entry layouts
// (writeset), query definitions (readset) and print layouts (printset) edited row by row, and the local
// tables that the definitions describe created in <root>/data. Every edit is written when its cell is
// left, so nothing typed is lost when the window closes.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

class QComboBox;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace shell {
class SystemsetGrid;
// Registers TFsystemset as the window of the command 系统设置.
void registerSystemset();
}

class TFsystemset : public QDialog {
  Q_OBJECT
 public:
  // dataDir: the folder of the local tables; empty takes the session's <root>/data.
  explicit TFsystemset(QWidget* parent = nullptr, const QString& dataDir = {});
  ~TFsystemset() override;

  enum PageIndex { DatabasePage = 0, WritePage = 1, ReadPage = 2, PrintPage = 3 };

  struct Page {
    QString table{};       // databaseset, writeset, readset, printset
    QString nameColumn{};  // etname, wname, rname, pname
    QString partColumn{};  // setname; empty on the database page
    QStringList columns{};
    QComboBox* nameBox = nullptr;
    QComboBox* partBox = nullptr;
    QTableWidget* grid = nullptr;  // a shell::SystemsetGrid
    QPushButton* openButton = nullptr;
    QPushButton* appendButton = nullptr;
    QPushButton* insertButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* pasteButton = nullptr;
    bool open = false;
    QList<qint64> rowids{};               // the stored row of each grid row
    std::vector<QVariantMap> copied{};  // rows kept by 复制
  };

  QTabWidget* PageControl1 = nullptr;
  QPushButton* CreateButton = nullptr;  // 创建数据库...
  QPushButton* ExitButton = nullptr;    // 退出

  Page& page(int index) { return pages_[index]; }
  void OpenClick(int index);
  void AppendClick(int index);
  void InsertClick(int index);
  void DeleteClick(int index);
  void ClearClick(int index);
  void CopyClick(int index);
  void PasteClick(int index);
  void CreateClick();
  // Posts the pending edit of every page (the window does so when it closes).
  void postPending();
  // What the grid of a page shows, row by row, cells joined by "|".
  QStringList gridRows(int index) const;

  // Names that never become a created table: the settings and layout tables and the scratch tables.
  static bool isReservedTableName(const QString& name);

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tells the user the page's name is missing; answers whether it is there.
  bool nameGiven(int index);
  void buildPage(int index, const QString& caption, const QStringList& boxCaptions);
  void fillBoxes();
  void closeRows(int index);
  void loadRows(int index);
  void prefill(int index);
  qint64 insertRow(int index, const QVariantMap& values);
  void putGridRow(int index, int row, qint64 rowid);
  void cellEdited(int index, int row, int column);
  void moveOn(int index);
  QString dbPath(const QString& table) const;
  bool createTable(const QString& name);

  QString dataDir_;
  Page pages_[4];
  bool filling_ = false;
};
