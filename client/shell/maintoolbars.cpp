#include "maintoolbars.h"

#include "icons.h"

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QToolButton>

namespace shell {
namespace {

struct ToolbarButton {
  const char* name;
  const char* caption;
  const char* icon;
  const char* runs;
  int x;
  int width;
};

const ToolbarButton kMainButtons[] = {
    {"SpeedButton1", "业务录入", "entry", "N11", 3, 62},       {"SpeedButton2", "业务草稿", "draft", "N36", 65, 62},
    {"SpeedButton9", "经营历程", "history", "N37", 127, 62},    {"SpeedButton3", "镜片库存", "lens", "N160", 205, 62},
    {"SpeedButton4", "镜片销售", "lens", "N172", 267, 62},      {"SpeedButton5", "镜片进货", "lens", "N175", 329, 62},
    {"SpeedButton6", "应收应付", "money", "N48", 391, 62},      {"SpeedButton7", "期初建帐", "ledger", "SpeedButton7", 469, 62},
    {"SpeedButton8", "退出系统", "exit", "N136", 531, 62},
};

const ToolbarButton kSecondButtons[] = {
    {"SpeedButton10", "物价管理", "price", "SpeedButton10", 3, 81},
    {"SpeedButton11", "业务模板", "template", "N100", 99, 81},
    {"SpeedButton13", "配镜记录", "glasses", "N174", 196, 81},
    {"SpeedButton15", "客商查询", "search", "N120", 294, 81},
    {"SpeedButton14", "刷卡【Alt+S】", "card", "SpeedButton14", 392, 107},
    {"SpeedButton16", "联系我们", "info", "N151", 660, 81},
};

QFrame* toolbarPanel(QWidget* parent, const QString& name, int height) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(205, 205, 205));  // 13487565
  panel->setPalette(pal);
  panel->setAutoFillBackground(true);
  panel->setFixedHeight(height);
  return panel;
}

void toolbarSeparator(QWidget* parent, int x, int height) {
  auto* l = new QFrame(parent);
  l->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  l->setGeometry(x, 3, 2, height - 6);
}

QToolButton* toolbarButton(QWidget* parent, const ToolbarButton& b, int height, Qt::ToolButtonStyle style,
                           int iconSize) {
  auto* t = new QToolButton(parent);
  t->setObjectName(QString::fromLatin1(b.name));
  t->setText(QString::fromUtf8(b.caption));
  t->setIcon(client::drawnIcon(QString::fromLatin1(b.icon), iconSize));
  t->setIconSize(QSize(iconSize, iconSize));
  t->setToolButtonStyle(style);
  t->setAutoRaise(true);
  t->setFocusPolicy(Qt::NoFocus);
  t->setGeometry(b.x, 3, b.width, height);
  t->setProperty("runs", QString::fromLatin1(b.runs));
  return t;
}

}  // namespace

MainToolbars buildMainToolbars(QWidget* parent) {
  MainToolbars bars;
  bars.Panel1 = toolbarPanel(parent, QStringLiteral("Panel1"), kMainToolbarHeight);
  for (const ToolbarButton& b : kMainButtons)
    bars.buttons << toolbarButton(bars.Panel1, b, 45, Qt::ToolButtonTextUnderIcon, 24);
  for (int x : {196, 460}) toolbarSeparator(bars.Panel1, x, kMainToolbarHeight);

  bars.Panel2 = toolbarPanel(parent, QStringLiteral("Panel2"), kSecondToolbarHeight);
  for (const ToolbarButton& b : kSecondButtons)
    bars.buttons << toolbarButton(bars.Panel2, b, 25, Qt::ToolButtonTextBesideIcon, 16);
  for (int x : {92, 189, 287, 385, 506, 653}) toolbarSeparator(bars.Panel2, x, kSecondToolbarHeight);
  return bars;
}

}  // namespace shell
