// The program's resources registered for its module for the length of one test.
#pragma once

#include "os/res/res.h"
#include "resources/program_resources.h"

#include <gtest/gtest.h>

struct ProgramResources : ::testing::Test {
    HMODULE module = GetModuleHandleW(nullptr);
    void SetUp() override { ASSERT_TRUE(resources::registerProgramResources()); }
    void TearDown() override { port::res::unregisterModule(module); }
};
