/*
 * Checks quote_rom_path: plain path characters pass unchanged, spaces take double quotes, ; and $
 * take single quotes, and empty stays empty.
 */
#include "support/shellword.h"

#include <gtest/gtest.h>

TEST(Quote_Rom_Path, QuotesOnlyWhatTheShellWouldRead)
{
    EXPECT_EQ(quote_rom_path("roms/pac-man_1.2,v+x@y%z=w:q.zip"), "roms/pac-man_1.2,v+x@y%z=w:q.zip");
    EXPECT_EQ(quote_rom_path("My Roms/a b.zip"), "\"My Roms/a b.zip\"");
    EXPECT_EQ(quote_rom_path("a;b.zip"), "'a;b.zip'");
    EXPECT_EQ(quote_rom_path("My Roms/$x.zip"), "'My Roms/$x.zip'");
    // A single quote inside single quotes is written as '\'' so the shell reads one literal quote.
    EXPECT_EQ(quote_rom_path("x'y.zip"), "'x'\\''y.zip'");
    EXPECT_EQ(quote_rom_path(""), "");
}
