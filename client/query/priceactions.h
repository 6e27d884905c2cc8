// The price and discount edits of 商品价格查询: the selected goods, or the scope of the grid's selected
// rows (one row: every goods of the result; several: the goods of those rows). Each writes the goods
// rows with one statement through a provider (the server holds the columns to 物价管理权限) and puts
// the new values into the shown cells without running the query again.
#pragma once

class TFquery;

namespace query {

// 修改价格 (the drill-down too), 统一价格 and 统一打折.
void EditPrice(TFquery& q);
void UniformPrice(TFquery& q);
void UniformDiscount(TFquery& q);
// 修改零售折扣 and 统一零售折扣.
void EditRetailDiscount(TFquery& q);
void UniformRetailDiscount(TFquery& q);

}  // namespace query
