#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

/**
    Switches the process to a comma-decimal locale, the way a host running in
    German or French may, and back afterwards. Skips when the locale is not
    installed.
*/
class CommaDecimalLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::setlocale (LC_ALL, nullptr);
        try { previousGlobal = std::locale::global (std::locale ("de_DE.UTF-8")); }
        catch (const std::runtime_error&) { GTEST_SKIP() << "de_DE.UTF-8 is not installed"; }
        std::setlocale (LC_ALL, "de_DE.UTF-8");
    }

    void TearDown() override
    {
        std::setlocale (LC_ALL, previous.c_str());
        std::locale::global (previousGlobal);
    }

    std::string previous;
    std::locale previousGlobal { std::locale::classic() };
};
