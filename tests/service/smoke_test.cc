/*
 * Both version getters must return the same text and the very same pointer.
 */
#include <gtest/gtest.h>

#include "service/ssp.h"
#include "support/fake_host.h"

TEST(ServiceSmoke, VersionText) {
    EXPECT_STREQ(HttpApiGetVersion(), "ZOR 1.4.2 (HTTP)");
    EXPECT_EQ(HttpApiGetVersion(), HttpApiGetTestVersion());
}
