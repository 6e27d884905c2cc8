// The shop-wide settings that the system configuration window edits and xtpz stores: every group
// and key, the window control whose value is stored (also the item name xtpz receives), the form of
// the value and what the window shows while the row does not exist. Rows are in the order in which
// xtpz writes them.
#pragma once

#include "platform/db/database.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace common {

enum class SettingForm {
  Text,         // free text, stored as typed
  Lines,        // text of several lines, each ended by CR LF
  Flag,         // "true" or "false"; a check box item other than exactly "true" stores "false"
  WholeNumber,  // decimal whole number, stored as typed
  Decimal,      // decimal number, stored as typed
  Time,         // "hh:nn:ss"
  Counter,      // an auto-number counter: shown 0 without a row; a row xtpz creates takes the number sent
  MemberLevel,  // "" or one of "一级会员" … "七级会员"
  DiscountBasis,  // "按消费积分打折" or "按会员级别打折", from RadioButton1
};

struct CatalogueSetting {
  QString group;
  QString key;
  QString control;       // the window control; the item name in xtpz's text
  SettingForm form;
  QString whenMissing;   // what the window shows while the row does not exist
  QString paramControl;  // the control whose value goes into f_param; empty for most
};

// The 77 settings in xtpz's order: group by group as SettingsGroups() lists them.
const QList<CatalogueSetting>& SettingsCatalogue();
// The eight groups in the order xtpz writes them.
const QStringList& SettingsGroups();

// The single settings rows that clients store through writeinfo (系统配置信息录入), by group: the
// message texts of 短信管理 (the empty key holds the template of the other kinds), the range the date
// dialog 日期录入 keeps, the operation guide's start-up choice, the export windows' choices and the import windows' folders. The server stores these pairs alone
// and answers "false" for any other, which would let every operator change any setting (the gateway
// account is stored by the op "sms", once the gateway accepted it); the client sends no other.
// Keys compare without regard to case.
const QHash<QString, QStringList>& WriteinfoSettings();
bool IsWriteinfoSetting(const QString& group, const QString& key);
// The right a writer of a group's pairs must hold (the exchange windows' rows under their window's
// right); empty: none.
QString WriteinfoSettingRight(const QString& group);

// DiscountTier: a row of group 打折配置 other than its seven named keys.
inline constexpr const char* kDiscountGroup = "打折配置";
bool IsDiscountTierKey(const QString& key);
const QStringList& DiscountNamedKeys();

struct DiscountTier {
  QString threshold;  // the customer points at or above which the tier applies (name)
  QString rate;       // the discount rate (f_value)
};
// The tiers in the order xtpz wrote them (by id): the first is member level 一级会员.
QList<DiscountTier> ReadDiscountTiers(db::Connection& c);

// The texts of the two discount bases.
inline constexpr const char* kBasisPoints = "按消费积分打折";
inline constexpr const char* kBasisLevel = "按会员级别打折";

}  // namespace common
