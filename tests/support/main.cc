/*
 * Runs the GoogleTest tests after installing the fake host listener.
 */
#include <gtest/gtest.h>

#include "support/fake_host.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zortest::InstallFakeHostListener();
    return RUN_ALL_TESTS();
}
