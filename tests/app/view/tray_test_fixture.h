#pragma once

#include <gtest/gtest.h>

#include "platform/ui/window.h"
#include "tests/platform/ui/fake_tray_shell.h"

// Tests of tray icons: a fake notification area and the frame window the icons report to.
class TrayTest : public testing::Test {
protected:
    void SetUp() override { InstallTrayShell(&shell); }
    void TearDown() override { InstallTrayShell(nullptr); }

    FakeTrayShell shell;
    CWnd frame;
};
