/*
 * Supplies the text of the demo records: fixed word lists, and functions that combine words and
 * digits drawn from the caller's Dice. Each list is a function-local static, built from one
 * space-separated string on its first call and handed out by reference afterwards. Dice::pick
 * turns a random number into an index by remainder, so adding, removing or reordering words
 * changes the shop a given seed produces. The postcode is the exception to drawing: it is computed
 * from the finished address.
 */
#include "names.h"

namespace demo {
namespace words {

namespace {
// Adjacent string literals are joined before this sees them, so a literal followed by another
// needs its trailing space; without it the last word of one row and the first of the next would
// become one entry.
QStringList split(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }
}  // namespace

// Words are separated by spaces rather than taken character by character, which lets two-character
// surnames such as 欧阳 stay whole.
const QStringList& surnames() {
  static const QStringList l = split(
      "王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 "
      "于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金 石 廖 贾 夏 韦 付 方 白 邹 孟 熊 秦 邱 江 尹 薛 "
      "欧阳 司马 诸葛");
  return l;
}

const QStringList& givenNameCharacters() {
  static const QStringList l = split(
      "伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂 英 华 玉 萍 红 建 文 辉 力 宁 鹏 飞 斌 "
      "云 峰 凤 兰 婷 雪 琳 晨 欣 怡 浩 宇 轩 子 涵 梓 晓 佳 俊 博 瑞 嘉 思 雨 欢 亮 成 海 波 东 志 新 春 晶 慧 颖 "
      "丹 倩 鑫 凯 阳 帆 健 彬 诗 悦 宏 琪 蕾 菲 荣 进 国 庆 源 瑶 璐 莉 薇");
  return l;
}

const QStringList& places() {
  static const QStringList l = split(
      "城东 城西 城南 城北 江北 河西 新华 解放 人民 中山 建设 和平 长安 文化 光明 胜利 东风 红旗 湖滨 滨江 "
      "青山 金桥 望江 开元 凤凰 龙华 南湖 北海 西关 东湖");
  return l;
}

const QStringList& roads() {
  static const QStringList l =
      split("人民路 中山路 解放路 建设路 和平路 文化路 新华街 长江路 黄河路 光明街 胜利路 友谊路 学府路 "
            "花园路 朝阳路 迎宾大道 滨江路 青年路 府前街 环城路");
  return l;
}

const QStringList& shopWords() {
  static const QStringList l = split(
      "明亮 视佳 亮睛 清晰 晶华 博视 精诚 美视 远望 瞳心 宝岛 明眸 慧眼 金睛 康视 目光 星光 晨光 阳光 "
      "千里眼 亮视 新视界 丽晶 恒信 华美 永明 益民 大光明 睿视 正视");
  return l;
}

// The order matters here: the head store must stay first.
const QStringList& storeNames() {
  static const QStringList l = split(
      "总店 东门分店 西街分店 南湖分店 北站分店 城中分店 新区分店 开发区分店 滨江分店 配送仓库 "
      "大学城分店 火车站分店");
  return l;
}

const QStringList& lensBrands() {
  static const QStringList l = split("明视 优瞳 视康 亮睛 晶锐 清朗 睿目 光华 瞳悦 新视");
  return l;
}

const QStringList& lensDesigns() {
  static const QStringList l = split("非球面树脂 球面树脂 防蓝光 变色 超薄非球面");
  return l;
}

const QStringList& refractiveIndexes() {
  static const QStringList l = split("1.56 1.60 1.67 1.74");
  return l;
}

const QStringList& coatings() {
  static const QStringList l = split("加硬加膜 绿膜 蓝膜 防蓝光膜 超韧膜");
  return l;
}

const QStringList& contactBrands() {
  static const QStringList l = split("清透 水润 晶眸 舒视 美瞳 海昌 亮眸 澈亮 柔视 沁蓝");
  return l;
}

const QStringList& frameBrands() {
  static const QStringList l = split(
      "明月 星辰 雅视 酷派 时尚 典雅 锐目 光影 风尚 悦目 金丝 玲珑 睿智 简约 清风 蓝海 博雅 潮人 都市 经典");
  return l;
}

const QStringList& frameStyles() {
  static const QStringList l = split("纯钛全框 纯钛半框 板材全框 TR90全框 合金半框 无框 β钛全框 记忆钛半框");
  return l;
}

const QStringList& colours() {
  static const QStringList l = split(
      "黑色 亮黑 哑黑 枪色 金色 银色 玫瑰金 玳瑁 透明 透明灰 酒红 深蓝 浅蓝 咖啡色 浅棕 粉色 紫色 墨绿 "
      "香槟色 琥珀色");
  return l;
}

const QStringList& sundries() {
  static const QStringList l =
      split("多功能护理液 隐形眼镜护理液 润眼液 镜布 眼镜盒 防雾喷剂 眼镜清洁剂 镜链 伴侣盒 鼻托 镜腿套 眼镜挂绳");
  return l;
}

const QStringList& sundrySizes() {
  static const QStringList l = split("大号 中号 小号");
  return l;
}

const QStringList& services() {
  static const QStringList l = split(
      "电脑验光 综合验光 配镜加工 镜架维修 更换鼻托 超声波清洗 视功能检查 角膜地形图检查 眼压检查 "
      "儿童视力筛查 镜架整形 隐形眼镜配适评估");
  return l;
}

}  // namespace words

// A roll of 0 to 69 out of 0 to 99 adds a second given-name character, so about 70 percent of
// names have one. That extra pick also moves the generator on, so a name uses three or four draws.
// The second character may equal the first.
QString personName(Dice& dice) {
  QString name = dice.pick(words::surnames()) + dice.pick(words::givenNameCharacters());
  if (dice.percent(70)) name += dice.pick(words::givenNameCharacters());
  return name;
}

// Three prefix digits and eight drawn ones make 11, for nine draws in all. With 16 prefixes, a raw
// draw of 22 gives index 6, "138".
QString mobileNumber(Dice& dice) {
  static const QStringList prefixes = {"130", "131", "133", "135", "136", "137", "138", "139",
                                       "150", "151", "158", "159", "177", "186", "188", "189"};
  QString number = dice.pick(prefixes);
  for (int i = 0; i < 8; ++i) number += QChar(u'0' + dice.below(10));
  return number;
}

// Uses three draws: a place, a road and a house number from 1 to 399, giving for example
// 城东区人民路12号.
QString address(Dice& dice) {
  return dice.pick(words::places()) + QStringLiteral("区") + dice.pick(words::roads()) +
         QString::number(dice.between(1, 399)) + QStringLiteral("号");
}

// Hashes the characters in base 31; unsigned overflow simply wraps. The remainder lies in 0 to
// 899999, so adding 100000 keeps the result at six digits. "AB" gives 65 * 31 + 66 = 2081, hence
// 102081, and an empty address gives 100000. Equal addresses share a postcode, and different ones
// may too.
QString postcode(const QString& address) {
  quint32 h = 0;
  for (const QChar c : address) h = h * 31 + c.unicode();
  return QString::number(100000 + h % 900000);
}

}  // namespace demo
