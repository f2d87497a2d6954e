#include "TestDb.h"
#include "platform/db/Schema.h"

using namespace qelta;
using namespace qelta::db;

class SchemaTest : public test::BothBackends {};
QELTA_BOTH_BACKENDS(SchemaTest);

TEST_P(SchemaTest, UpgradeIsIdempotentAndDemoLoadsOnce) {
    EXPECT_EQ(Schema::currentVersion(conn()), Schema::latestVersion());
    EXPECT_TRUE(Schema::upgrade(conn()).isEmpty());
    EXPECT_TRUE(Schema::loadDemo(conn()));
    EXPECT_FALSE(Schema::loadDemo(conn()));
    EXPECT_GE(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA").scalar().toInt(), 1);
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.CONFIG_QELTA").scalar().toInt(), 1);
}
