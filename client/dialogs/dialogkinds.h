// The input dialog's kinds as data: one table of layouts (captions, controls, places, Enter rules),
// the checks of their confirmation and the values they hand back. TFdialog builds and confirms any
// kind of the table with one builder and one checker; the kinds with their own code are the few
// that wave 1 built by hand.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dialogs {

// A condition on the opener's inputs: Inputs[input] equals (or, negated, differs from) the text.
struct InputIs {
  int input = -1;  // -1: always true
  QString text;
  bool negate = false;
  bool holds(const QStringList& inputs) const {
    return input < 0 || ((inputs.value(input) == text) != negate);
  }
};

enum class Control { Edit, ReadOnlyEdit, Masked, Memo, Combo };
enum class Enter { Next, Ok, Nothing };
// Where an input's first text comes from; Setting reads the shop setting "group|key" held in text.
enum class Initial { Empty, Input, Text, WorkDate, Setting };
// Which item of a drop-down list is selected at first: the first, none, or the one equal to Inputs[input].
enum class ComboStart { First, None, Input };

// One input of a row, with the label before it.
struct Item {
  QString name;
  QString label{};        // before the input; "%1" takes Inputs[labelInput]
  Control control = Control::Edit;
  int width = 150;
  Initial initial = Initial::Empty;
  int input = 0;          // Inputs[input] for Initial::Input
  QString text{};         // for Initial::Text
  bool newRow = true;     // false: on the row of the item before
  int gapBefore = 15;     // on the same row: from the control before to the label (or the input)
  int labelGap = 3;       // from the label to the input
  int rowGap = -1;        // a new row: from the bottom of the row before; -1: the layout's
  int rowPitch = 0;       // not 0: a new row's label this far below the label of the row before
  int tag = 0;            // picker tag: the edit gets a picker button
  QString dateButton{};   // name of the date button beside the edit
  Enter enter = Enter::Next;
  QStringList items{};    // of a drop-down list
  ComboStart comboStart = ComboStart::First;
  int labelInput = -1;
  InputIs when{};         // the item exists only then
  std::optional<InputIs> disabledWhen{};
};

// A search condition made from one control's text when it is not empty; typed text enters quoted.
struct Condition {
  enum class Shape {
    Contains,    // column like '%text%'
    Equals,      // column='text'
    TextFrom,    // column>='text'
    TextTo,      // column<='text'
    NumberFrom,  // column>=number
    NumberTo,    // column<=number
    PowerFrom,   // (column<>'' and CAST(column AS REAL)>=number): powers are texts, compared as numbers
    PowerTo,     // CAST(column AS REAL)<=number
    Spelling     // (column like '%TEXT%' or column like '%text%'): ASCII letters in both cases
  };
  QString control;
  Shape shape;
  QString column;
};
// The SQL text of a condition for a typed value.
QString conditionText(const Condition& condition, const QString& value);

// The buttons beside 确定 and 取消 of the text-message kinds.
struct Button {
  enum class Action { ChooseSms, InsertSignature, InsertNameTag };
  QString caption;
  int width;
  Action action;
};

// A bevel and the check box under it.
struct CheckBox {
  QString caption;
  int width = 137;
  int bevelLeft = 10;
  bool belowLastTop = true;  // the bevel's offset counts from the top of the last input, else from its bottom
  int bevelOffset = 25;
  int bevelWidth = 203;      // -1: the last control's right - 10
};

// A check of the confirmation, run in table order; the first that fails shows its message.
struct Check {
  enum class Op {
    Required,        // not empty
    NotZeroText,     // not empty and not exactly "0"
    Number,          // every control a number
    Integer,         // every control a whole number
    NumberIfFilled,  // every non-empty control a number
    DateText,        // empty, or 10 characters with "-" as 5th and 8th
    EmptyBecomes,    // an empty control takes the text `message`
    NotBothNonZero,  // the two numbers are not both different from zero
    PowerRange,      // sphere or cylinder: both numbers, the end steps not below the start steps
    DictionaryRange  // the end id of a model or colour range is 0 or not below the start id
  };
  Op op;
  QStringList controls;
  QString message;
  bool focus = false;       // the failing control takes the focus
  QString orderMessage{};   // second message of PowerRange
  QString dictionary{};     // DictionaryRange: the dictionary's pname
  InputIs when{};
};

// One radio button of a sort group and the answer it gives.
struct Radio {
  QString name;
  QString caption;
  QString answer;  // empty: the caption
  bool checked = false;
  int width = 0;   // 0: as the caption needs
};

struct RadioGroup {
  QString prompt;
  std::vector<Radio> radios;
};

// How the values are made once the checks pass.
enum class Produce { Controls, PowerSteps, DictionaryIds, Conditions };

struct Layout {
  QStringList kinds;
  QString caption{};      // empty: "对话框"
  QString prompt{};
  int rowGap = 10;        // from an input's bottom to the next label
  int rowPitch = 0;       // not 0: from a label's top to the next label's top
  int firstRowTop = 30;
  std::vector<Item> items{};
  std::optional<CheckBox> checkBox{};
  // Group box: a fixed width, or the right edge of widthFrom (empty: the rightmost control) + widthPad.
  int groupWidth = 0;
  QString widthFrom{};
  int widthPad = 10;
  // Group box height: fixed, or the bottom (or, heightFromTop, the top) of the last control + heightPad.
  int groupHeight = 0;
  bool heightFromTop = false;
  int heightPad = 10;
  int extraWidth = 27;
  // Sort kinds: one group of radio buttons, or two side by side.
  std::vector<RadioGroup> radioGroups{};
  int radioGroupWidth = 170;
  int radioTail = 25;     // group box height below the last button's top; negative: below its bottom
  int radioPitch = 20;    // from a radio button's top to the next one's
  std::vector<Check> checks{};
  QStringList results{};  // control names; "checkbox1" gives true/false, "!checkbox1" inverted
  Produce produce = Produce::Controls;
  std::vector<Condition> conditions{};  // Produce::Conditions, in the order handed back
  bool confirms = false;
  QString focus{};        // the control that has the focus at first; empty: the first input
  QString cancelCaption{};  // empty: "取消(&C)"
  std::vector<Button> buttons{};
  bool countLabel = false;     // the label dxzs under the memo counts the message's characters
  bool appendPicks = false;    // a picker's choice is appended to the edit's text after "|"
  QString keepsSetting{};      // "group|key": the first result is stored there through writeinfo on OK
};

// What a picker button opens, by its tag, and the column written into its edit.
struct PickerTag {
  int tag;
  QString kind;        // the picker kind, also its caption
  bool category;       // the category window rather than the record picker
  QString column;      // of the chosen row
  QString condition;   // fixed condition of the list; empty: the edit's text filters by name
  bool attribute = false;  // a goods attribute: only rows where `column` is filled, and the text filters it too
};
const PickerTag* pickerOf(int tag);

// The layout that serves a kind, or none.
const Layout* findLayout(const QString& kind);
// Every layout of the table, in order.
const std::vector<Layout>& layouts();

// The interval texts of the lens power ranges.
QStringList powerSteps();

// Quarter-dioptre steps of a power: the whole part of |power| / 0.25.
qint64 quarterSteps(double power);

// A memo's text (lines ended by LF alone) with its lines joined by CR LF, as messages and layouts keep them.
QString crlfLines(const QString& memoText);

}  // namespace dialogs
