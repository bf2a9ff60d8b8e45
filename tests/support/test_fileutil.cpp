/*
 * Tests the configuration reader and writer and the path helpers of fileutil, through their public
 * calls, on files in a scratch folder made for each test. A Config_File hands out sections the
 * caller owns. A section reads the file as it is on disk, and the values set through it reach the
 * disk only when the section is deleted, so the helpers below wrap sections in unique_ptr and take
 * a fresh Config_File for each single read or write. The writing tests check that a save keeps the
 * lines it did not change, the line ends, the byte order mark, the mode, owner, access list and
 * link of the file, and that a failed save leaves the old file whole and logs a warning, read back
 * through Captured_Log. Several cases differ for root and for other users and branch on geteuid.
 */
#include "support/fileutil.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <memory>
#include <random>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/logfile.h"
#include "support/savefile.h"
#include "support/scratch_dir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Section = std::unique_ptr<Config_Section>;

// get_section gives a raw pointer that the caller must delete, and deleting it is what writes its
// changes. The unique_ptr therefore decides when a test's values are saved.
Section section_of(Config_File& file, const std::string& name)
{
    return Section(file.get_section(name));
}

// get_string_list gives a newly allocated vector. The copy is returned, and the original is freed
// when list goes out of scope.
std::vector<std::string> list_of(Config_Section& section, const std::string& key)
{
    std::unique_ptr<std::vector<std::string>> list(section.get_string_list(key));
    return *list;
}

// Reads one value from a file with a fresh Config_File.
std::string read_value(const std::string& path, const std::string& section, const std::string& key)
{
    // A new Config_File for each call means the value comes from what is on disk now, never from a
    // section still alive elsewhere.
    Config_File file(path);
    return section_of(file, section)->get_string(key, "<default>");
}

// The section is a temporary of the full expression, so it is deleted, and the file written,
// before set_value returns.
void set_value(const std::string& path, const std::string& section, const std::string& key, const std::string& value)
{
    Config_File file(path);
    section_of(file, section)->set_string(key, value);
}

// The program's log, kept in a directory of its own while a test runs.
class Captured_Log {
public:
    // Swaps the program's global log for one in this object's own folder. dir_ is built before the
    // body runs, so its path already exists.
    Captured_Log() { LogFile::vx_log = new LogFile::Log_File(dir_ / "marvo.log"); }
    ~Captured_Log()
    {
        // The log goes in the body, before dir_'s destructor removes the folder, so the log file
        // is closed before its folder is deleted.
        delete LogFile::vx_log;
        LogFile::vx_log = nullptr;
    }
    // The whole log as written so far.
    std::string text() const { return read_file(dir_ / "marvo.log"); }

private:
    Scratch_Dir dir_;
};

// What stat says of a file (all zero when it cannot).
struct stat stat_of(const std::string& path)
{
    // Zeroed first, so a failed stat returns all fields zero.
    struct stat info {};
    // EXPECT rather than ASSERT, because the function must still return a value. The caller's own
    // check then fails on the zero fields.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Tests use this count to show that a save left no temporary file beside the one it wrote.
size_t entries_in(const std::string& directory)
{
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

TEST(Config_Read, AMissingFileGivesEveryDefault)
{
    Scratch_Dir dir;
    Config_File file(dir / "absent.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_string("name", "fallback"), "fallback");
    EXPECT_EQ(main->get_int("count", -5), -5);
    // A missing key gives back whichever default is passed, so a true default and a false default
    // both come back unchanged.
    EXPECT_TRUE(main->get_bool("flag", true));
    EXPECT_FALSE(main->get_bool("flag", false));
    EXPECT_TRUE(list_of(*main, "list").empty());
    // Deleting the section is when a write would happen. Nothing was set, so the file must still
    // be absent afterwards.
    main.reset();
    EXPECT_FALSE(path_exists(dir / "absent.cfg"));  // reading never writes
}

TEST(Config_Read, SectionAndKeyNamesIgnoreCase)
{
    Scratch_Dir dir;
    // Section and key are written in upper case here and looked up in mixed case.
    write_file(dir / "mame.cfg", "[EMULATOR]\nNAME = MAME\nRom_Directory=roms\n");
    Config_File file(dir / "mame.cfg");
    Section emulator = section_of(file, "Emulator");
    EXPECT_EQ(emulator->get_string("name", ""), "MAME");
    EXPECT_EQ(emulator->get_file_name("rom_directory", ""), "roms");
    // Blanks around a looked-up key are ignored, but a prefix such as "nam" is no match.
    EXPECT_EQ(emulator->get_string(" name ", "none"), "MAME");
    EXPECT_EQ(emulator->get_string("nam", "none"), "none");
}

TEST(Config_Read, AnEmptyValueReadsLikeAMissingKey)
{
    Scratch_Dir dir;
    // Values of blanks alone, or of a tab, count as empty.
    write_file(dir / "a.cfg", "[Main]\ntext =\nnumber = \t\nflag=\nlist =   \n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_string("text", "def"), "def");
    EXPECT_EQ(main->get_int("number", 17), 17);
    EXPECT_TRUE(main->get_bool("flag", true));
    EXPECT_TRUE(list_of(*main, "list").empty());
}

TEST(Config_Read, OnlyTheExactWordYesIsTrue)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\na = yes\nb = Yes\nc = YES\nd = true\ne = 1\nf = yes please\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_TRUE(main->get_bool("a", false));
    // Case variants, other words that sound true, and "yes" with more text after it all read as
    // false, even with a true default. Only a missing or empty value gives the default.
    for (const char* key : {"b", "c", "d", "e", "f"}) {
        EXPECT_FALSE(main->get_bool(key, true)) << key;
    }
    EXPECT_TRUE(main->get_bool("missing", true));
}

TEST(Config_Read, IntegersReadLikeStrtol)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg",
               "[Main]\na = 42\nb = -7\nc = 0x1f\nd = words\ne = 12abc\nf = 99999999999\ng = -99999999999\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_int("a", 0), 42);
    EXPECT_EQ(main->get_int("b", 0), -7);
    // The hexadecimal prefix is honoured: 0x1f gives 31.
    EXPECT_EQ(main->get_int("c", 0), 31);
    // Text holding no number reads as 0, not as the default 5.
    EXPECT_EQ(main->get_int("d", 5), 0);
    // Digits are read up to the first other character, so "12abc" gives 12.
    EXPECT_EQ(main->get_int("e", 0), 12);
    // Values past the range of int are clamped: 99999999999 gives INT_MAX, and its negative gives
    // INT_MIN.
    EXPECT_EQ(main->get_int("f", 0), INT_MAX);
    EXPECT_EQ(main->get_int("g", 0), INT_MIN);
}

TEST(Config_Read, TokenListsFollowAllegrosRules)
{
    EXPECT_THAT(split_config_tokens("a \"b c\" d"), ElementsAre("a", "b c", "d"));
    // A # after a blank starts a comment. Inside a word, as in the next case, it does not.
    EXPECT_THAT(split_config_tokens("a b # c"), ElementsAre("a", "b"));
    EXPECT_THAT(split_config_tokens("#a b"), ElementsAre());
    EXPECT_THAT(split_config_tokens("a#b c"), ElementsAre("a#b", "c"));
    // Single quotes may hold a double quote, and "" is an empty token of its own.
    EXPECT_THAT(split_config_tokens("'x \"y' \"\" z"), ElementsAre("x \"y", "", "z"));
    // A closing quote ends a token even with no blank after it, so "ab"cd gives ab and cd.
    EXPECT_THAT(split_config_tokens("\"ab\"cd e"), ElementsAre("ab", "cd", "e"));
    // A quote that is never closed runs to the end of the text and keeps the trailing blanks.
    EXPECT_THAT(split_config_tokens("  \"open to the end  "), ElementsAre("open to the end  "));
    EXPECT_THAT(split_config_tokens("a\tb\t\tc"), ElementsAre("a", "b", "c"));

    std::string twenty;
    // Builds "w1 w2 ... w20 ", twenty tokens in all.
    for (int i = 1; i <= 20; ++i) {
        twenty.append("w").append(std::to_string(i)).append(" ");
    }
    std::vector<std::string> tokens = split_config_tokens(twenty);
    // Only the first sixteen tokens are kept.
    ASSERT_EQ(tokens.size(), 16u);
    EXPECT_EQ(tokens.front(), "w1");
    EXPECT_EQ(tokens.back(), "w16");

    // Only the first 255 characters count.
    std::vector<std::string> cut = split_config_tokens(std::string(250, 'x') + " yyyyyyyyyy zz");
    // 250 x's, one blank and four y's make 255 characters. So the second token is "yyyy", and "zz"
    // lies past the cut.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], "yyyy");
}

TEST(Config_Read, ListsComeFromTheFileAsNewVectors)
{
    Scratch_Dir dir;
    // The list drops what follows the #, and keeps the blank inside "Maze .cfg" and the quoted "x
    // y".
    write_file(dir / "a.cfg", "[Main]\nemulators = MAME \"Maze .cfg\" 'x y' # off\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_THAT(list_of(*main, "emulators"), ElementsAre("MAME", "Maze .cfg", "x y"));
    // The key is looked up in upper case. get_file_name_list also returns a new vector, owned
    // here.
    std::unique_ptr<std::vector<std::string>> names(main->get_file_name_list("EMULATORS"));
    EXPECT_THAT(*names, ElementsAre("MAME", "Maze .cfg", "x y"));
    EXPECT_TRUE(list_of(*main, "missing").empty());
}

TEST(Config_Read, CrLfLinesReadWithoutTheCarriageReturn)
{
    Scratch_Dir dir;
    // CR LF line ends, with backslashes in a value kept as they are.
    write_file(dir / "a.ini", "[CONFIG]\r\nMamePath=C:\\mame\\mame.exe\r\nUseCategories=yes\r\nlist=a b\r\n");
    Config_File file(dir / "a.ini");
    Section config = section_of(file, "config");
    EXPECT_EQ(config->get_string("mamepath", ""), "C:\\mame\\mame.exe");
    EXPECT_TRUE(config->get_bool("usecategories", false));
    EXPECT_THAT(list_of(*config, "list"), ElementsAre("a", "b"));
}

TEST(Config_Read, AByteOrderMarkBeforeTheFirstLineIsSkippedAndKept)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg",
               "\xEF\xBB\xBF"
               "a=0\n[Main]\n");
    // The mark is not part of the first key's name, so "a" of the unnamed section, looked up as
    // "", is found.
    EXPECT_EQ(read_value(dir / "a.cfg", "", "a"), "0");
    // The rewrite keeps the mark at the front of the file.
    set_value(dir / "a.cfg", "", "a", "1");
    EXPECT_EQ(read_file(dir / "a.cfg"),
              "\xEF\xBB\xBF"
              "a=1\n[Main]\n");
    write_file(dir / "b.cfg", "\xEF\xBB\xBF[Main]\r\na = 1\r\n");
    EXPECT_EQ(read_value(dir / "b.cfg", "main", "a"), "1");

    // A new key of the unnamed section goes after the mark.
    set_value(dir / "b.cfg", "", "top", "x");
    // The new key goes straight after the mark, with the CR LF ends the file already uses.
    EXPECT_EQ(read_file(dir / "b.cfg"),
              "\xEF\xBB\xBF"
              "top = x\r\n[Main]\r\na = 1\r\n");
    EXPECT_EQ(read_value(dir / "b.cfg", "main", "a"), "1");
    EXPECT_EQ(read_value(dir / "b.cfg", "", "top"), "x");
    // A file holding only the mark. The unnamed key comes first, then a blank line and the new
    // section, with LF ends since no line showed CR LF.
    write_file(dir / "c.cfg", "\xEF\xBB\xBF");
    set_value(dir / "c.cfg", "", "top", "x");
    set_value(dir / "c.cfg", "Main", "a", "1");
    EXPECT_EQ(read_file(dir / "c.cfg"),
              "\xEF\xBB\xBF"
              "top = x\n\n[Main]\na = 1\n");
}

TEST(Config_Read, RepeatedSectionsJoinAndTheFirstRepeatedKeyCounts)
{
    Scratch_Dir dir;
    // [main] reopens Main. Its a = 5 comes after a = 1 and loses, while its b is read as part of
    // Main.
    write_file(dir / "a.cfg", "[Main]\na = 1\na = 2\n[Other]\na = 3\n[main]\nb = 4\na = 5\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_int("a", 0), 1);
    EXPECT_EQ(main->get_int("b", 0), 4);
}

TEST(Config_Read, KeysBeforeTheFirstSectionFormTheUnnamedSection)
{
    Scratch_Dir dir;
    // The same key before any header and under [Main] are two separate values.
    write_file(dir / "a.sta", "selected_index = 3\n[Main]\nselected_index = 9\n");
    EXPECT_EQ(read_value(dir / "a.sta", "", "selected_index"), "3");
    EXPECT_EQ(read_value(dir / "a.sta", "Main", "selected_index"), "9");
}

TEST(Config_Read, LinesWithoutEqualsAndCommentsMeanNothing)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\njunk line\nkey\n# hidden = 1\n; hidden2 = 2\nreal = yes\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_string("junk line", "d"), "d");
    EXPECT_EQ(main->get_string("key", "d"), "d");
    // A commented-out key is not found under its name with the # either.
    EXPECT_EQ(main->get_string("# hidden", "d"), "d");
    EXPECT_EQ(main->get_string("hidden2", "d"), "d");
    EXPECT_TRUE(main->get_bool("real", false));
}

// ---------------------------------------------------------------------------
// Writing

TEST(Config_Write, NothingReachesTheDiskBeforeTheSectionIsDeleted)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\nvalue = 1\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    // The section sees its own change at once, while the disk still holds the old value.
    main->set_int("value", 2);
    main->set_string("added", "x");
    EXPECT_EQ(main->get_int("value", 0), 2);
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\nvalue = 1\n");
    main.reset();
    // The changed line is edited where it stands, and the new key is added at the end of its
    // section.
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\nvalue = 2\nadded = x\n");
}

TEST(Config_Write, SettingAValueInAMissingFileCreatesIt)
{
    Scratch_Dir dir;
    {
        Config_File file(dir / "new.sta");
        Section main = section_of(file, "Main");
        // Booleans are written as yes and no.
        main->set_bool("on", true);
        main->set_bool("off", false);
        main->set_int("n", -12);
    }
    // The missing file is created with the section header and the keys in the order they were set.
    EXPECT_EQ(read_file(dir / "new.sta"), "[Main]\non = yes\noff = no\nn = -12\n");
}

TEST(Config_Write, EveryLineTheProgramDidNotChangeIsKept)
{
    Scratch_Dir dir;
    const std::string before =
        "# marvo settings\n"
        "\n"
        "[Main]\n"
        "  Screen_Width=800   # keep my layout\n"
        "unknown_key = kept\n"
        "junk without equals\n"
        "; a comment\n"
        "\n"
        "[Sound]\n"
        "volume = 3\n";
    write_file(dir / "marvo.cfg", before);
    {
        Config_File file(dir / "marvo.cfg");
        Section main = section_of(file, "main");
        // The changed line keeps its leading blanks and its key's case, but everything after =,
        // trailing comment included, is replaced.
        main->set_int("screen_width", 1024);
        // The new key goes after the section's last line that is not blank, before the blank line
        // that parts it from [Sound].
        main->set_string("font_file", "slicker.ttf");
        // A section not in the file is added at the end, after a blank line.
        Section state = section_of(file, "MAME");
        state->set_int("selected_index", 4);
    }
    EXPECT_EQ(read_file(dir / "marvo.cfg"),
              "# marvo settings\n"
              "\n"
              "[Main]\n"
              "  Screen_Width=1024\n"
              "unknown_key = kept\n"
              "junk without equals\n"
              "; a comment\n"
              "font_file = slicker.ttf\n"
              "\n"
              "[Sound]\n"
              "volume = 3\n"
              "\n"
              "[MAME]\n"
              "selected_index = 4\n");
}

TEST(Config_Write, CrLfFilesStayCrLf)
{
    Scratch_Dir dir;
    // The last line has no end. The writer gives it CR LF before it appends Output.
    write_file(dir / "Config.ini", "[CONFIG]\r\nMamePath=mame\r\nOther=1");
    set_value(dir / "Config.ini", "CONFIG", "mamepath", "/usr/games/mame");
    set_value(dir / "Config.ini", "CONFIG", "Output", "out");
    EXPECT_EQ(read_file(dir / "Config.ini"), "[CONFIG]\r\nMamePath=/usr/games/mame\r\nOther=1\r\nOutput = out\r\n");
}

TEST(Config_Write, RoundTripsValuesWithQuotesHashesAndManyTokens)
{
    Scratch_Dir dir;
    std::string twenty;
    for (int i = 1; i <= 20; ++i) {
        // Builds "t1 t2 ... t20" with no trailing blank.
        twenty.append(i > 1 ? " t" : "t").append(std::to_string(i));
    }
    {
        Config_File file(dir / "a.cfg");
        Section main = section_of(file, "Main");
        main->set_string("quoted", "one \"two three\" 'four'");
        main->set_string("hash", "a b # c");
        main->set_string("many", twenty);
        // "Yes" is stored as written, so it reads back as false.
        main->set_string("caps", "Yes");
    }
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    EXPECT_EQ(main->get_string("quoted", ""), "one \"two three\" 'four'");
    EXPECT_THAT(list_of(*main, "quoted"), ElementsAre("one", "two three", "four"));
    EXPECT_EQ(main->get_string("hash", ""), "a b # c");
    EXPECT_THAT(list_of(*main, "hash"), ElementsAre("a", "b"));
    EXPECT_EQ(main->get_string("many", ""), twenty);
    // All twenty tokens are stored, but a list read still gives only sixteen.
    EXPECT_EQ(list_of(*main, "many").size(), 16u);
    EXPECT_FALSE(main->get_bool("caps", true));
}

TEST(Config_Write, AnEmptyValueIsWrittenAndReadsAsMissing)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\nname = old\n");
    set_value(dir / "a.cfg", "Main", "name", "");
    // The key is written with a blank after = and nothing else.
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\nname = \n");
    EXPECT_EQ(read_value(dir / "a.cfg", "Main", "name"), "<default>");
}

TEST(Config_Write, AValueCannotBreakIntoNewLines)
{
    Scratch_Dir dir;
    // CR and LF each become a blank, so the value stays on one line and no [Evil] section appears.
    set_value(dir / "a.cfg", "Main", "name", "x\n[Evil]\r\ny=1");
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\nname = x [Evil]  y=1\n");
    EXPECT_EQ(read_value(dir / "a.cfg", "Evil", "y"), "<default>");
}

TEST(Config_Write, ANameWithATrailingBlankFindsItsSectionAgain)
{
    Scratch_Dir dir;
    // The trailing blank of the section name is kept in the header, and the second save finds that
    // header instead of adding another.
    set_value(dir / "marvo.sta", "Maze ", "selected_index", "1");
    set_value(dir / "marvo.sta", "Maze ", "selected_index", "2");
    EXPECT_EQ(read_file(dir / "marvo.sta"), "[Maze ]\nselected_index = 2\n");
    EXPECT_EQ(read_value(dir / "marvo.sta", "Maze ", "selected_index"), "2");

    // Names are kept as written between the brackets and differ in more
    // than letter case; saving them all twice adds no section twice.
    const std::vector<std::string> names = {"Maze", " Maze", "MAZE ", "a]b", "[x]", "x]", "tab\t"};
    // Round 1 stores 10 to 16 and round 2 stores 20 to 26. The second round must update the
    // section each name got in the first.
    for (int round = 1; round <= 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            set_value(dir / "marvo.sta", names[i], "selected_index", std::to_string(round * 10 + i));
        }
    }
    // "MAZE " (index 2) finds the earlier [Maze ] because case is ignored, which is why that
    // section holds 22 and no [MAZE ] is added. Names that differ in blanks or brackets get
    // sections of their own.
    EXPECT_EQ(read_file(dir / "marvo.sta"),
              "[Maze ]\nselected_index = 22\n"
              "\n[Maze]\nselected_index = 20\n"
              "\n[ Maze]\nselected_index = 21\n"
              "\n[a]b]\nselected_index = 23\n"
              "\n[[x]]\nselected_index = 24\n"
              "\n[x]]\nselected_index = 25\n"
              "\n[tab\t]\nselected_index = 26\n");
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read_value(dir / "marvo.sta", names[i], "selected_index"), std::to_string(20 + i)) << names[i];
    }
    EXPECT_EQ(read_value(dir / "marvo.sta", "maze ", "selected_index"), "22");
    // "a" does not match [a]b], so a header is not cut at its first ].
    EXPECT_EQ(read_value(dir / "marvo.sta", "a", "selected_index"), "<default>");
}

TEST(Config_Write, RepeatedKeysChangeOnlyTheOneThatCounts)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\na = 1\na = 2\n\n[Other]\nx = 0\n[main]\na = 5\n");
    {
        Config_File file(dir / "a.cfg");
        Section main = section_of(file, "MAIN");
        main->set_int("a", 9);
        main->set_int("b", 3);
    }
    // Only the first a of the first [Main] changes. b is added after that part's last key, and the
    // later [main] is left alone.
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\na = 9\na = 2\nb = 3\n\n[Other]\nx = 0\n[main]\na = 5\n");
}

TEST(Config_Write, SectionsAliveTogetherSeeAndKeepEachOthersChanges)
{
    Scratch_Dir dir;
    write_file(dir / "marvo.sta", "[Main]\ncurrent_emu = 0\n");
    Config_File file(dir / "marvo.sta");
    // Three sections from one Config_File, two of them the same section under different case.
    Section outer = section_of(file, "Main");
    Section inner = section_of(file, "main");
    Section other = section_of(file, "MAME");
    inner->set_int("current_emu", 2);
    other->set_int("selected_index", 7);
    // A change made through one section is seen through the other at once.
    EXPECT_EQ(outer->get_int("current_emu", 0), 2);
    outer->set_int("song", 5);
    EXPECT_EQ(inner->get_int("song", 0), 5);

    // Deleting inner writes what inner set, current_emu, but not song, which outer set. Each
    // section saves its own changes when it goes.
    inner.reset();
    EXPECT_EQ(read_file(dir / "marvo.sta"), "[Main]\ncurrent_emu = 2\n");
    other.reset();
    outer.reset();
    // The later saves keep what the earlier one wrote, and add song and the new [MAME].
    EXPECT_EQ(read_file(dir / "marvo.sta"), "[Main]\ncurrent_emu = 2\nsong = 5\n\n[MAME]\nselected_index = 7\n");
    // A section taken later reads the file afresh.
    EXPECT_EQ(section_of(file, "mame")->get_int("selected_index", 0), 7);
}

TEST(Config_Write, TheLastValueSetWinsWhicheverSectionGoesLast)
{
    Scratch_Dir dir;
    Config_File file(dir / "marvo.sta");
    // Neither section exists on disk yet. Both set the same key.
    Section outer = section_of(file, "Main");
    Section inner = section_of(file, "MAIN");
    outer->set_int("song", 1);
    inner->set_int("song", 2);
    // outer reads inner's later value, not the 1 it set itself.
    EXPECT_EQ(outer->get_int("song", 0), 2);
    inner.reset();
    // inner is saved first and creates the header with its own spelling [MAIN]. outer, saved last,
    // writes the 2 it last read, not the 1 it set.
    outer.reset();
    // What both sections read before they went is what the file keeps.
    EXPECT_EQ(read_file(dir / "marvo.sta"), "[MAIN]\nsong = 2\n");
}

TEST(Config_Write, ChangesOnDiskMadeMeanwhileAreKept)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "[Main]\na = 1\n");
    Config_File file(dir / "a.cfg");
    Section main = section_of(file, "Main");
    main->set_int("a", 2);
    // Another writer adds b between the set and the save. The save reads the disk again and keeps
    // b.
    set_value(dir / "a.cfg", "Main", "b", "other writer");
    main.reset();
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\na = 2\nb = other writer\n");
}

TEST(Config_Write, AnInterruptedWriteLeavesTheOldFileWhole)
{
    Scratch_Dir dir;
    const std::string old = "[Main]\nkeep = me\n";
    write_file(dir / "marvo.sta", old);
    // Writing beyond the size limit fails part way through the new file
    // (the limit leaves room for the log line), also when written in place
    // for want of a folder we may write (which does not bind root).
    std::signal(SIGXFSZ, SIG_IGN);
    // The process's own file size limit is kept so that it can be put back after each round.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 1024 bytes: the new file with 5000 v's goes past it, but the short warning line does not.
    small.rlim_cur = 1024;
    // With 0755 the save can make a file beside the old one. With 0555 it cannot, so the old file
    // is written in place.
    for (const mode_t folder : {0755, 0555}) {
        ASSERT_EQ(::chmod(dir.path().c_str(), folder), 0);
        // A fresh log for each round, so each round's warning is checked on its own.
        Captured_Log log;
        // The limit is lowered only around the save, so the checks below can read and write
        // freely.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        set_value(dir / "marvo.sta", "Main", "long", std::string(5000, 'v'));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

        // The old contents are intact whichever way the save went.
        EXPECT_EQ(read_file(dir / "marvo.sta"), old) << std::oct << folder;
        EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary file left behind
        EXPECT_THAT(log.text(), HasSubstr("[Warn] Could not save " + (dir / "marvo.sta")));
    }

    // A signal that ends the process the moment the temporary file appears
    // waits until the save is over.
    const std::string big(64 << 20, 'x');
    // Mode 0600, so the temporary file's mode can be checked for group and other bits.
    ASSERT_EQ(::chmod((dir / "marvo.sta").c_str(), 0600), 0);
    // Watches the folder for any new entry, which will be the save's temporary file.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    // The child saves 64 MiB, enough for the parent to act while the write is under way.
    const pid_t child = ::fork();
    if (child == 0) {
        // The default action is put back so that SIGTERM would end the child.
        std::signal(SIGTERM, SIG_DFL);
        ::_exit(replace_file(dir / "marvo.sta", big).empty() ? 0 : 1);
    }
    pollfd created{watch, POLLIN, 0};
    // Waits up to 20 s for the temporary file to appear.
    EXPECT_EQ(::poll(&created, 1, 20000), 1);
    // No one else may read it while it is written, as they may not the old file.
    alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
    struct stat temp {};
    // The event gives the temporary file's name, and its mode must carry no group or other bits.
    EXPECT_TRUE(::read(watch, event, sizeof event) > 0 &&
                ::stat((dir / reinterpret_cast<inotify_event*>(event)->name).c_str(), &temp) == 0 &&
                (temp.st_mode & 077) == 0)
        << std::oct << temp.st_mode;
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(watch);
    // The child must die by SIGTERM, yet only once the save is done: the file then holds the whole
    // 64 MiB with mode 0600, and no temporary file is left.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(read_file(dir / "marvo.sta").size(), big.size());
    EXPECT_EQ(std::filesystem::status(dir / "marvo.sta").permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(Config_Write, AFileWithoutAnyWriteBitIsNeverReplaced)
{
    Scratch_Dir dir;
    const std::string old = "[Main]\nkeep = me\n";
    write_file(dir / "marvo.sta", old);
    // No write bit for anyone.
    ASSERT_EQ(::chmod((dir / "marvo.sta").c_str(), 0444), 0);
    Captured_Log log;
    {
        Config_File file(dir / "marvo.sta");
        Section main = section_of(file, "Main");
        main->set_int("keep", 2);
        EXPECT_EQ(main->get_int("keep", 0), 2);  // the program goes on with what it set
    }
    EXPECT_EQ(read_file(dir / "marvo.sta"), old);
    // The save fails without touching the mode either.
    EXPECT_EQ(stat_of(dir / "marvo.sta").st_mode & 07777, 0444u);
    EXPECT_EQ(entries_in(dir.path()), 1u);
    EXPECT_THAT(log.text(), HasSubstr("[Warn] Could not save " + (dir / "marvo.sta")));

    // A file its owner may write is replaced, keeping its mode.
    ASSERT_EQ(::chmod((dir / "marvo.sta").c_str(), 0644), 0);
    // With 0644 the file is replaced and holds the new value.
    set_value(dir / "marvo.sta", "Main", "keep", "3");
    EXPECT_EQ(read_file(dir / "marvo.sta"), "[Main]\nkeep = 3\n");
    // A write bit for the group only: the owner may not write it, root may.
    ASSERT_EQ(::chmod((dir / "marvo.sta").c_str(), 0464), 0);
    set_value(dir / "marvo.sta", "Main", "keep", "4");
    // Under 0464 only root's save goes through, and other users still read 3.
    EXPECT_EQ(read_file(dir / "marvo.sta"), ::geteuid() == 0 ? "[Main]\nkeep = 4\n" : "[Main]\nkeep = 3\n");
    // The mode stays 0464 either way.
    EXPECT_EQ(stat_of(dir / "marvo.sta").st_mode & 07777, 0464u);
}

// A file saved through a link beside it: real.cfg (mode 0640) and link.cfg.
class Config_Write_Through_Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir_ / "real.cfg", "[Main]\na = 1\n");
        ASSERT_EQ(::chmod((dir_ / "real.cfg").c_str(), 0640), 0);
        // A relative link target, so link.cfg resolves to real.cfg in the same folder.
        std::filesystem::create_symlink("real.cfg", dir_ / "link.cfg");
    }
    struct stat real() const { return stat_of(dir_ / "real.cfg"); }
    Scratch_Dir dir_;
};

TEST_F(Config_Write_Through_Link, KeepsTheLinkAndThePermissions)
{
    set_value(dir_ / "link.cfg", "Main", "a", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.cfg"));
    // The new text reaches the file behind the link.
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "[Main]\na = 2\n");
    EXPECT_EQ(real().st_mode & 07777, 0640u);
}

TEST_F(Config_Write_Through_Link, KeepsTheAccessListAndTakesNoneFromTheFolder)
{
    // The group keeps r--, user 65534 rw- (the mode's group bits are the list's mask).
    const struct {
        // A version word followed by five entries of tag, permission and id. The same bytes are
        // compared whole after the save.
        uint32_t version = 2;
        struct {
            uint16_t tag, perm;
            uint32_t id;
        } entry[5];
    } acl = {2, {{1, 6, ~0u}, {2, 6, 65534}, {4, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}}};
    // The access list is set through its extended attribute, and the test ends early where the
    // file system has none.
    if (::setxattr((dir_ / "real.cfg").c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) != 0) {
        EXPECT_TRUE(errno == ENOTSUP) << std::strerror(errno);  // a file system without access lists
        return;
    }
    set_value(dir_ / "link.cfg", "Main", "a", "3");
    char kept[sizeof acl] = {};
    EXPECT_EQ(::getxattr((dir_ / "real.cfg").c_str(), "system.posix_acl_access", kept, sizeof kept),
              ssize_t(sizeof acl));
    // The list survives the save byte for byte.
    EXPECT_EQ(std::memcmp(kept, &acl, sizeof acl), 0);
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "[Main]\na = 3\n");
    // Once the list is removed, the mode's group bits still carry its mask, so 0640 is set again
    // before the next step.
    ASSERT_EQ(::removexattr((dir_ / "real.cfg").c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(::chmod((dir_ / "real.cfg").c_str(), 0640), 0);
    // Nor does the folder's default list give the new file one.
    ASSERT_EQ(::setxattr(dir_.path().c_str(), "system.posix_acl_default", &acl, sizeof acl, 0), 0);
    set_value(dir_ / "link.cfg", "Main", "a", "2");
    // getxattr fails, so the replaced file carries no access list taken from the folder's default.
    EXPECT_LT(::getxattr((dir_ / "real.cfg").c_str(), "system.posix_acl_access", kept, sizeof kept), 0);
}

TEST_F(Config_Write_Through_Link, LeavesAnotherUsersFileTheirsAndWritesInPlaceInAFolderWeMayNotWrite)
{
    // Root's save leaves another user's file theirs; a file we may write in
    // a folder we may not is written in place (neither binds both kinds of user).
    if (::geteuid() == 0) {
        // The file and its link both belong to user 65534, while root does the save.
        ASSERT_EQ(::chown((dir_ / "real.cfg").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::lchown((dir_ / "link.cfg").c_str(), 65534, 65534), 0);  // a user's link to their own file
    } else {
        // As another user, the folder is made read-only, so the save cannot place a file beside
        // real.cfg.
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
    }
    set_value(dir_ / "link.cfg", "Main", "a", "4");
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "[Main]\na = 4\n");
    // Mode 0640 is kept whichever way the file was written.
    EXPECT_EQ(real().st_mode & 07777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(real().st_uid, 65534u);
        EXPECT_EQ(real().st_gid, 65534u);
    }
    // Only the file and its link remain: no temporary file.
    EXPECT_EQ(entries_in(dir_.path()), 2u);
}

TEST_F(Config_Write_Through_Link, AsRootNeverThroughAUsersLinkAndKeepsTheGroup)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "root only";
    }
    // Root never writes through a user's link to what is not the user's,
    // and keeps a group that differs from the owner's.
    ASSERT_EQ(::lchown((dir_ / "link.cfg").c_str(), 65534, 65534), 0);
    // Root owns the file, group 65534, and user 65534 owns the link to it.
    ASSERT_EQ(::chown((dir_ / "real.cfg").c_str(), 0, 65534), 0);
    set_value(dir_ / "link.cfg", "Main", "a", "5");
    // A save through the user's link changes nothing.
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "[Main]\na = 1\n");
    set_value(dir_ / "real.cfg", "Main", "a", "5");
    // uid * 100000 + gid is 65534 for owner 0 with group 65534 (0 * 100000 + 65534), so the direct
    // save keeps both.
    EXPECT_EQ(real().st_uid * 100000 + real().st_gid, 65534u) << read_file(dir_ / "real.cfg");
}

TEST_F(Config_Write_Through_Link, AsRootAUserWhoMayWriteItCannotGiveItAway)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "root only";
    }
    // Root's file that a user may write, in a folder anyone may write: it is written in place.
    ASSERT_EQ(::chown((dir_ / "real.cfg").c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    // Root's file with group 65534 in a folder open to all, and both writable by anyone.
    ASSERT_EQ(::chmod((dir_ / "real.cfg").c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(::setgid(65534) || ::setuid(65534) || !replace_file(dir_ / "real.cfg", "6").empty());
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "6");
    // Written in place, so owner 0 and group 65534 stay.
    EXPECT_EQ(real().st_uid * 100000 + real().st_gid, 65534u);
    // The file and the link, and nothing else.
    EXPECT_EQ(entries_in(dir_.path()), 2u);
}

TEST_F(Config_Write_Through_Link, AsRootWhatItMakesInAUsersFolderIsTheUsers)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "root only";
    }
    // The folder is handed to user 65534 before root creates a file in it.
    ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0);
    set_value(dir_ / "made.cfg", "Main", "a", "1");
    // The sum is 2 * 65534 = 131068, and for ids of 0 or 65534 only both being 65534 gives it.
    EXPECT_EQ(stat_of(dir_ / "made.cfg").st_uid + stat_of(dir_ / "made.cfg").st_gid, 2 * 65534u);
}

TEST_F(Config_Write_Through_Link, ALinkToAMissingFileCreatesTheFileItNames)
{
    // A relative link to new.cfg, which does not exist yet.
    std::filesystem::create_symlink("new.cfg", dir_ / "dangling.cfg");
    set_value(dir_ / "dangling.cfg", "Main", "a", "3");
    // The link stays a link, and the file it names is created.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "dangling.cfg"));
    EXPECT_EQ(read_file(dir_ / "new.cfg"), "[Main]\na = 3\n");
}

TEST_F(Config_Write_Through_Link, AnAbsoluteTargetIsLookedUpFromTheRoot)
{
    // The link holds an absolute path rather than a name beside it.
    std::filesystem::create_symlink(std::filesystem::absolute(dir_ / "real.cfg"), dir_ / "absolute.cfg");
    set_value(dir_ / "absolute.cfg", "Main", "a", "7");
    EXPECT_EQ(read_file(dir_ / "real.cfg"), "[Main]\na = 7\n");
}

TEST(Config_Write, WhatIsNoRegularFileIsNeitherReplacedNorWaitedOn)
{
    Scratch_Dir dir;
    // A fifo has no writer here. A plain blocking open of it for reading would never return, so
    // waiting on it shows up as a hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Each target is reached in turn through a link called marvo.sta.
    for (const char* target : {"/dev/null", "fifo"}) {
        std::filesystem::create_symlink(target, dir / "marvo.sta");
        Captured_Log log;
        set_value(dir / "marvo.sta", "Main", "a", "1");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "marvo.sta")) << target;
        EXPECT_THAT(log.text(), HasSubstr("[Warn] Could not save " + (dir / "marvo.sta"))) << target;
        // The link is removed so that the next round can create it again.
        std::filesystem::remove(dir / "marvo.sta");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // Only the fifo remains: no temporary file and no replacement.
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// ---------------------------------------------------------------------------
// Bad configuration files

TEST(Config_Bad_Input, AnUnreadableFileGivesDefaultsAndIsNeverReplaced)
{
    Scratch_Dir dir;
    Captured_Log log;
    // A directory where the file should be cannot be read by anyone.
    std::filesystem::create_directory(dir / "dir.cfg");
    // The save to a folder's path fails, and the folder stays.
    set_value(dir / "dir.cfg", "Main", "a", "1");
    EXPECT_EQ(read_value(dir / "dir.cfg", "Main", "a"), "<default>");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dir.cfg"));
    // Nor can a link that leads round to itself; the log tells why.
    std::filesystem::create_symlink("loop.cfg", dir / "loop.cfg");
    EXPECT_EQ(read_value(dir / "loop.cfg", "Main", "a"), "<default>");
    EXPECT_THAT(log.text(), HasSubstr("[Warn] Could not read " + (dir / "dir.cfg") + " (it is not a regular file)"));
    EXPECT_THAT(log.text(), HasSubstr("[Warn] Could not read " + (dir / "loop.cfg") + " (" + std::strerror(ELOOP)));

    if (::geteuid() != 0) {  // root reads files whatever their mode says
        write_file(dir / "locked.cfg", "[Main]\nsecret = 1\n");
        // Write-only, so it cannot be read. A save that replaced it would lose secret, and the
        // test expects the old text kept.
        ASSERT_EQ(::chmod((dir / "locked.cfg").c_str(), 0200), 0);
        set_value(dir / "locked.cfg", "Main", "a", "1");
        ASSERT_EQ(::chmod((dir / "locked.cfg").c_str(), 0600), 0);
        EXPECT_EQ(read_file(dir / "locked.cfg"), "[Main]\nsecret = 1\n");
        EXPECT_THAT(log.text(), HasSubstr("Could not read " + (dir / "locked.cfg") + " (" + std::strerror(EACCES)));
    }
}

TEST(Config_Bad_Input, AnEmptyFileGivesDefaultsAndTakesNewKeys)
{
    Scratch_Dir dir;
    write_file(dir / "a.cfg", "");
    EXPECT_EQ(read_value(dir / "a.cfg", "Main", "a"), "<default>");
    set_value(dir / "a.cfg", "Main", "a", "1");
    // The empty file simply takes the new section.
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\na = 1\n");
}

TEST(Config_Bad_Input, BinaryBytesAreReadSafelyAndKeptOnWriteBack)
{
    Scratch_Dir dir;
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(12345);
    // 64 KiB of random bytes, NULs and line ends among them, placed before a real section.
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() % 256);
    }
    using namespace std::string_literals;
    noise += "\n[Main]\nvalue = before\0after\n"s;  // a NUL inside the value
    write_file(dir / "a.cfg", noise);
    {
        Config_File file(dir / "a.cfg");
        Section main = section_of(file, "Main");
        // The value read stops at the NUL.
        EXPECT_EQ(main->get_string("value", ""), "before");
        // The results are dropped. These reads only have to run over the bytes.
        main->get_int("value", 0);
        list_of(*main, "value");
        // A new section is added, so the save must rewrite the file.
        section_of(file, "Zz_Test")->set_string("added", "1");
    }
    std::string after = read_file(dir / "a.cfg");
    ASSERT_GE(after.size(), noise.size());
    // The original bytes must come back unchanged as the start of the saved file.
    EXPECT_EQ(after.substr(0, noise.size()), noise);
    EXPECT_EQ(read_value(dir / "a.cfg", "Zz_Test", "added"), "1");
}

TEST(Config_Bad_Input, ATenThousandCharacterValue)
{
    Scratch_Dir dir;
    const std::string huge(10000, 'q');
    write_file(dir / "a.cfg", "[Main]\nbig = " + huge + "\nsmall = 1\n");
    {
        Config_File file(dir / "a.cfg");
        Section main = section_of(file, "Main");
        EXPECT_EQ(main->get_string("big", ""), huge);
        std::vector<std::string> tokens = list_of(*main, "big");
        ASSERT_EQ(tokens.size(), 1u);
        // The list's one token is cut to 255 characters, while get_string gave all 10000.
        EXPECT_EQ(tokens[0], std::string(255, 'q'));
        main->set_int("small", 2);
    }
    // The long line is written back whole.
    EXPECT_EQ(read_file(dir / "a.cfg"), "[Main]\nbig = " + huge + "\nsmall = 2\n");
}

TEST(Config_Bad_Input, AHundredMegabyteFileIsReadAndRewrittenWhole)
{
    Scratch_Dir dir;
    const std::string path = dir / "big.cfg";
    const std::string head = "[Main]\nfirst = 1\n";
    const std::string tail = "[Tail]\nlast = 2\n";
    std::string block;
    // Numbered lines of a thousand f's are appended until the block holds at least 1 MiB.
    for (int i = 0; block.size() < (1 << 20); ++i) {
        block += "filler_" + std::to_string(i) + " = " + std::string(1000, 'f') + "\n";
    }
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
        // 100 such blocks make at least 100 MiB.
        for (int i = 0; i < 100; ++i) {
            out << block;
        }
        out << tail;
    }
    const auto size_before = std::filesystem::file_size(path);
    ASSERT_GE(size_before, 100u << 20);
    {
        Config_File file(path);
        Section main = section_of(file, "Main");
        EXPECT_EQ(main->get_int("first", 0), 1);
        EXPECT_EQ(main->get_int("filler_3", 0), 0);
        EXPECT_EQ(section_of(file, "tail")->get_int("last", 0), 2);
        // "1" becomes "7", the same length, so the file's size must not change.
        main->set_int("first", 7);
    }
    EXPECT_EQ(std::filesystem::file_size(path), size_before);
    EXPECT_EQ(read_value(path, "Main", "first"), "7");
    EXPECT_EQ(read_value(path, "Tail", "last"), "2");
}

// ---------------------------------------------------------------------------
// Path helpers

TEST(Path_Extension, ScansBackToTheLastDotOfTheLastComponent)
{
    EXPECT_EQ(get_extension("a.tar.gz"), "gz");
    // Either separator ends the search, so a dot in a folder name is no extension.
    EXPECT_EQ(get_extension("dir.x/file"), "");
    EXPECT_EQ(get_extension("dir.x\\file"), "");
    // A name that starts with its only dot has no extension, and neither does a name that ends in
    // a dot.
    EXPECT_EQ(get_extension(".cfg"), "");
    EXPECT_EQ(get_extension("a."), "");
    EXPECT_EQ(get_extension("a.b"), "b");
    EXPECT_EQ(get_extension("x"), "");
    EXPECT_EQ(get_extension(""), "");

    // Unlike get_extension, remove_extension takes the leading dot of ".cfg" as the start of an
    // extension and leaves nothing.
    EXPECT_EQ(remove_extension(".cfg"), "");
    EXPECT_EQ(remove_extension("a.tar.gz"), "a.tar");
    EXPECT_EQ(remove_extension("a/b.c/d"), "a/b.c/d");
    EXPECT_EQ(remove_extension("x"), "x");
    EXPECT_EQ(remove_extension(""), "");

    // The stale values show that split_extension sets both outputs every time, even for empty
    // input.
    std::string base = "stale", ext = "stale";
    // split_extension also takes ".cfg" as an empty base with the extension "cfg".
    split_extension(".cfg", base, ext);
    EXPECT_EQ(base, "");
    EXPECT_EQ(ext, "cfg");
    split_extension("roms/pacman.zip", base, ext);
    EXPECT_EQ(base, "roms/pacman");
    EXPECT_EQ(ext, "zip");
    split_extension("a.b/c", base, ext);
    EXPECT_EQ(base, "a.b/c");
    EXPECT_EQ(ext, "");
    split_extension("", base, ext);
    EXPECT_EQ(base, "");
    EXPECT_EQ(ext, "");
}

TEST(Path_Separators, UseTheHostSeparator)
{
    std::string path = "roms";
    // A slash is added where none ends the path, and a second call adds nothing.
    add_backslash(path);
    EXPECT_EQ(path, "roms/");
    add_backslash(path);
    EXPECT_EQ(path, "roms/");
    path = "roms\\";
    add_backslash(path);
    // A trailing backslash counts as a separator and is left as it is.
    EXPECT_EQ(path, "roms\\");
    path = "";
    add_backslash(path);
    // An empty path becomes the root.
    EXPECT_EQ(path, "/");

    path = "c:\\mame\\roms/x\\";
    // Every backslash becomes a slash.
    fix_filename_slashes(path);
    EXPECT_EQ(path, "c:/mame/roms/x/");
}

TEST(Path_Names, AbsolutePathsAndQuoting)
{
    // A leading slash or backslash, or a colon as the second character, marks a path as absolute,
    // so even "x:" counts.
    for (const char* yes : {"c:x", "\\x", "/x", "x:"}) {
        EXPECT_TRUE(is_absolute_path(yes)) << yes;
    }
    for (const char* no : {"x", "", "ab/c", "a"}) {
        EXPECT_FALSE(is_absolute_path(no)) << no;
    }

    std::string name = "My Games\\a.exe";
    // A name with a blank is wrapped in double quotes.
    quote_long_file_name(name);
    EXPECT_EQ(name, "\"My Games\\a.exe\"");
    // Existing quotes are not looked for, so a second call wraps the name again.
    quote_long_file_name(name);
    EXPECT_EQ(name, "\"\"My Games\\a.exe\"\"");
    // A tab does not count as a blank here.
    for (const std::string unchanged : {"a.exe", "", "tab\there"}) {
        name = unchanged;
        quote_long_file_name(name);
        EXPECT_EQ(name, unchanged);
    }
    name = "Mixed/Case.CFG";
    // The name is left as it was.
    fix_file_name_case(name);
    EXPECT_EQ(name, "Mixed/Case.CFG");
}

TEST(Path_Files, ExistenceSizeAndDirectories)
{
    Scratch_Dir dir;
    write_file(dir / "file.bin", std::string(1234, 'x'));
    ::umask(0);
    EXPECT_TRUE(file_exists(dir / "file.bin"));
    // A folder is not a file for file_exists.
    EXPECT_FALSE(file_exists(dir.path()));
    EXPECT_FALSE(file_exists(dir / "missing"));
    EXPECT_TRUE(directory_exists(dir.path()));
    EXPECT_FALSE(directory_exists(dir / "file.bin"));
    EXPECT_FALSE(directory_exists(dir / "missing"));
    EXPECT_EQ(file_size(dir / "file.bin"), 1234);
    // file_size gives 0 both for a missing path and for a folder.
    EXPECT_EQ(file_size(dir / "missing"), 0);
    EXPECT_EQ(file_size(dir.path()), 0);

    EXPECT_TRUE(create_directory(dir / "logs"));
    EXPECT_TRUE(directory_exists(dir / "logs"));
    // create_directory fails on a folder that already exists.
    EXPECT_FALSE(create_directory(dir / "logs"));
    // It makes no missing parents.
    EXPECT_FALSE(create_directory(dir / "no/parent"));
    EXPECT_EQ(stat_of(dir / "logs").st_mode & 0777, 0775u);
}

TEST(Path_Files, ResolvesANameThatDiffersOnlyInCase)
{
    Scratch_Dir dir;
    std::filesystem::create_directory(dir / "config");
    write_file(dir / "config/mame.rom", "pacman");
    write_file(dir / "config/Exact.cfg", "");
    write_file(dir / "config/Twice.map", "");
    write_file(dir / "config/twice.MAP", "");

    // A name matching only in case gives the real name from the folder.
    EXPECT_EQ(resolve_file_name_case(dir / "config/MAME.rom"), dir / "config/mame.rom");
    EXPECT_EQ(resolve_file_name_case(dir / "config/Exact.cfg"), dir / "config/Exact.cfg");
    // Two names match. The test expects Twice.map.
    EXPECT_EQ(resolve_file_name_case(dir / "config/TWICE.map"), dir / "config/Twice.map");
    // With no match the path comes back unchanged.
    EXPECT_EQ(resolve_file_name_case(dir / "config/none.rom"), dir / "config/none.rom");
    // Only the last component is matched loosely.
    EXPECT_EQ(resolve_file_name_case(dir / "CONFIG/mame.rom"), dir / "CONFIG/mame.rom");
    // Blanks are part of a file name: only letter case may differ.
    EXPECT_EQ(resolve_file_name_case(dir / "config/MAME.rom "), dir / "config/MAME.rom ");
    EXPECT_EQ(resolve_file_name_case(dir / "config/ exact.CFG"), dir / "config/ exact.CFG");

    // From inside the folder, a relative name is resolved against the working directory and
    // returned still relative.
    ASSERT_EQ(::chdir((dir / "config").c_str()), 0);
    EXPECT_EQ(resolve_file_name_case("Mame.Rom"), "mame.rom");
    EXPECT_EQ(resolve_file_name_case(""), "");
}
