// Goods on the demo shop: batch entry of lenses and frames from the entry window, the batch update of
// selected goods in the list, the goods list commands, and viewing a document line's goods.
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/masterdata/masterdatacommands.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/commands/commandtable.h"
#include "common/textformats.h"
#include "common/settings.h"
#include "common/strings.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>

namespace {

// Both texts are compared whole with what the window shows, so a changed wording in the product
// fails these tests.
const QString kShiftHint = QStringLiteral("请先按住SHIFT键用鼠标选择多行商品后再进行此项操作。");
const QString kTooMany = QStringLiteral("您所选择的商品太多，不能一次性修改，请分多次修改。");

class GoodsBatchTest : public MasterDataTest {
 protected:
  // Cells are addressed as column, then row, and row 0 holds the titles. The overload further
  // down, which takes SQL, reads the database instead.
  static int column(const TFbaseinfo& w, const QString& title) {
    for (int c = 0; c < w.StringGrid1->colCount(); ++c)
      if (w.StringGrid1->cell(c, 0) == title) return c;
    // The title is not among the columns the list shows at present.
    return -1;
  }
  // Every goods of the kind's list, by a search without conditions.
  void searchAll(TFbaseinfo& w) {
    // The answer is queued before the click, and done() is asserted straight after it, so the
    // search dialog has to open and be answered within the click itself.
    script.then([](QWidget* d) { clickOk(d); });
    w.SpeedButton8Click();
    ASSERT_TRUE(script.done());
  }
  // The batch update with the dialog's edits filled (edit1 … edit5 by position).
  void batchUpdate(TFbaseinfo& w, const QStringList& values) {
    // A failed ASSERT in this handler leaves only the lambda, not the test; the check of done()
    // after the click belongs to the calling method.
    script.then([values](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->DialogKind, "商品批量修改");
      // Values go in by position and a shorter list leaves the later edits alone: {"0.05", "", "",
      // "盒"} puts the rate into edit1 and the unit into edit4, and edit5 is not touched.
      for (int i = 0; i < values.size(); ++i)
        qobject_cast<QLineEdit*>(dialog->control(QString("edit%1").arg(i + 1)))->setText(values[i]);
      clickOk(d);
    });
    w.SpeedButton17->click();
    EXPECT_TRUE(script.done());
  }
  // The record on screen, then the power range dialog answered and the batch run.
  void lensBatch(TFwbaseinfo& w, const QList<std::pair<QString, QString>>& record, const QStringList& range) {
    // The fields are set in the record buffer, not typed into controls. Fields not named here keep
    // their value, so a second call on the same window can build on the first one's record.
    for (const auto& [column, value] : record) w.Qbaseinfo.setText(column, value);
    script.then([range](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(dialog->DialogKind, "度数范围录入");
      // The range holds six texts: first and last sphere, first and last cylinder, then the sphere
      // step and the cylinder step, which go into the two combo boxes.
      for (int i = 0; i < 4; ++i) qobject_cast<QLineEdit*>(dialog->control(QString("edit%1").arg(i + 1)))->setText(range[i]);
      qobject_cast<QComboBox*>(dialog->control("combobox1"))->setCurrentText(range[4]);
      qobject_cast<QComboBox*>(dialog->control("combobox2"))->setCurrentText(range[5]);
      clickOk(d);
    });
    w.SpeedButton5->click();
    EXPECT_TRUE(script.done());
  }
  // The first column of each row as text. No rows give an empty list, on which value(0) is an
  // empty string and toInt() gives 0.
  QStringList column(const QString& sql, const QVariantList& params = {}) {
    QStringList out;
    for (const QVariantList& row : connection().open(1, sql, params).rows) out << db::valueText(row.value(0));
    return out;
  }
  // Adds a value to a dictionary list through the server's own write call, under the kind named
  // after the list, such as 颜色录入. Callers read the answer as the new row's id; a call without an
  // answer gives "false".
  QString dictionaryEntry(const QString& list, const QString& value) {
    return connection()
        .call("writeBaseinfo", {list + "录入", "添加", "0",
                                common::BuildRecordText({{"mkey", "数据字典"}, {"pname", list}, {"pvalue", value}}), "false"})
        .value_or("false");
  }
  // Writes a picture only when LUMORA_PICTURES names a directory, so an ordinary run leaves no
  // files behind.
  static void keepPicture(QWidget& w, const QString& file) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w.grab().save(QDir(dir).filePath(file));
  }
};

}  // namespace

TEST_F(GoodsBatchTest, LensBatchSavesEveryPowerOnceAndShowsItInTheList) {
  // Each new goods item is expected to get one storegoods row per store, so the expected total
  // below depends on how many stores the demo shop has.
  const int stores = column("select count(*) from store").value(0).toInt();
  // Opened before the batch and never searched, so the rows compared at the end can only be those
  // the batch put there.
  auto lenses = list("镜片录入");
  auto w = show("镜片录入");
  keepPicture(*w, "lens-entry-add.png");
  ASSERT_TRUE(w->SpeedButton5->isVisible());
  ASSERT_TRUE(w->SpeedButton5->isEnabled());
  const QList<std::pair<QString, QString>> record = {{"pm", "测试非球"}, {"zsl", "1.60"}, {"jplx", "+/+"}, {"class", "/镜片/测试"},
                                                      {"unit", "片"},      {"lsprice", "120"}, {"ghs", "某厂"}};
  // Spheres from 0.00 to 2.00 in steps of 0.25 are nine, and the cylinder range holds just 0.00,
  // so 9 by 1 gives nine lenses.
  const QStringList range = {"0.00", "2.00", "0.00", "0.00", "0.25", "0.25"};
  lensBatch(*w, record, range);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();

  const QString made = "select %1 from goods where pm='测试非球' order by id";
  const QStringList madeIds = column(made.arg("id"));
  ASSERT_EQ(madeIds.size(), 9);
  QStringList names;
  for (const char* s : {"0.00", "0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00"})
    names << QString("测试非球：1.60：+%1/+0.00").arg(s);
  // Ordering by id also checks the order of creation, from the weakest sphere to the strongest.
  // The signs come from jplx "+/+", as the range itself is typed without them.
  EXPECT_EQ(column(made.arg("name")), names);
  // DISTINCT folds the nine lenses into one row only if they agree in all these fields. The price
  // typed as 120 reads 120.0 because it is stored as a real number.
  EXPECT_EQ(column("select distinct class || '|' || unit || '|' || lsprice || '|' || ghs || '|' || sgd from goods where pm='测试非球'"),
            QStringList{"/镜片/测试|片|120.0|某厂|0.00"});
  EXPECT_EQ(column(made.arg("spelling")).value(0), common::GetPinyinInitials(names[0]));
  EXPECT_EQ(column("select count(*) from storegoods where goodsid in (select id from goods where pm='测试非球')").value(0).toInt(),
            9 * stores);
  EXPECT_EQ(ids(*lenses), madeIds);  // each saved record reloaded into the list
  EXPECT_EQ(w->Qbaseinfo.text("pm"), "");  // a fresh record waits
  keepPicture(*lenses, "lens-list-after-batch.png");

  // The same batch again: every name exists, nothing is made and nothing is said.
  lensBatch(*w, record, range);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(column(made.arg("count(*)")).value(0), "9");
  EXPECT_EQ(ids(*lenses).size(), 9);

  // Steps of 1.50 and 2.00 give powers with two decimals: 3 spheres by 2 cylinders.
  lensBatch(*w, {{"pm", "测试步长"}, {"jplx", "-/-"}, {"class", "/镜片"}}, {"0.00", "3.00", "0.00", "2.00", "1.50", "2.00"});
  // The order shows the sphere as the outer loop: both cylinders of 0.00 come before 1.50. The
  // powers are stored unsigned; the "-/-" of jplx shows only in the name, so the fourth row,
  // 1.50/2.00, is named -1.50/-2.00.
  EXPECT_EQ(column("select qgd || '/' || sgd from goods where pm='测试步长' order by id"),
            QStringList({"0.00/0.00", "0.00/2.00", "1.50/0.00", "1.50/2.00", "3.00/0.00", "3.00/2.00"}));
  // The batch before saved nothing, so the record kept every field it had, 折射率 included.
  EXPECT_EQ(column("select name from goods where pm='测试步长' order by id").value(3), "测试步长：1.60：-1.50/-2.00");
}

TEST_F(GoodsBatchTest, BatchEntryRefusesBeforeTheDialogWithoutNameTypeOrClass) {
  const int before = column("select count(*) from goods").value(0).toInt();
  // Each case leaves out one required field or gives a class of another kind. Lenses need name,
  // type and class, while frames are refused for a missing name without any mention of a type.
  struct Case {
    const char* kind;
    QList<std::pair<QString, QString>> record;
    const char* refusal;
  } cases[] = {
      {"镜片录入", {{"jplx", "-/-"}, {"class", "/镜片"}}, "请先输入品名，镜片类型等。"},
      {"镜片录入", {{"pm", "A"}, {"class", "/镜片"}}, "请先输入品名，镜片类型等。"},
      {"镜片录入", {{"pm", "A"}, {"jplx", "-/-"}}, "请先选择商品的类别，批量录入的商品将具有相同的类别。"},
      {"镜片录入", {{"pm", "A"}, {"jplx", "-/-"}, {"class", "/镜架"}}, "类别必需包含[/镜片]"},
      {"隐形眼镜录入", {{"pm", "A"}, {"jplx", "-/-"}, {"class", "/镜片"}}, "类别必需包含[/隐形眼镜]"},
      {"镜架录入", {{"class", "/镜架"}}, "请先输入品名。"},
      {"镜架录入", {{"pm", "A"}, {"class", "/镜片"}}, "类别必需包含[/镜架]"},
  };
  for (const Case& c : cases) {
    // The messages are emptied and a new window is opened for each case, so neither a refusal nor
    // a field carries over from the case before.
    messages->clear();
    auto w = show(c.kind);
    for (const auto& [column, value] : c.record) w->Qbaseinfo.setText(column, value);
    w->SpeedButton5->click();
    EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.refusal)}) << c.kind;
  }
  EXPECT_EQ(script.strays(), 0);  // no dialog opened
  EXPECT_EQ(column("select count(*) from goods").value(0).toInt(), before);
  // Only new lenses and frames have the button.
  EXPECT_FALSE(show("设备录入")->SpeedButton5->isVisible());
  const QString lens = column("select min(id) from goods where class like '/镜片%'").value(0);
  EXPECT_FALSE(show("镜片录入", "修改", lens.toLongLong())->SpeedButton5->isVisible());
}

TEST_F(GoodsBatchTest, FrameBatchTakesModelsAndColoursOfTheirListsOnly) {
  // The model comes from the shop's own dictionary, the entry with the lowest id.
  const QStringList model = column("select pvalue from systemparam where pname='型号' order by id limit 1");
  ASSERT_EQ(model.size(), 1);
  // A colour range with a model row inside it.
  const QString first = dictionaryEntry("颜色", "测试甲色");
  const QString inside = dictionaryEntry("型号", "测试中间型号");
  const QString last = dictionaryEntry("颜色", "测试乙色");
  // The model's id must lie between the two colours' ids. Otherwise a batch that took every
  // dictionary row in the id range, whatever its list, would pass unnoticed.
  ASSERT_LT(first.toLongLong(), inside.toLongLong());
  ASSERT_LT(inside.toLongLong(), last.toLongLong());

  auto w = show("镜架录入");
  for (const auto& [column, value] : QList<std::pair<QString, QString>>{
           {"pm", "测试镜架"}, {"class", "/镜架"}, {"gg", "52"}, {"tc", "140"}, {"blkd", "18"}, {"unit", "副"}, {"lsprice", "300"}})
    w->Qbaseinfo.setText(column, value);
  script.then([&](QWidget* d) {
    auto* dialog = qobject_cast<TFdialog*>(d);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->DialogKind, "型号颜色范围录入");
    // First and last model, then first and last colour.
    const QStringList typed = {model[0], "", "测试甲色", "测试乙色"};  // no last model: the first alone
    for (int i = 0; i < 4; ++i) qobject_cast<QLineEdit*>(dialog->control(QString("edit%1").arg(i + 1)))->setText(typed[i]);
    clickOk(d);
  });
  w->SpeedButton5->click();
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  // One model by two colours gives two frames; the model entered between the colours must not
  // appear as a third.
  EXPECT_EQ(column("select name || '|' || xh || '|' || color || '|' || gg || '|' || lsprice from goods where pm='测试镜架' order by id"),
            QStringList({"测试镜架：" + model[0] + "：测试甲色：140：18|" + model[0] + "|测试甲色|52|300.0",
                         "测试镜架：" + model[0] + "：测试乙色：140：18|" + model[0] + "|测试乙色||300.0"}));
}

TEST_F(GoodsBatchTest, BatchUpdateChangesTheSelectedGoodsAndTheirCells) {
  auto frames = list("镜架录入");
  ASSERT_TRUE(frames->SpeedButton17->isEnabled());
  searchAll(*frames);
  // The ids follow the grid's rows, but row 0 is the title row, so listed[0] belongs to row 1 and
  // listed[3] to row 4.
  const QStringList listed = ids(*frames);
  // Three rows are changed and the fourth is the control that has to stay as it was.
  ASSERT_GE(listed.size(), 4);
  const int unit = column(*frames, "计量单位"), cls = column(*frames, "类别"), rate = column(*frames, "提成比率(0.00)");
  ASSERT_GT(unit, 0);
  ASSERT_GT(cls, 0);
  const QString fourthUnit = frames->StringGrid1->cell(unit, 4);
  // If the fourth item already had the new unit, the checks that it was left alone would prove
  // nothing.
  ASSERT_NE(fourthUnit, "盒");

  // One row: the hint, no dialog.
  selectRows(*frames, 2, 2);
  frames->SpeedButton17->click();
  EXPECT_EQ(messages->texts(), QStringList{kShiftHint});
  EXPECT_EQ(script.strays(), 0);

  // The hint from the single-row attempt is still recorded and would fail the check for no
  // messages.
  messages->clear();
  selectRows(*frames, 1, 3);
  batchUpdate(*frames, {"0.05", "", "", "盒"});
  EXPECT_TRUE(messages->texts().isEmpty());
  // typeof shows that the rate typed as text is stored as a number, and the inner ORDER BY lists
  // the items in a fixed order.
  const QString units = "select group_concat(unit || '|' || typeof(tcl) || '|' || tcl, ',') from (select unit, tcl from goods where id in (%1) order by id)";
  EXPECT_EQ(column(units.arg(listed.mid(0, 3).join(','))).value(0), "盒|real|0.05,盒|real|0.05,盒|real|0.05");
  EXPECT_EQ(column("select unit from goods where id=?", {listed[3]}).value(0), fourthUnit);
  // No new search is run, so the update itself has to write the new values into the grid's cells.
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(frames->StringGrid1->cell(unit, r), "盒");
    EXPECT_EQ(frames->StringGrid1->cell(rate, r), "0.05");
  }
  EXPECT_EQ(frames->StringGrid1->cell(unit, 4), fourthUnit);

  // A category with a quote is stored as typed.
  selectRows(*frames, 2, 3);
  // The category is the fifth edit. Its quote would end a string literal if the text were pasted
  // into the SQL statement.
  batchUpdate(*frames, {"", "", "", "", "/镜架/O'Neil"});
  EXPECT_EQ(column("select class from goods where id in (?, ?)", {listed[1], listed[2]}), QStringList({"/镜架/O'Neil", "/镜架/O'Neil"}));
  EXPECT_EQ(frames->StringGrid1->cell(cls, 3), "/镜架/O'Neil");
  // Row 1 belonged to the first selection but not to this one.
  EXPECT_NE(frames->StringGrid1->cell(cls, 1), "/镜架/O'Neil");
}

TEST_F(GoodsBatchTest, TooManySelectedGoodsAreRefusedWhole) {
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    // One transaction for all the inserts; it must be committed before the list searches, or the
    // search would not find the new frames.
    db::Transaction t(c);
    for (int i = 0; i < 1500; ++i)
      c.exec("INSERT INTO goods (id, number, name, class, unit) VALUES (?, ?, ?, '/镜架/批量', '副')",
             {common::NextId(c, "goods"), QString("PL%1").arg(i, 4, 10, QChar('0')), QString("批量镜架%1").arg(i)});
    t.commit();
  }
  auto frames = list("镜架录入");
  searchAll(*frames);
  const int listed = int(ids(*frames).size());
  // The shop's own frames are listed too, so the count may be above 1500.
  ASSERT_GE(listed, 1500);
  selectRows(*frames, 1, listed);
  // The dialog still opens and is confirmed here; the refusal comes only afterwards, unlike the
  // hint for a single row.
  batchUpdate(*frames, {"", "", "", "箱"});
  EXPECT_EQ(messages->texts(), QStringList{kTooMany});
  // Nothing may be changed in part: neither the database nor, below, any listed row may have the
  // new unit.
  EXPECT_EQ(column("select count(*) from goods where unit='箱'").value(0), "0");
  const int unit = column(*frames, "计量单位");
  for (int r = 1; r <= listed; ++r) ASSERT_NE(frames->StringGrid1->cell(unit, r), "箱") << r;
}

TEST_F(GoodsBatchTest, TheGoodsCommandsOpenTheirLists) {
  // The commands are registered before the main window refreshes, so that the refresh can take
  // them into account.
  masterdata::registerMasterDataCommands();
  main->UpdateCommands();
  const std::pair<const char*, const char*> commands[] = {{"N162", "镜架录入"},     {"N163", "镜片录入"},     {"N188", "设备录入"},
                                                          {"N164", "隐形眼镜录入"}, {"N180", "服务项目录入"}, {"N186", "其它商品录入"},
                                                          {"N166", "商品录入"}};
  for (const auto& [control, kind] : commands) {
    EXPECT_TRUE(main->commandAvailable(control)) << control;
    // Runs while the list window is open; reject() closes it again so that the click on the
    // command can return.
    script.then([kind](QWidget* d) {
      auto* w = qobject_cast<TFbaseinfo*>(d);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->WriteName, QString::fromUtf8(kind));
      EXPECT_TRUE(w->SpeedButton17->isEnabled());
      w->reject();
    });
    main->PerformClick(control);
    EXPECT_TRUE(script.done()) << control;
  }
  // The registrations are global rather than part of the fixture, so they are taken back for the
  // tests that run later in the same process.
  client::unregisterCommandWindow("TFbaseinfo");
  client::unregisterCommandWindow("TFwbaseinfo");
  client::unregisterCommandFlow("刷卡");
}
