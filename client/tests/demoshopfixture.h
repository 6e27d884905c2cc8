// A client started up as 超级用户 against a real server that holds the small demo shop.
#pragma once

#include "clientfixture.h"

#include "server/demo/demodata.h"
#include "server/records/methods.h"

class DemoShopTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    {
      demo::DemoServer demoServer(root.path());
      demo::generate(demoServer.session(), demo::smallSizes(), 7);
    }
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
  }
  transport::ClientConnection& connection() { return module->SocketConnection1; }
};
