// A label layout on the print store of PrintTest: its rows, the window's values and one build.
#pragma once

#include "printfixture.h"

#include "client/printing/labels.h"

class LabelTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    layout = QStringLiteral("商品标签打印");
  }

  // The rows a caller or an earlier build left: paper, margins (left, top, right, bottom), label box
  // and gaps, the sheet kind, frames on, underlines on.
  void sheet(double left, double top, double right, double bottom, double x0, double y0, double w,
             double h, double hg, double vg, printing::LabelSheetKind kind, const QString& way = "纵向") {
    setting("打印纸", "pagesize, height, width, way", {"A4", 297, 210, way});
    setting("页边距", "lft, tp, width, height", {left, top, right, bottom});
    setting("标签位置大小", "lft, tp, width, height", {x0, y0, w, h});
    setting("标签间隔", "lft, tp", {hg, vg});
    setting("标签打印方式", "ord", {int(kind)});
    setting("标签内容是否打印下划线", "ord", {0});
    setting("标签是否打印边框", "ord", {0});
  }
  void barcodeRow(int type, const QString& content, double lft = 0, double tp = 2, double height = 11) {
    setting("条码位置大小", "ord, lft, tp, height, ifp, content, idstring", {type, lft, tp, height, "true", content, "条码位置大小"});
  }
  void labelItem(qint64 ord, const QString& cfname, const QString& ptype, const QString& content, const QString& efname,
                 const QString& ifp = "true", double lft = 0, double tp = 0, double width = 0) {
    layouts().exec(
        "INSERT INTO printset (pname, setname, ord, cfname, ptype, content, efname, ifp, lft, tp, width, idstring) "
        "VALUES (?, '标签内容设置', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {layout, ord, cfname, ptype, content, efname, ifp, lft, tp, width, efname.isEmpty() ? cfname : efname});
  }

  // The window as it opens on the layout, then one build.
  printing::LabelSettings values;
  printing::LabelInput input;
  std::optional<printing::LabelSheet> build() {
    const auto rows = printing::readLayout(layouts(), layout);
    values = printing::LabelSettings::fromLayout(rows);
    input.layoutName = layout;
    input.chosen = printing::chosenLabelItems(rows);
    return rebuild();
  }
  std::optional<printing::LabelSheet> rebuild() { return printing::buildLabels(layouts(), tables(), values, input); }

  static printing::DataSet goods(const QStringList& columns, const std::vector<QStringList>& rows) {
    printing::DataSet d;
    d.columns = columns;
    d.rows = rows;
    return d;
  }
  // A run of three lens series with the same powers (sphere -0.00 to -1.25, cylinder -0.00 to -1.75)
  // and one price, numbered 000001 on: the second series' names start with the whole first part of
  // the third's, so no cut of them tells the two apart until their whole series fits.
  static printing::DataSet threeLensSeries() {
    printing::DataSet d;
    d.columns = {"number", "name", "gg", "lsprice"};
    for (const QString& series : {QStringLiteral("明视非球面"), QStringLiteral("明视超薄非球面"), QStringLiteral("明视超薄非球面防蓝光")})
      for (int sphere = 0; sphere < 6; ++sphere)
        for (int cylinder = 0; cylinder < 8; ++cylinder)
          d.rows.push_back({QStringLiteral("%1").arg(d.rows.size() + 1, 6, 10, QChar('0')),
                            QStringLiteral("%1：1.60：加硬加膜：-%2/-%3").arg(series).arg(sphere * 0.25, 0, 'f', 2).arg(cylinder * 0.25, 0, 'f', 2),
                            QString(), "260"});
    return d;
  }
  static std::vector<const printing::Element*> ofKind(const printing::Band& b, printing::ElementKind k) {
    std::vector<const printing::Element*> out;
    for (const auto& e : b.items)
      if (e.kind == k) out.push_back(&e);
    return out;
  }
  static std::vector<double> xs(const std::vector<const printing::Element*>& es) {
    std::vector<double> out;
    for (const auto* e : es) out.push_back(e->x);
    return out;
  }
};
