// The op "sms": the text-message gateway reached by the server for its clients, with the gateway
// account whose password only the server keeps (table smsaccount).
#pragma once

namespace admin {

void registerSms();

}  // namespace admin
