#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

/** The X input focus is one for every window on a display, and the tests running beside this
    one open windows that take it. A test that needs the focus held through several steps runs
    on a display of its own: its ctest entry "<test>.OwnDisplay" (fellmoor_add_own_display_test)
    starts one and sets FELLMOOR_OWN_DISPLAY; on the shared display the test skips. */
namespace testsupport
{
inline bool onOwnDisplay() { return std::getenv ("FELLMOOR_OWN_DISPLAY") != nullptr; }
} // namespace testsupport

#define FELLMOOR_SKIP_UNLESS_OWN_DISPLAY()                                                         \
    if (! testsupport::onOwnDisplay())                                                           \
    GTEST_SKIP() << "needs the X focus to itself; ctest runs it on a display of its own as <test>.OwnDisplay"
