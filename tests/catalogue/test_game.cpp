// Game lists: the case-insensitive order, the map file, the ROM list file
// and the directory scan.
#include <sys/stat.h>

#include <memory>

#include "catalogue_fixture.h"
#include "support/logfile.h"

using Marvane::Emulator;
using Marvane::Game;
using Marvane::nocase_less;

namespace {

// Counts how often an Emulator polls its listener while it loads settings, map and games.
struct Counting_Listener : Marvane::Emulator_Listener {
    void poll_emulator_listener() override { ++polls; }
    int polls = 0;
};

// Each helper writes its config files and builds the Emulator at once, so every list is loaded
// before the test looks at it.
class Game_List_Test : public Catalogue_Test {
protected:
    // Emulator "Lst" taking its games from config/Lst.rom and its full names
    // from config/lst.map.
    std::unique_ptr<Emulator> rom_list_emulator(const std::string& roms, const std::string& map,
                                                Marvane::Emulator_Listener* listener = nullptr)
    {
        write_emulator("Lst", "name=List\nexecutable=emu\nuse_rom_file=yes\nmap_file=lst.map\n");
        write_file("config/Lst.rom", roms);
        write_file("config/lst.map", map);
        return std::make_unique<Emulator>("Lst", "", listener);
    }
    std::unique_ptr<Emulator> scanning_emulator()
    {
        // Two extensions separated by a blank; games come from scanning the roms directory rather
        // than from a list.
        write_emulator("Scan", "name=Scan\nexecutable=emu\nrom_extension=zip 7z\nrom_directory=roms\n");
        return std::make_unique<Emulator>("Scan", "", nullptr);
    }
    // ROM names joined with "|" in list order, so an empty name shows as a leading "|".
    static std::string rom_names(const Emulator& emu) { return joined(emu, &Game::get_rom_name); }
};

}  // namespace

TEST(Nocase_Less, OrdersIgnoringCaseWithPrefixesFirst)
{
    nocase_less less;
    // A string that is a prefix of another, ignoring case, orders first.
    EXPECT_TRUE(less("AB", "abc"));
    EXPECT_TRUE(less("abc", "ABCD"));
    EXPECT_FALSE(less("abc", "AB"));
    EXPECT_TRUE(less("apple", "Zoo"));
    EXPECT_FALSE(less("Zoo", "apple"));
    // The empty string precedes any non-empty one.
    EXPECT_TRUE(less("", "a"));
    // Equal ignoring case: neither orders first.
    EXPECT_FALSE(less("pac-man", "Pac-Man"));
    EXPECT_FALSE(less("Pac-Man", "pac-man"));
    EXPECT_FALSE(less("zed", "ZED"));  // the last letter folds too
    EXPECT_FALSE(less("ZED", "zed"));
}

TEST(Nocase_Less, ComparesUpperCasedSignedBytes)
{
    nocase_less less;
    // Upper-casing puts letters before '_' (0x5F); lower-casing would not.
    EXPECT_TRUE(less("apple", "_under"));
    EXPECT_FALSE(less("_under", "apple"));
    // Bytes from 0x80 up are negative and come before every 7-bit character.
    EXPECT_TRUE(less("\xC9tude", "Aardvark"));
    // 0xFF is -1, below the blank at 32.
    EXPECT_TRUE(less("\xFF", " "));
    EXPECT_FALSE(less("Aardvark", "\xC9tude"));
    // They are no letters: 0xE1 is not 0xC1 folded, although 0x61 is 'a'.
    EXPECT_TRUE(less("\xC1", "\xE1"));
    // Non-letters are not folded: '[' (0x5B) and '{' (0x7B) stay apart.
    EXPECT_TRUE(less("[", "{"));
}

TEST_F(Game_List_Test, MapFileLinesFollowTheirForm)
{
    const std::string map =
        "  pacman   \"Pac-Man\"\n"
        "galaga junk \"Galaga\" tail\r\n"
        "digdug\"Dig Dug\"\n"  // no blank after the ROM name: skipped
        "frogger\n"            // ROM name only: skipped
        "nothing \"\"\n"       // empty full name
        "lonely \"\n"          // only quote is the last character: skipped
        "dup \"First\"\n"
        "\n   \t\n"
        "dup \"Second\"\n"
        "Mspac \"Ms. Pac-Man\"\n"  // does not apply to mspac
        "noquote text\n";
    auto emu = rom_list_emulator("pacman galaga digdug frogger nothing lonely dup mspac noquote", map);
    // The ROM name stands in as full name where no usable map line applies (digdug, frogger,
    // lonely, mspac, noquote). The galaga line shows that text before the first quote and after
    // the closing one is ignored. "nothing" gets the empty full name, which sorts first and gives
    // the leading "|"; of the two dup lines the later applies; "Mspac" differs in case and so does
    // not match mspac.
    EXPECT_EQ(full_names(*emu), "|digdug|frogger|Galaga|lonely|mspac|noquote|Pac-Man|Second");
}

TEST_F(Game_List_Test, LastMapLineWithoutLineFeedCounts)
{
    // No trailing line feed.
    auto emu = rom_list_emulator("a", "a \"Alpha\"");
    EXPECT_EQ(full_names(*emu), "Alpha");
}

TEST_F(Game_List_Test, FullNamesEqualIgnoringCaseKeepTheLaterGame)
{
    // aa and bb have full names equal ignoring case, so only one survives: bb, which comes later.
    auto emu = rom_list_emulator("zz aa bb", "aa \"pac-man\"\nbb \"Pac-Man\"\nzz \"Zed\"\n");
    std::vector<Game*> games;
    emu->get_game_list(games);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0]->get_rom_name(), "bb");
    EXPECT_EQ(games[0]->get_full_name(), "Pac-Man");
    EXPECT_EQ(games[1]->get_full_name(), "Zed");
    // The same ROM listed twice is also one game.
    auto twice = rom_list_emulator("a a", "");
    EXPECT_EQ(twice->number_of_games(), 1u);
}

TEST_F(Game_List_Test, RomListTokensSplitAtAnyWhiteSpace)
{
    EXPECT_EQ(rom_names(*rom_list_emulator("a b\nc\n", "")), "a|b|c");
    // Tab, carriage return, line feed, vertical tab and form feed all separate names, and leading
    // separators give no empty name.
    EXPECT_EQ(rom_names(*rom_list_emulator("\t x\r\ny\v\fz", "")), "x|y|z");
    EXPECT_EQ(rom_list_emulator("", "")->number_of_games(), 0u);
    // Separators alone give no game.
    EXPECT_EQ(rom_list_emulator("\n \n\t\n", "")->number_of_games(), 0u);
}

TEST_F(Game_List_Test, RomListGamesHaveNoExtension)
{
    // In a ROM list the dot is part of the name: nothing is split off as extension.
    auto emu = rom_list_emulator("pacman.zip", "");
    std::vector<Game*> games;
    emu->get_game_list(games);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]->get_rom_name(), "pacman.zip");
    EXPECT_EQ(games[0]->get_extension(), "");
}

TEST_F(Game_List_Test, ListsLongerThanOneReadBlockLoseNoWordAndNoLine)
{
    // 20 000 names cross the reader's block boundaries at many offsets.
    std::string roms, map;
    // Separators of one to four bytes vary where each name ends relative to a block.
    const char* seps[] = {" ", "\n", "\t", "  \r\n"};
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        // Zero padding to five digits makes the case-insensitive order of names the numeric order,
        // so games[i] can be checked against i.
        snprintf(name, sizeof name, "r%05d", i);
        roms += std::string(name) + seps[i % 4];
        // Each name gets a map line, and the full names "Title rNNNNN" keep the same order.
        map += std::string(name) + " \"Title " + name + "\"\n";
    }
    auto emu = rom_list_emulator(roms, map);
    std::vector<Game*> games;
    emu->get_game_list(games);
    ASSERT_EQ(games.size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "r%05d", i);
        ASSERT_EQ(games[i]->get_rom_name(), name);
        ASSERT_EQ(games[i]->get_full_name(), std::string("Title ") + name);
    }
}

TEST_F(Game_List_Test, HugeLinesTokensAndNulBytesLoad)
{
    const std::string long_title(100000, 'x');
    const std::string long_token(10 * 1024 * 1024, 'r');
    // A 100 000-byte title, then a 100 000-byte line without quotes, which only has to be skipped.
    std::string map = "big \"" + long_title + "\"\n" + std::string(100000, 'y') + "\n";
    // The explicit length 17 keeps the NUL inside the ROM name; read as a plain C string the
    // literal would end at it.
    map += std::string("nul\0x \"With NUL\"\n", 17);
    map += "ok \"Fine\"\n";
    // Four ROMs: a 10 MiB name with no map line, big, ok and the name holding a NUL.
    std::string roms = long_token + "\nbig ok " + std::string("nul\0x", 5) + "\n";
    auto emu = rom_list_emulator(roms, map);
    std::vector<Game*> games;
    emu->get_game_list(games);
    // Sorted by full name: "Fine" (ok), the run of 'r's, "With NUL", then the run of 'x's.
    ASSERT_EQ(games.size(), 4u);
    EXPECT_EQ(games[0]->get_full_name(), "Fine");
    EXPECT_EQ(games[1]->get_rom_name(), long_token);
    EXPECT_EQ(games[2]->get_full_name(), "With NUL");
    EXPECT_EQ(games[3]->get_full_name(), long_title);
}

TEST_F(Game_List_Test, MissingRomListLogsAnErrorAndLeavesNoGames)
{
    std::filesystem::create_directory("logs");
    // The log has to be open before the Emulator is built, since loading is where the error is
    // logged.
    LogFile::open_log_file("logs/marvo.log");
    write_emulator("Lst", "name=List\nexecutable=emu\nuse_rom_file=yes\n");
    Emulator emu("Lst", "", nullptr);
    // The missing list leaves no games, but the settings still apply: name() comes from the
    // config.
    EXPECT_EQ(emu.number_of_games(), 0u);
    EXPECT_EQ(emu.name(), "List");
    EXPECT_NE(read_file("logs/marvo.log").find("[Err ] Could not open ROM file: config/Lst.rom\n"), std::string::npos);
}

TEST_F(Game_List_Test, DirectoriesWhereListsBelongAreSkipped)
{
    std::filesystem::create_directory("logs");
    LogFile::open_log_file("logs/marvo.log");
    // Directories stand where the ROM list and the map file are expected.
    std::filesystem::create_directory("config/Lst.rom");
    std::filesystem::create_directory("config/lst.map");
    write_emulator("Lst", "name=List\nexecutable=emu\nuse_rom_file=yes\nmap_file=lst.map\n");
    Emulator emu("Lst", "", nullptr);
    EXPECT_EQ(emu.number_of_games(), 0u);
    // A directory in place of the ROM list is reported like a missing file.
    EXPECT_NE(read_file("logs/marvo.log").find("Could not open ROM file: config/Lst.rom"), std::string::npos);
}

TEST_F(Game_List_Test, DirectoryScanTakesConfiguredExtensionsCaseSensitively)
{
    // c.ZIP differs in case, d has no extension and e.zip.bak ends in bak, so none is taken;
    // x.y.zip gives ROM name "x.y", the extension being what follows the last dot, and ".zip"
    // gives the empty ROM name.
    for (const char* f : {"a.zip", "b.7z", "c.ZIP", "d", "e.zip.bak", "x.y.zip", ".zip"})
        write_file(std::string("roms/") + f, "");
    std::filesystem::create_directory("roms/sub.7z");  // directories count alike
    auto emu = scanning_emulator();
    std::vector<Game*> games;
    emu->get_game_list(games);
    // The empty name from ".zip" sorts first: the games are "", a, b, sub and x.y.
    EXPECT_EQ(rom_names(*emu), "|a|b|sub|x.y");
    ASSERT_EQ(games.size(), 5u);
    EXPECT_EQ(games[1]->get_extension(), "zip");
    EXPECT_EQ(games[2]->get_extension(), "7z");
    EXPECT_EQ(games[4]->get_extension(), "zip");
    EXPECT_TRUE(emu->is_valid_extension("zip"));
    EXPECT_FALSE(emu->is_valid_extension("ZIP"));
    // The empty extension is not valid here, where no empty token is configured.
    EXPECT_FALSE(emu->is_valid_extension(""));
}

TEST_F(Game_List_Test, EntriesWithLineBreaksAreNeverGames)
{
    // The batch file is line-based: such a name could not be handed over.
    for (const char* f : {"ok.zip", "line\nfeed.zip", "carriage\rreturn.zip", "end\n.zip", "\r.7z"})
        write_file(std::string("roms/") + f, "");
    std::filesystem::create_directory("roms/sub\ndir.7z");
    // Only ok.zip remains: every name holding a line feed or carriage return, file or directory,
    // is dropped.
    EXPECT_EQ(rom_names(*scanning_emulator()), "ok");
    // In a ROM list both are separators, so no token can hold them.
    EXPECT_EQ(rom_names(*rom_list_emulator("a\rb\nc", "")), "a|b|c");
}

TEST_F(Game_List_Test, EmptyExtensionTokenTakesNamesWithoutADotButNotTheDirectoryItself)
{
    for (const char* f : {"a.zip", "d", "e.7z"})
        write_file(std::string("roms/") + f, "");
    std::filesystem::create_directory("roms/unzipped");
    // The token "" stands for names without a dot, while a.zip still matches zip.
    write_emulator("Bare", "name=Bare\nexecutable=emu\nrom_extension=zip \"\"\nrom_directory=roms\n");
    Emulator emu("Bare", "", nullptr);
    // d and the directory unzipped have no dot and are taken; e.7z is not, its extension being
    // unconfigured.
    EXPECT_EQ(rom_names(emu), "a|d|unzipped");
}

TEST_F(Game_List_Test, MissingRomDirectoryGivesNoGames)
{
    auto emu = scanning_emulator();
    // Construction still succeeds; the emulator simply has no games.
    EXPECT_EQ(emu->number_of_games(), 0u);
}

TEST_F(Game_List_Test, RomListEmulatorAcceptsNoExtension)
{
    auto emu = rom_list_emulator("a", "");
    // With a ROM list no extension is valid, the empty one included.
    EXPECT_FALSE(emu->is_valid_extension("zip"));
    EXPECT_FALSE(emu->is_valid_extension(""));
}

TEST_F(Game_List_Test, ListenerIsPolledAfterSettingsEachMapEntryAndEachGame)
{
    Counting_Listener listener;
    auto emu = rom_list_emulator("a b", "a \"A\"\nbad\nb \"B\"\nc \"C\"\n", &listener);
    // One poll after the settings, one per usable map line (a, b and c; "bad" has no quote) and
    // one per game (a, b); c's line counts even though c is not listed.
    EXPECT_EQ(listener.polls, 1 + 3 + 2);
}

TEST_F(Game_List_Test, GetGameListOverwritesEarlierContents)
{
    auto emu = rom_list_emulator("b a", "");
    Game dummy("x", "x", "");
    // Seven stale pointers that must be replaced, not appended to.
    std::vector<Game*> games(7, &dummy);
    emu->get_game_list(games);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0]->get_rom_name(), "a");
    // The list comes back sorted: a before b despite "b a".
    EXPECT_EQ(games[1]->get_rom_name(), "b");
}

TEST_F(Game_List_Test, ListOrderMatchesNocaseLessForTrickyNames)
{
    // Long shared prefixes, case differences inside and after the first 16
    // bytes, bytes from 0x80 up, and names that end where others go on.
    const std::vector<std::string> titles = {"Street Fighter II (World)",
                                             "STREET FIGHTER II (world) 2",
                                             "street fighter ii",
                                             "Street Fighter",
                                             "Street Fighter II \x80",
                                             "Street Fighter II",
                                             "a\x80",
                                             "a",
                                             "A\x80\x80",
                                             "\x80",
                                             "",
                                             "_",
                                             "Z",
                                             "abcdefghijklmnop",
                                             "ABCDEFGHIJKLMNOPq",
                                             "abcdefghijklmnoP",
                                             "abcdefgh",
                                             "abcdefgh\x80\x80"};
    std::string roms, map;
    for (size_t i = 0; i < titles.size(); ++i) {
        // ROM names r0, r1, ... carry each title's index; r5 is "Street Fighter II".
        std::string rom(1, 'r');
        rom += std::to_string(i);
        roms += rom + "\n";
        map += rom + " \"" + titles[i] + "\"\n";
    }
    auto emu = rom_list_emulator(roms, map);
    std::vector<Game*> games;
    emu->get_game_list(games);
    nocase_less less;
    // Strictly increasing neighbours also prove that no two kept names are equal ignoring case.
    for (size_t i = 1; i < games.size(); ++i)
        EXPECT_TRUE(less(games[i - 1]->get_full_name(), games[i]->get_full_name()))
            << i << ": " << games[i - 1]->get_full_name() << " / " << games[i]->get_full_name();
    // Equal ignoring case: "street fighter ii" and "Street Fighter II" are
    // one game, the later one.
    EXPECT_EQ(games.size(), titles.size() - 2);  // also "abcdefghijklmnop" ~ "abcdefghijklmnoP"
    for (Game* g : games) {
        // A name neither less nor greater than "STREET FIGHTER II" is equal to it ignoring case.
        if (less(g->get_full_name(), "STREET FIGHTER II") || less("STREET FIGHTER II", g->get_full_name()))
            continue;
        // Of "street fighter ii" (r2) and "Street Fighter II" (r5), the later r5 is kept.
        EXPECT_EQ(g->get_rom_name(), "r5");
    }
}

TEST_F(Game_List_Test, MapLookupTellsApartNamesWithOneLongPrefix)
{
    // The lookup orders by the first eight bytes first: names that share
    // them, a shorter one, one absent from the map and a repeated line.
    const std::string map =
        "abcdefgh2 \"Two\"\nabcdefgh \"Base\"\nabcdefgh1 \"One\"\n"
        "abcdefgh2 \"Two again\"\nzz \"Last\"\nabcdefgi \"Next\"\n";
    auto emu = rom_list_emulator("abcdefgh1 abcdefgh abcdefgh15 abcdefgh2 abcdefgi aaa zz", map);
    // abcdefgh15 must not pick up abcdefgh1's line, so it keeps its ROM name; abcdefgh2 takes the
    // later "Two again"; aaa has no line at all.
    EXPECT_EQ(full_names(*emu), "aaa|abcdefgh15|Base|Last|Next|One|Two again");
}

TEST_F(Game_List_Test, LaterMapLineWinsAcrossAHugeFile)
{
    // Far more lines than the loader sorts in one batch.
    std::string map = "dup \"First\"\nkeep \"Kept\"\n";
    // %06d keeps every name at seven bytes and distinct; f123456 is one of them.
    for (int i = 0; i < 300000; ++i) {
        char line[32];
        snprintf(line, sizeof line, "f%06d \"F\"\n", i);
        map += line;
    }
    map += "dup \"Second\"\n";
    auto emu = rom_list_emulator("dup keep f123456", map);
    // dup's first line sits at the start and its second at the very end; the end one wins.
    EXPECT_EQ(full_names(*emu), "F|Kept|Second");
}
