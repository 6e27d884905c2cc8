// The input dialog kinds of sort orders and ranks: two radio groups side by side, or one.
#include "kindbuilders.h"

namespace dialogs::kinds {

// Appends one Layout per push to t and touches nothing already in it. The layouts differ in four
// things: the kinds they answer to, the caption, the radio groups, and for a few the fields set
// after sortKind returns. The kinds with two groups come first, those with one group after them.
void addSortKinds(std::vector<Layout>& t) {
  // Button names are shared by all the layouts below, so a name only has to be unique inside one
  // layout. Adding a button means taking a name that neither the field group nor the direction
  // group of that layout uses.
  const QString r1 = QStringLiteral("r1"), r2 = QStringLiteral("r2"), r3 = QStringLiteral("r3"), r4 = QStringLiteral("r4"),
                r5 = QStringLiteral("r5"), r6 = QStringLiteral("r6"), r7 = QStringLiteral("r7");
  // Built once and reused by all the sales ranks below. It takes r4 and r5, so a rank that adds
  // figures of its own has to go on at r6.
  const RadioGroup rankDown = direction(kRankWay, kUp, kDown, kUp, kDown, r4, r5, false);
  // The sales rank of the opticians has no layout of its own: it takes the staff rank's.
  for (const QStringList& kinds :
       {QStringList{QStringLiteral("客户销售排行"), QStringLiteral("职员销售排行"), QStringLiteral("仓库销售排行")},
        QStringList{QStringLiteral("验光师销售排行")}})
    for (const QString& kind : kinds) t.push_back(sortKind({kind}, kind, {{kRankBy, salesFigures()}, rankDown}));
  // The four fields use r1 to r4, which moves the direction buttons on to r5 and r6.
  t.push_back(sortKind({QStringLiteral("客户备注排序")}, QStringLiteral("客户备注排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按日期排序"), QStringLiteral("rq"))),
                          radio(r2, QStringLiteral("按主题排序"), QStringLiteral("zt")),
                          radio(r3, QStringLiteral("按类别排序"), QStringLiteral("class")),
                          radio(r4, QStringLiteral("按经手人排序"), QStringLiteral("jsr"))}},
                        direction(kRankWay, kUp, kDown, kUp, kDown, r5, r6, false)}));
  {
    // A local vector, so the two buttons added here stay out of the other ranks, which call
    // salesFigures() afresh.
    std::vector<Radio> goods = salesFigures();
    // Numbered from r6 because rankDown already holds r4 and r5.
    goods.push_back(radio(r6, QStringLiteral("按商品编号排序"), QStringLiteral("number")));
    goods.push_back(radio(r7, QStringLiteral("按商品全名排序"), QStringLiteral("name")));
    t.push_back(sortKind({QStringLiteral("商品销售排行")}, QStringLiteral("商品销售排行"), {{kRankBy, goods}, rankDown}));
  }
  // One layout per kind rather than one for both, because the kind's own name is also the caption.
  // The column lists run from the leading key to the tie-breakers:
  // goods.class,goods.number,goods.name puts the class first, then the number within a class, then
  // the name. The second button is the chosen one, not the first.
  for (const QString& kind : {QStringLiteral("库存查询排序"), QStringLiteral("库存盘点排序")})
    t.push_back(sortKind({kind}, kind,
                         {{kSortBy,
                           {radio(r1, QStringLiteral("按商品编号排序"), QStringLiteral("goods.number,goods.name")),
                            chosen(radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name"))),
                            radio(r3, QStringLiteral("按商品类别排序"), QStringLiteral("goods.class,goods.number,goods.name"))}},
                          direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r4, r5, true)}));
  {
    std::vector<Radio> brand = salesFigures();
    brand.push_back(radio(r6, QStringLiteral("按商品品牌排序"), QStringLiteral("pm")));
    // Held in a variable because radioTail is set after sortKind has built the layout. It has to
    // be set before the push, since push_back stores a copy and a later change to l would not
    // reach t.
    Layout l = sortKind({QStringLiteral("品牌销售排行")}, QStringLiteral("品牌销售排行"), {{kRankBy, brand}, rankDown});
    l.radioTail = 20;
    t.push_back(l);
  }
  // The two longer captions get 130 through wide; wide and chosen both take and return a button,
  // so they nest.
  t.push_back(sortKind({QStringLiteral("平均可销天数排序")}, QStringLiteral("平均可销天数排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按库存数量排序"), QStringLiteral("kcnumber")),
                          wide(radio(r2, QStringLiteral("按平均日销量排序"), QStringLiteral("pjxsnumber")), 130),
                          wide(chosen(radio(r3, QStringLiteral("按平均可销天数排序"), QStringLiteral("kxdays"))), 130)}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r4, r5, true)}));
  // These captions serve the next two layouts, which pass them for both pairs of direction. Their
  // field buttons carry a name and a caption but no column value, unlike those above.
  const QString ascending = QStringLiteral("升序排列"), descending = QStringLiteral("降序排列");
  // The list order is not the number order: r7 stands fourth and r4 fifth, because r5 and r6
  // belong to the direction group. Whoever evaluates the choice must go by the button's name, not
  // by its position.
  t.push_back(sortKind({QStringLiteral("往来客商排序")}, QStringLiteral("往来客商排序"),
                       {{kSortBy,
                         {radio(r1, QStringLiteral("按客商编号排序")), radio(r2, QStringLiteral("按客商全名排序")),
                          radio(r3, QStringLiteral("按客商类别排序")), radio(r7, QStringLiteral("按客户生日排序")),
                          chosen(radio(r4, QStringLiteral("按消费金额排序")))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, false)}));
  // The same numbering as the customer list: r7 is the fourth button and r4 the fifth. The opening
  // choice is r1 here, and the last argument of direction is true instead of false.
  t.push_back(sortKind({QStringLiteral("物价管理排序")}, QStringLiteral("物价管理排序"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按商品编号排序"))), radio(r2, QStringLiteral("按商品全名排序")),
                          radio(r3, QStringLiteral("按零售价格排序")), radio(r7, QStringLiteral("按批发价格排序")),
                          radio(r4, QStringLiteral("按最近进价排序"))}},
                        direction(kSortWay, ascending, descending, ascending, descending, r5, r6, true)}));
  // Two kinds share this one layout, which works because the caption is a neutral text and not the
  // kind's name. Five fields fill r1 to r5, leaving r6 and r7 for the direction.
  t.push_back(sortKind({QStringLiteral("职员销售业绩排行"), QStringLiteral("客户销售统计")}, QStringLiteral("排序条件"),
                       {{kSortBy,
                         {chosen(radio(r1, QStringLiteral("按销售收入排序"), QStringLiteral("xssr"))),
                          radio(r2, QStringLiteral("按销售毛利排序"), QStringLiteral("xsml")),
                          radio(r3, QStringLiteral("按其它收入排序"), QStringLiteral("qtsr")),
                          radio(r4, QStringLiteral("按费用合计排序"), QStringLiteral("fyhj")),
                          radio(r5, QStringLiteral("按本期创利排序"), QStringLiteral("bqcl"))}},
                        direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r6, r7, false)}));
  // Both debt ranks offer these two buttons; only their direction groups differ.
  const std::vector<Radio> debts = {chosen(radio(r1, QStringLiteral("按应收款排序"), QStringLiteral("ysmoney"))),
                                    radio(r2, QStringLiteral("按应付款排序"), QStringLiteral("yfmoney"))};
  t.push_back(sortKind({QStringLiteral("职员应收应付款排行")}, QStringLiteral("排序条件"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUpSort, kDownSort, r3, r4, false)}));
  // The direction buttons are r4 and r5 here but r3 and r4 in the staff rank above, so the same
  // name means a different choice in the two layouts.
  t.push_back(sortKind({QStringLiteral("应收应付排行")}, QStringLiteral("应收应付排行"),
                       {{kSortBy, debts}, direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r4, r5, false)}));

  // One group.
  const QString choose = QStringLiteral("选择");
  // The names go from r3 straight to r5, so the fourth price is r5 and not r4.
  t.push_back(sortKind({QStringLiteral("价格方式")}, choose,
                       {{QStringLiteral("请选择价格方式"),
                         {chosen(radio(r1, QStringLiteral("成本均价"))), radio(r2, QStringLiteral("进货价")),
                          radio(r3, QStringLiteral("零售价")), radio(r5, QStringLiteral("调拨价"))}}}));
  // The picked column leads and the other one breaks ties: by customer, the goods of one customer
  // stand in name order, and the other way round for r2.
  t.push_back(sortKind({QStringLiteral("借进商品排序"), QStringLiteral("借出商品排序")}, choose,
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name,goods.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name,customer.name"))}}}));
  {
    std::vector<Radio> documents = {wide(chosen(radio(r1, QStringLiteral("按单据录入顺序排序"))), 200),
                                    wide(radio(r2, QStringLiteral("按单据日期排序")), 200),
                                    wide(radio(r3, QStringLiteral("按单据编号排序")), 200)};
    // Built while documents still has three buttons. Moving this below the next push_back would
    // give the drafts the order number button too.
    Layout drafts = sortKind({QStringLiteral("草稿排序")}, choose, {{kSortWay, documents}}, 270);
    drafts.radioTail = -10;  // the group box ends 10 below the last button
    documents.push_back(wide(radio(r4, QStringLiteral("按订单编号排序")), 200));
    Layout l = sortKind({QStringLiteral("单据排序")}, choose, {{kSortWay, documents}}, 270);
    // The bevel starts at 1 and is 268 wide, so it ends at 269, just inside the 270 given to
    // sortKind. Change these numbers together.
    l.checkBox = CheckBox{.caption = QStringLiteral("过滤掉红字反冲单据"), .width = 200, .bevelLeft = 1,
                          .belowLastTop = false, .bevelOffset = 5, .bevelWidth = 268};
    l.heightPad = 5;
    // The assignment replaces the whole result list that sortKind may have filled, so it has to
    // come after that call.
    l.results = {QStringLiteral("!checkbox1")};
    // The documents go into t before the drafts, although the drafts were built first.
    t.push_back(l);
    t.push_back(drafts);
  }
  t.push_back(sortKind({QStringLiteral("进货订单排序"), QStringLiteral("销售订单排序")}, QStringLiteral("选择排序"),
                       {{kSortWay,
                         {chosen(radio(r1, QStringLiteral("按往来客商排序"), QStringLiteral("customer.name"))),
                          radio(r2, QStringLiteral("按商品全名排序"), QStringLiteral("goods.name"))}}}));
  // There is no field to choose, only the direction, so its buttons start at r1.
  t.push_back(sortKind({QStringLiteral("职员回款统计"), QStringLiteral("职员客户回款详情"), QStringLiteral("客户回款详情")},
                       QStringLiteral("排序方式"),
                       {direction(kSortWay, kUpSort, kDownSort, kUp, kDown, r1, r2, false)}));
}

}  // namespace dialogs::kinds
