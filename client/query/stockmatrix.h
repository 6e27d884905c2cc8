// The matrix kinds of the query window: the lens kinds laid out by power (sphere down, cylinder
// across) and 镜架库存查询 by model and colour. The grid is laid out before the rows arrive
// (tfqueryrun.cpp), each row lands in its cell, and 打印 prints the selected block (tfqueryprint.cpp).
// An object made on the window for one step; the grid is the window's.
#pragma once

#include <QString>

class TFquery;
namespace transport {
struct OpenResult;
}

namespace query {

class StockMatrix {
 public:
  explicit StockMatrix(TFquery& q) : q_(q) {}

  void buildLensMatrix();
  void buildFrameMatrix();
  void placeLensRow(const transport::OpenResult& result, int row);
  void placeFrameRow(const transport::OpenResult& result, int row);
  void printMatrix(const QString& layout);

 private:
  // The sign pair ticked on the condition panel ("+/-" …), empty when none is.
  QString signPair() const;

  TFquery& q_;
};

}  // namespace query
