/*
 * Binds four window names to handlers for the command table; each handler builds its window on the
 * main widget and runs it modally.
 */
#include "exchangecommands.h"

#include "tfdcalldata.h"
#include "tffdtozb.h"
#include "importwindows.h"

#include "client/commands/commandtable.h"

namespace exchange {

namespace {

template <typename Window>
client::CommandHandler opener() {
  return [](client::Shell& main, const client::Command&) {
    // A local object, so every command starts with a fresh window that is destroyed when exec
    // returns.
    Window w(main.mainWidget());
    w.exec();
  };
}

}  // namespace

void registerExchangeWindows() {
  client::registerCommandWindow(QStringLiteral("TFdcalldata"), opener<TFdcalldata>());
  client::registerCommandWindow(QStringLiteral("TFfdtozb"), opener<TFfdtozb>());
  // The imports test their rights when the import starts.
  client::registerCommandWindow(QStringLiteral("TFgetfddata"), opener<TFgetfddata>());
  client::registerCommandWindow(QStringLiteral("TFdralldata"), opener<TFdralldata>());
}

}  // namespace exchange
