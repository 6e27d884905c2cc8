// The label settings window "条码打印设置": edits one label layout and previews or prints a sheet
// of barcode labels. The caller sets the layout, the goods (or the purchase label table) and the
// length of the current goods number, shows the window modally and frees it.
#pragma once

#include "labels.h"
#include "printtables.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace printing {
class ChosenModel;
}

class TFtmprintset : public QDialog {
  Q_OBJECT
 public:
  explicit TFtmprintset(QWidget* parent = nullptr);
  ~TFtmprintset() override;

  // Set by the caller.
  QString LayoutName;
  std::optional<printing::DataSet> GoodsData;  // goods rows: "number" and the items' columns
  QString LabelTable;                          // purchase labels: a table of the print store with "sl"
  QString PrintMode;                           // "进货标签打印" for purchase labels
  int CodeLength = 0;                          // 8 and 13 select EAN

  // The sheet of the last build, until the preview or print releases it.
  std::optional<printing::LabelSheet> fmybarcode;

  // The answer of the input dialog kind "打印项目名称" (name and content), empty when cancelled.
  // Tests put in their own.
  static inline std::function<QStringList(QWidget*)> AskNewItem;

  // Saves the controls into the layout and builds the sheet into fmybarcode; false when nothing is
  // to be printed (a message has been shown where one is due).
  bool BuildLabels();

  printing::LabelSettings settings() const;
  void applySettings(const printing::LabelSettings& s);
  std::vector<printing::ChosenItem> chosen() const;

  // Tab "页面设置".
  QTabWidget* PageControl1;
  QLineEdit *TitleEdit, *SubtitleEdit;
  QPushButton *TitleFontButton, *SubtitleFontButton;
  QComboBox* PaperBox;
  QSpinBox *PaperLength, *PaperWidth;
  QRadioButton *Portrait, *Landscape;
  QSpinBox *MarginTop, *MarginBottom, *MarginLeft, *MarginRight;
  // Tab "标签总体设置".
  QSpinBox *LabelLeft, *LabelTop, *LabelWidth, *LabelHeight;
  QLineEdit *GapAcross, *GapDown;
  QPushButton* LabelFontButton;
  QCheckBox* NoItemNames;
  QComboBox* BarcodeType;
  QSpinBox *BarcodeLeft, *BarcodeTop, *BarcodeHeight;
  QCheckBox* PrintBarcode;
  QRadioButton *FramesYes, *FramesNo, *UnderlineYes, *UnderlineNo, *OneGoods, *ManyGoods;
  // Below the groups of 标签总体设置: what the labels would leave out, cut short or print alike, empty
  // when all prints whole and apart. Worked out when the typing pauses (FitNoteTimer), so that each
  // typed digit is taken at once.
  QLabel* FitNote;
  QTimer* FitNoteTimer;
  // Tab "标签内容设置".
  QListWidget* ItemList;
  QTableView* ChosenGrid;
  // The bottom bar.
  QPushButton *PreviewButton, *PrintButton, *QuitButton, *AddButton, *DeleteButton, *HelpButton;
  printing::FontSpec TitleFont, SubtitleFont, LabelFont;

 public Q_SLOTS:
  void FormShow();
  void PaperChanged();
  void ItemClickCheck(QListWidgetItem* item);
  void AddItemClick();
  void DeleteItemClick();
  void PreviewClick();
  void PrintClick();
  void FormClose();
  void ShowFitNote();
  // A value the note depends on changed: the note follows once the typing pauses.
  void FitNoteLater();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void run(bool preview);
  void keepNoteWhole();
  printing::LabelInput input() const;
  void readLayoutRows();
  void chooseFont(printing::FontSpec& font);
  QListWidgetItem* addListEntry(const QString& name, const QString& idstring);
  QWidget* pageTab();
  QWidget* labelTab();
  QWidget* itemTab();

  std::vector<printing::LayoutRow> rows_;
  printing::ChosenModel* model_ = nullptr;
  bool loading_ = false;
  bool tableOpen_ = false;
};
