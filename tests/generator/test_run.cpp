// Whole generation runs against the fake MAME: checks, command lines, the
// files written, the filters and stopping.

#include "run_fixture.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <tuple>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "generator/Functions.h"

using namespace generator_test;
using Marvane::Run_Option;
using Marvane::Run_Text;
using Names = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// The success message and caption joined by "|", as Recording_Host stores each message.
const char* const completed = "Completed!!|Tovan Marvane tools";

// "g" + number, built so that GCC 12 sees no overlapping copy in it.
std::string numbered_game(int number)
{
    std::string name = std::to_string(number);
    name.insert(name.begin(), 'g');
    return name;
}

std::string all_games_map()
{
    // One map line per game in list order: the name, one blank, the quoted description, then CR
    // LF.
    return crlf({"pacman \"Pac-Man (Midway)\"", "puckman \"PuckMan (Japan set 1)\"", "galaga \"Galaga (Namco rev. B)\"",
                 "sf2 \"Street Fighter II: The World Warrior\"", "mrdo \"Mr. Do!\""});
}

}  // namespace

// The run checks the MAME executable, then the snapshot folder, catver.ini (only with categories
// on), the ROM folder and the output folder, and it reports only the first that fails; the cases
// follow that order.
TEST_F(Generator_Run, ChecksReportTheFirstMissingPathAndWriteNothing)
{
    struct Case {
        Run_Text field;
        std::string value;
        const char* message;
    };
    const Case cases[] = {
        {Run_Text::Txt_Mame, (mame_ / "nomame").string(), "Error: Can't find Mame executable.|File not found"},
        {Run_Text::Txt_Mame, mame_.string(), "Error: Can't find Mame executable.|File not found"},
        {Run_Text::Txt_SNAPPath, (root_ / "nosnap").string(), "Error: Can't find SNAP Folder.|Folder not found"},
        {Run_Text::Txt_Cat, (root_ / "nocat.ini").string(), "Error: Can't find CATVER.ini.|Folder not found"},
        {Run_Text::Txt_ROMPath, (root_ / "noroms").string(), "Error: Can't find ROM Folder.|Folder not found"},
        {Run_Text::TXT_OUTPUT, (root_ / "noout").string(), "Error: Can't find Output Folder.|Folder not found"},
    };
    set(Run_Option::Chk_Cat);
    write_file(root_ / "catver.ini", "pacman=Maze\n");
    // Each case also breaks every path checked after it: the first check
    // that fails is the one reported.
    const std::size_t count = sizeof cases / sizeof cases[0];
    for (std::size_t k = 0; k < count; ++k) {
        const Case& c = cases[k];
        Recording_Host fresh;
        fresh.fields = host_.fields;
        fresh.options = host_.options;
        // Counting down from the last case to k breaks every later field too; since two cases
        // share the MAME field, case k's own value is written last and wins, so for k = 0 "nomame"
        // overwrites the MAME folder set by case 1.
        for (std::size_t later = count; later-- > k;)
            fresh.fields[cases[later].field] = cases[later].value;
        Marvane::run_generation(fresh);
        EXPECT_EQ(fresh.messages, Names{c.message}) << c.value;
        // Even a run stopped at a check gives back the controls and the arrow cursor, and it does
        // not end the application.
        EXPECT_TRUE(fresh.controls_enabled);
        EXPECT_FALSE(fresh.busy);
        EXPECT_FALSE(fresh.terminated);
    }
    // Every path missing at once: the executable is reported first.
    for (Run_Text field :
         {Run_Text::Txt_Mame, Run_Text::Txt_SNAPPath, Run_Text::Txt_ROMPath, Run_Text::TXT_OUTPUT, Run_Text::Txt_Cat})
        host_.fields[field] = (root_ / "missing").string();
    run();
    EXPECT_EQ(host_.messages, Names{"Error: Can't find Mame executable.|File not found"});
    // With no call log, MAME was never started.
    EXPECT_FALSE(fs::exists(mame_ / "calls.log"));
    EXPECT_TRUE(output_names().empty());
}

// catver.ini is never written in this fixture, yet with the category option off nothing looks for
// it, and an output file that this run does not write is left in place.
TEST_F(Generator_Run, MissingCatverIsNotReportedWithoutCategories)
{
    write_file(out_ / "Maze.map", "kept\r\n");
    run();
    EXPECT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output("Maze.map"), "kept\r\n");
    EXPECT_EQ(output_names(), (Names{"MAME.cfg", "Maze.map", "mame.map", "mame.rom"}));
}

// Backslashes in the ROM, snapshot and output fields become slashes and then trailing separators
// are cut, each step written back to the host before any check runs; the output check still fails,
// since that folder does not exist. The MAME and catver fields are left as typed.
TEST_F(Generator_Run, DirectoriesAreNormalisedAndWrittenBackBeforeTheChecks)
{
    host_.fields[Run_Text::Txt_ROMPath] = root_.string() + "\\roms\\\\";
    host_.fields[Run_Text::Txt_SNAPPath] = snap_.string() + "//";
    host_.fields[Run_Text::TXT_OUTPUT] = root_.string() + "/nowhere\\";
    const std::string exe_typed = host_.fields[Run_Text::Txt_Mame];
    const std::string cat_typed = "cats\\catver.ini/";
    host_.fields[Run_Text::Txt_Cat] = cat_typed;
    run();
    EXPECT_EQ(host_.fields[Run_Text::Txt_ROMPath], roms_.string());
    EXPECT_EQ(host_.fields[Run_Text::Txt_SNAPPath], snap_.string());
    EXPECT_EQ(host_.fields[Run_Text::TXT_OUTPUT], root_.string() + "/nowhere");
    EXPECT_EQ(host_.fields[Run_Text::Txt_Mame], exe_typed);
    EXPECT_EQ(host_.fields[Run_Text::Txt_Cat], cat_typed);
    EXPECT_EQ(host_.messages, Names{"Error: Can't find Output Folder.|Folder not found"});
    // Start, the separators turned in field order, then the trailing ones cut.
    const Names expected = {"cursor busy",
                            "controls off",
                            "field 1 " + root_.string() + "/roms//",
                            "field 2 " + snap_.string() + "//",
                            "field 3 " + root_.string() + "/nowhere/",
                            "field 1 " + roms_.string(),
                            "field 2 " + snap_.string(),
                            "field 3 " + root_.string() + "/nowhere",
                            "cursor arrow",
                            "controls on"};
    // The number after "field" is the Run_Text value the host records: 1 for ROM, 2 for snapshot
    // and 3 for output, matching the paths written.
    EXPECT_EQ(host_.events, expected);
}

// Under root the output folder is handed to another user id, so the files the run makes there must
// take that folder's owner rather than root; otherwise the current user owns everything anyway.
TEST_F(Generator_Run, ListCommandsAndTheFilesWritten)
{
    // Run by root in a user's folder, what it makes there is the user's.
    const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
    ASSERT_EQ(chown(out_.c_str(), owner, -1), 0);
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    const std::string cwd = fs::current_path().string();
    // MAME refuses -gamelist; nothing needs its answer.
    EXPECT_EQ(calls(), (Names{cwd + "|[-gamelist]", cwd + "|[-listfull]"}));
    // The lists go to a folder of the run's own, which it removes: MAME's
    // folder is seldom the user's to write.
    std::vector<std::string> in_mame;
    for (const auto& entry : fs::directory_iterator(mame_))
        in_mame.push_back(entry.path().filename().string());
    std::sort(in_mame.begin(), in_mame.end());
    // Only MAME, its fixture and the call log remain in MAME's folder, and the temporary folder is
    // empty again.
    EXPECT_EQ(in_mame, (Names{"calls.log", "fixture-listfull.txt", "mame"}));
    EXPECT_EQ(temp_left(), Names{});
    EXPECT_EQ(output("mame.map"), all_games_map());
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman", "galaga", "sf2", "mrdo"}));
    EXPECT_EQ(output_names(), (Names{"MAME.cfg", "mame.map", "mame.rom"}));
    for (const std::string& name : output_names()) {
        struct stat info {};
        EXPECT_TRUE(stat((out_ / name).c_str(), &info) == 0 && info.st_uid == owner) << name;
    }

    // Each game line reads "name  -  description     (index)", with the index counting from 0 in
    // list order.
    const Names progress_start = {"Creating Mame -gamelist",
                                  "Creating Mame -listfull",
                                  "Opening -fulllist",
                                  "Creating .cfg files",
                                  "pacman  -  Pac-Man (Midway)     (0)",
                                  "puckman  -  PuckMan (Japan set 1)     (1)"};
    ASSERT_GE(host_.progress.size(), progress_start.size());
    EXPECT_TRUE(std::equal(progress_start.begin(), progress_start.end(), host_.progress.begin()));
    EXPECT_EQ(host_.progress.back(), "mrdo  -  Mr. Do!     (4)");
    EXPECT_EQ(host_.events.back(), "controls on");
    EXPECT_FALSE(host_.terminated);

    set(Run_Option::Chk_But);
    write_file(mame_ / "fixture-listinfo.txt", "");
    run();
    // With the button option, a third list command, -listinfo, follows; that makes five calls in
    // all, two from the first run and three from this one.
    EXPECT_EQ(calls().back(), cwd + "|[-listinfo]");
    EXPECT_EQ(calls().size(), 5u);
}

TEST_F(Generator_Run, AllGamesConfigurationByteForByte)
{
    // The configuration file is written anew, not appended to, so the old text must be gone.
    write_file(out_ / "MAME.cfg", "old contents that must go\n");
    run();
    const std::string expected =
        "[EMULATOR]\r\n"
        "name = Mame Arcade Games\r\n"
        "description = All Games\r\n"
        "directory = " +
        mame_.string() +
        "\r\n"
        "executable = mame\r\n"
        "global_options = \r\n"
        "pre_command = \r\n"
        "post_command = \r\n"
        "map_file = mame.map\r\n"
        "options_before_rom = no\r\n"
        "screen_shot_directory = " +
        snap_.string() +
        "\r\n"
        "use_rom_file = yes\r\n"
        "rom_directory = " +
        roms_.string() +
        "\r\n"
        "use_extension = \r\n"
        "use_rom_directory = no\r\n"
        "rom_extension = \r\n";
    EXPECT_EQ(output("MAME.cfg"), expected);
    // The run keeps MAME's folder and file name in these globals, split from the executable path.
    EXPECT_EQ(Functions::MameDirectory, mame_.string());
    EXPECT_EQ(Functions::MameExeName, "mame");
}

TEST_F(Generator_Run, CatverCategoriesMakeTheirOwnFiles)
{
    set(Run_Option::Chk_Cat);
    // The comment line and the [VerAdded] section are passed over, "sf2 = Fighter / 2.5D" is
    // trimmed to sf2 and "Fighter ", the asterisks vanish from "Shooter", and the last line is
    // read even without a line end.
    write_file(root_ / "catver.ini",
               ";; catver.ini 0.36 = x\r\n"
               "[VerAdded]\r\n"
               "pacman=.36\r\n"
               "galaga=36\r\n"
               "[Category]\r\n"
               "pacman=Maze / Collect\r\n"
               "puckman=Maze / Collect\r\n"
               "galaga=**Shooter*\r\n"
               "sf2 = Fighter / 2.5D\r\n"
               "\r\n"
               "mrdo=Casino");  // the last line has no line end
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output_names(), (Names{"Casino.cfg", "Casino.map", "Casino.rom", "Fighter .cfg", "Fighter .map",
                                     "Fighter .rom", "MAME.cfg", "Maze .cfg", "Maze .map", "Maze .rom", "Shooter.cfg",
                                     "Shooter.map", "Shooter.rom", "mame.map", "mame.rom"}));
    // The category files grow by appending within the run.
    EXPECT_EQ(output("Maze .map"), crlf({"pacman \"Pac-Man (Midway)\"", "puckman \"PuckMan (Japan set 1)\""}));
    EXPECT_EQ(output("Maze .rom"), crlf({"pacman", "puckman"}));
    EXPECT_EQ(output("Casino.rom"), crlf({"mrdo"}));
    EXPECT_EQ(output("mame.map"), all_games_map());

    const std::string maze = output("Maze .cfg");
    // The description is the category plus " Games", so the trailing blank of "Maze " gives two
    // blanks.
    EXPECT_NE(maze.find("\r\ndescription = Maze  Games\r\n"), std::string::npos);
    EXPECT_NE(maze.find("\r\nmap_file = Maze .map\r\n"), std::string::npos);
    std::string all = output("MAME.cfg");
    // 9 and 8 are the lengths of "All Games" and "mame.map"; after these two swaps the files must
    // match in full.
    all.replace(all.find("All Games"), 9, "Maze  Games");
    all.replace(all.find("mame.map"), 8, "Maze .map");
    EXPECT_EQ(maze, all);  // the other fourteen lines as in the all-games file

    // A second run starts the category files anew instead of doubling them.
    run();
    // Only the two current entries remain after the second run.
    EXPECT_EQ(output("Maze .rom"), crlf({"pacman", "puckman"}));

    // More categories than files stay open: one closed to make room is
    // opened again to append, keeping what it had.
    std::string list = "Name: Description:\n", catver;
    // 140 games over 70 categories put g(i) and g(i+70) into Kind(i % 70): Kind0 gets g0, then g70
    // after Kind1 to Kind69 have all been opened in between.
    for (int i = 0; i < 140; ++i) {
        list += numbered_game(i) + " \"Game " + std::to_string(i) + "\"\n";
        catver += numbered_game(i) + "=Kind" + std::to_string(i % 70) + "\n";
    }
    write_file(mame_ / "fixture-listfull.txt", list);
    write_file(root_ / "catver.ini", catver);
    run();
    for (int kind = 0; kind < 70; ++kind)
        EXPECT_EQ(output("Kind" + std::to_string(kind) + ".rom"),
                  crlf({numbered_game(kind), numbered_game(kind + 70)}));
}

// Maze is in this run's catver.ini, so its stale .cfg is replaced and its .rom restarted; Retired
// is not, so its files are left as they were.
TEST_F(Generator_Run, ExistingCategoryConfigurationIsKeptUnlessThisRunDeletedIt)
{
    set(Run_Option::Chk_Cat);
    write_file(root_ / "catver.ini", "pacman=Maze\nmrdo=Casino\n");
    write_file(out_ / "Maze.cfg", "stale\r\n");
    write_file(out_ / "Maze.rom", "stale\r\n");
    write_file(out_ / "Retired.cfg", "kept\r\n");
    write_file(out_ / "Retired.rom", "kept\r\n");
    run();
    EXPECT_EQ(output("Retired.cfg"), "kept\r\n");
    EXPECT_EQ(output("Retired.rom"), "kept\r\n");
    EXPECT_NE(output("Maze.cfg"), "stale\r\n");
    EXPECT_EQ(output("Maze.rom"), crlf({"pacman"}));

    // Without categories nothing of the category files is touched, and the
    // earlier run's table does not bring them back.
    write_file(out_ / "Casino.cfg", "edited\r\n");
    // With Maze.cfg removed and categories off, the next run must neither recreate it nor touch
    // Maze.rom or the edited Casino.cfg.
    fs::remove(out_ / "Maze.cfg");
    set(Run_Option::Chk_Cat, false);
    run();
    EXPECT_EQ(output("Casino.cfg"), "edited\r\n");
    EXPECT_FALSE(fs::exists(out_ / "Maze.cfg"));
    EXPECT_EQ(output("Maze.rom"), crlf({"pacman"}));
}

// Games with four or more buttons are dropped; "ten" reads as 10, not 1, and "absent", missing
// from the -listinfo text, keeps its place.
TEST_F(Generator_Run, ButtonFilterRejectsFourOrMoreButtons)
{
    set(Run_Option::Chk_But);
    write_file(mame_ / "fixture-listfull.txt",
               "Name: Description:\nthree \"Three\"\nfour \"Four\"\nten \"Ten\"\nabsent \"Absent\"\n");
    write_file(mame_ / "fixture-listinfo.txt",
               "game (\n\tname three\n\tinput ( players 2 buttons 3 coins 1 )\n)\n"
               "game (\n\tname four\n\tinput ( players 2 buttons 4 coins 1 )\n)\n"
               "game (\n\tname ten\n\tinput ( players 2 buttons 10 coins 1 )\n)\n");
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output("mame.rom"), crlf({"three", "absent"}));
    EXPECT_NE(std::find(host_.progress.begin(), host_.progress.end(), "Extracting Button Information from DAT File"),
              host_.progress.end());
}

// The malformed count only matters when galaga's turn comes in the game loop, so pacman and
// puckman are already in mame.rom when the run ends with whole_number's message.
TEST_F(Generator_Run, ButtonCountThatIsNoNumberEndsTheRunWithItsText)
{
    set(Run_Option::Chk_But);
    write_file(mame_ / "fixture-listinfo.txt", "game (\n\tname galaga\n\tinput ( buttons 1)\n)\n");
    run();
    EXPECT_EQ(host_.messages, Names{"'1)' is not a valid integer value|Tovan Marvane Tools"});
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman"}));  // written so far
    EXPECT_TRUE(host_.controls_enabled);
    EXPECT_FALSE(host_.busy);
}

// Words are split at ";", the empty piece between ";;" is ignored, and each word is looked for in
// descriptions regardless of case: "japan" drops puckman and "WARRIOR" drops sf2.
TEST_F(Generator_Run, WordFilterLooksAtDescriptionsIgnoringCase)
{
    set(Run_Option::Chk_FiltNames);
    host_.fields[Run_Text::Txt_Games] = "japan;;WARRIOR";
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "galaga", "mrdo"}));

    // One word without ";" is one word; words never match the game's name.
    host_.fields[Run_Text::Txt_Games] = "galaga";
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman", "sf2", "mrdo"}));
    // "pacman" occurs in no description, since the description spells it with a hyphen, so nothing
    // is dropped.
    host_.fields[Run_Text::Txt_Games] = "pacman";
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman", "galaga", "sf2", "mrdo"}));
    host_.fields[Run_Text::Txt_Games] = "";
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman", "galaga", "sf2", "mrdo"}));
}

// A ROM set counts when it is a .zip file or a folder named after the game; here "mrdo.zip" is a
// folder, not a file, so mrdo is dropped.
TEST_F(Generator_Run, RomAndSnapshotFilters)
{
    set(Run_Option::Chk_ROMEXist);
    write_file(roms_ / "pacman.zip", "");
    fs::create_directory(roms_ / "galaga");
    fs::create_directory(roms_ / "mrdo.zip");  // a folder named like a ZIP is no ZIP
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "galaga"}));

    set(Run_Option::Chk_ROMEXist, false);
    set(Run_Option::Chk_SNAPEXist);
    // Options stay set between runs, so the ROM filter was switched off first; sf2.gif and
    // mrdo.jpeg count as snapshots, and galaga.txt does not.
    write_file(snap_ / "sf2.gif", "");
    write_file(snap_ / "mrdo.jpeg", "");
    write_file(snap_ / "galaga.txt", "");
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"sf2", "mrdo"}));
}

TEST_F(Generator_Run, VerificationAsksMameForEachGame)
{
    set(Run_Option::Chk_verify);
    set(Run_Option::Chk_ROMEXist);
    // A bad set's first line names a ROM with "NO GOOD DUMP KNOWN"; a set
    // whose best is a dump that needs redoing is as good as it gets; a clone
    // names its parent; galaga has no ROMs at all.
    write_file(mame_ / "fixture-verify.txt", "pacman bad puckman\npuckman good\nsf2 best\nmrdo good puckman\n");
    for (const char* set : {"pacman.zip", "puckman.zip", "sf2.zip", "mrdo.zip"})
        write_file(roms_ / set, "");
    // Folders typed relative to where the program started, twice over.
    fs::current_path(root_);
    // Relative fields resolve against the current folder, root_; running twice also shows that the
    // run leaves the current folder where it found it.
    host_.fields = {{Run_Text::Txt_Mame, "mame/mame"},
                    {Run_Text::Txt_ROMPath, "roms"},
                    {Run_Text::Txt_SNAPPath, "snap"},
                    {Run_Text::TXT_OUTPUT, "out"}};
    run();
    run();
    EXPECT_EQ(fs::current_path(), root_);
    ASSERT_EQ(host_.messages, (Names{completed, completed}));
    EXPECT_EQ(output("mame.rom"), crlf({"puckman", "sf2", "mrdo"}));
    // galaga, without a set in the ROM folder, is not asked about.
    const Names log = calls();
    // Two runs, each with two list commands and four checks, make 12 calls; the checks run in
    // MAME's folder and pass an absolute ROM path after "-rp".
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[2], mame_.string() + "|[-verifyroms][pacman][-rp][" + roms_.string() + "]");
    EXPECT_EQ(log[5], mame_.string() + "|[-verifyroms][mrdo][-rp][" + roms_.string() + "]");
    EXPECT_FALSE(fs::exists(mame_ / "vgame9.txt"));
    EXPECT_EQ(temp_left(), Names{});
    // A bare name is the MAME of the current folder, never one on PATH.
    fs::current_path(mame_);
    host_.fields = {{Run_Text::Txt_Mame, "mame"},
                    {Run_Text::Txt_ROMPath, "../roms"},
                    {Run_Text::Txt_SNAPPath, "../snap"},
                    {Run_Text::TXT_OUTPUT, "../out"}};
    run();
    EXPECT_EQ(host_.messages.back(), completed);
    // Six more calls, so the bare "mame" was found in the current folder.
    EXPECT_EQ(calls().size(), 18u);

    // A check without a verdict ends the run at sf2: a MAME that no longer
    // knows the name, one killed, one that fails (as without a display), one
    // that ends well but says nothing. Sets bad (pacman) or not found
    // (galaga) are only left out.
    write_file(roms_ / "galaga.zip", "");
    write_file(mame_ / "fixture-verify.txt", "pacman bad puckman\npuckman good\n");
    const std::string fake = read_file(exe_);
    const std::pair<fs::path, std::string> failing[] = {
        {mame_ / "fixture-listfull.txt", "Name:     Description:\n"},
        {exe_, "#!/bin/sh\nkill -s KILL $$\n"},
        {exe_, "#!/bin/sh\necho \"$0: cannot open display\" >&2\nexit 1\n"},
        {exe_, "#!/bin/sh\nexit 0\n"}};
    const std::string said[] = {"failed with exit code 5: No matching systems found for 'sf2'",
                                "failed with exit code 137: killed by signal 9, Killed.",
                                "failed with exit code 1: ./mame: cannot open display", "gave no verdict."};
    // Each failure is put in place by the progress hook when sf2's line appears, after puckman has
    // been checked and written, and the fake and the list are restored at the start of each round.
    // Exit code 137 is 128 plus signal 9, and "./mame" shows the bare name was run from the
    // current folder.
    for (int k = 0; k < 4; ++k) {
        host_.messages.clear();
        host_.on_progress = [&](const std::string& text) {
            if (text.rfind("sf2 ", 0) == 0)
                write_file(failing[k].first, failing[k].second);
        };
        write_file(mame_ / "fixture-listfull.txt", default_full_list());
        write_file(exe_, fake);
        run();
        EXPECT_EQ(host_.messages, Names{"Mame -verifyroms sf2 " + said[k] +
                                        "\nThe catalogue files hold only the games written "
                                        "before it.|Tovan Marvane Tools"});
        // Only the game written before sf2 remains, pacman having been left out as bad.
        EXPECT_EQ(output("mame.rom"), crlf({"puckman"}));
    }
}

TEST_F(Generator_Run, PathsWithShellCharactersStayOneWord)
{
    // Blanks, quotes and the shell's expansion characters in the MAME, ROM
    // and temporary directories reach MAME as they stand.
    const fs::path odd_mame = root_ / "ma me's $HOME `true`";
    const fs::path odd_roms = root_ / "ro ms \"x\" ;";
    const fs::path odd_temp = root_ / "t m'p $(touch hacked)";
    fs::rename(mame_, odd_mame);
    fs::rename(roms_, odd_roms);
    fs::rename(temp_, odd_temp);
    mame_ = odd_mame;
    roms_ = odd_roms;
    temp_ = odd_temp;
    setenv("TMPDIR", temp_.c_str(), 1);
    exe_ = mame_ / "mame";
    host_.fields[Run_Text::Txt_Mame] = exe_.string();
    host_.fields[Run_Text::Txt_ROMPath] = roms_.string();
    const fs::path start = fs::current_path();
    // So does a game name that reads as commands.
    const std::string list = default_full_list() + "pwn;touch${IFS}hacked \"Evil\"\n`id>hacked` \"Evil\"\n"s;
    write_file(mame_ / "fixture-listfull.txt", list);
    set(Run_Option::Chk_verify);
    write_file(mame_ / "fixture-verify.txt", "galaga good\n");
    write_file(roms_ / "galaga.zip", "");
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output("mame.rom"), crlf({"galaga"}));
    const Names log = calls();
    // The ROM filter is off, so the five default games and the two named like commands are all
    // checked: two list calls and seven checks make 9, with galaga's at index 4 and the two odd
    // names last.
    ASSERT_EQ(log.size(), 9u);
    // The ROM folder, whose ";" MAME would read as a break between
    // folders, comes as a link of the run's folder, which goes with it.
    const std::size_t rp = log[4].find("][-rp][") + 7;
    // The link path is cut out from between "][-rp][" and the final "]"; its grandparent is the
    // temporary folder, so the link lies in a folder the run made there.
    const std::string link = log[4].substr(rp, log[4].size() - rp - 1);
    EXPECT_EQ(fs::path(link).parent_path().parent_path(), temp_);
    EXPECT_EQ(log[4], mame_.string() + "|[-verifyroms][galaga][-rp][" + link + "]");
    EXPECT_EQ(log[7], mame_.string() + "|[-verifyroms][pwn;touch${IFS}hacked][-rp][" + link + "]");
    EXPECT_EQ(log[8], mame_.string() + "|[-verifyroms][`id>hacked`][-rp][" + link + "]");
    EXPECT_TRUE(fs::exists(roms_ / "galaga.zip"));
    EXPECT_FALSE(fs::exists(mame_ / "hacked"));
    EXPECT_FALSE(fs::exists(start / "hacked"));
    // root_ still holds only the mame, roms, snap, out and temporary folders, so no file named
    // hacked, or anything else, appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 5);
    EXPECT_EQ(temp_left(), Names{});
    EXPECT_NE(output("MAME.cfg").find("\r\ndirectory = " + mame_.string() + "\r\n"), std::string::npos);

    // A link whose own path holds ";" is no way round: the run ends before
    // the output is touched.
    setenv("TMPDIR", roms_.c_str(), 1);
    // mame.rom is removed first so that its absence shows the run ended before writing any output.
    fs::remove(out_ / "mame.rom");
    run();
    EXPECT_EQ(host_.messages.back(), "Cannot hand the ROM Folder \"" + roms_.string() +
                                         "\" to Mame, which reads \";\" as a break between "
                                         "folders.|Tovan Marvane Tools");
    EXPECT_FALSE(fs::exists(out_ / "mame.rom"));

    // A MAME typed relative, in a folder cd could take for an option.
    setenv("TMPDIR", temp_.c_str(), 1);
    fs::rename(mame_, root_ / "-x");
    mame_ = root_ / "-x";
    fs::current_path(root_);
    host_.fields[Run_Text::Txt_Mame] = "-x/mame";
    run();
    EXPECT_EQ(host_.messages.back(), completed);
    EXPECT_EQ(output("mame.rom"), crlf({"galaga"}));

    // A ROM or snapshot folder whose name breaks a line of MAME.cfg ends
    // the run before MAME or a file is touched.
    const std::size_t calls_made = calls().size();
    const std::string cfg = output("MAME.cfg");
    const std::tuple<Run_Text, const char*, const char*> folders[] = {
        {Run_Text::Txt_ROMPath, "ROM", "a\nuse_rom_file = no"}, {Run_Text::Txt_SNAPPath, "SNAP", "b\rc"}};
    for (const auto& [field, name, folder] : folders) {
        const fs::path broken = root_ / folder;
        fs::create_directories(broken);
        // std::exchange installs the broken folder and hands back the typed one, which is restored
        // right after the run.
        const std::string kept = std::exchange(host_.fields[field], broken.string());
        run();
        host_.fields[field] = kept;
        EXPECT_EQ(host_.messages.back(), "Cannot write the "s + name + " Folder \"" + broken.string() +
                                             "\" into MAME.cfg, which ends a "
                                             "value at a line break.|Tovan Marvane Tools");
    }
    // An unchanged call count and an unchanged MAME.cfg show that neither case reached MAME or the
    // output.
    EXPECT_EQ(calls().size(), calls_made);
    EXPECT_EQ(output("MAME.cfg"), cfg);
    EXPECT_EQ(output_names(), (Names{"MAME.cfg", "mame.map", "mame.rom"}));
}

TEST_F(Generator_Run, WorkingFilterUsesTheDriverStatus)
{
    set(Run_Option::Chk_Working);
    write_file(mame_ / "fixture-listinfo.txt",
               "game (\n\tname pacman\n\tdriver ( status good )\n)\n"
               "game (\n\tname galaga\n\tdriver ( status imperfect )\n)\n"
               "game (\n\tname sf2\n\tdriver ( status preliminary )\n)\n");
    // A preliminary driver drops sf2, and puckman and mrdo, missing from the -listinfo text, count
    // as not working, leaving pacman and galaga.
    run();
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "galaga"}));
    EXPECT_EQ(calls().back(), fs::current_path().string() + "|[-listinfo]");
}

TEST_F(Generator_Run, StopDuringTheGameLoopKeepsWhatWasWritten)
{
    set(Run_Option::Chk_Cat);
    write_file(root_ / "catver.ini", "pacman=Maze\npuckman=Maze\nsf2=Maze\n");
    // galaga's progress line is shown before galaga is written, so galaga still reaches mame.rom,
    // and the run then terminates without a message.
    host_.on_progress = [](const std::string& text) {
        if (text.rfind("galaga  -", 0) == 0)
            Functions::StopRequested = true;
    };
    run();
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_TRUE(host_.terminated);
    EXPECT_EQ(host_.events.back(), "terminate");
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "puckman", "galaga"}));
    EXPECT_EQ(output("mame.map"), crlf({"pacman \"Pac-Man (Midway)\"", "puckman \"PuckMan (Japan set 1)\"",
                                        "galaga \"Galaga (Namco rev. B)\""}));
    // The category files too hold what was written before the stop.
    EXPECT_EQ(output("Maze.rom"), crlf({"pacman", "puckman"}));
    EXPECT_EQ(output("Maze.map"), crlf({"pacman \"Pac-Man (Midway)\"", "puckman \"PuckMan (Japan set 1)\""}));
}

TEST_F(Generator_Run, StopDuringTheButtonScanEndsAtOnce)
{
    set(Run_Option::Chk_But);
    write_file(mame_ / "fixture-listinfo.txt", "game (\n\tname pacman\n\tinput ( buttons 2 )\n)\n");
    // Setting the flag at the button scan's progress text stops the run before any output file is
    // opened, so the output folder stays empty.
    host_.on_progress = [](const std::string& text) {
        if (text == "Extracting Button Information from DAT File")
            Functions::StopRequested = true;
    };
    run();
    EXPECT_TRUE(host_.terminated);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_TRUE(output_names().empty());
}

TEST_F(Generator_Run, MameFailureStopsBeforeTheOutputIsTouched)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const std::string failing = "#!/bin/sh\necho \"$0: cannot open display\" >&2\nexit 1\n";
    // marvolist ignores SIGXFSZ; MAME, passing a file-size limit, must still die of it.
    std::signal(SIGXFSZ, SIG_IGN);
    // The current file-size limits are saved so that the case lowering the soft limit can be
    // undone after each run.
    rlimit unlimited{}, limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // 153 is 128 plus signal 25, and 126 is the shell's code for a file it may not run. A long
    // message is cut to 300 bytes plus "...", and a cut inside a two- or three-byte character
    // drops the whole character, leaving 299 or 298 bytes. The NUL is left out of the message. No
    // fixture-listinfo.txt is written in this test.
    const Case cases[] = {
        {"a program that a file-size limit ends",
         [&] {
             write_file(exe_, "#!/bin/sh\nhead -c 99999 /dev/zero\n");
             limit = {4096, unlimited.rlim_max};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "Mame -listfull failed with exit code 153: killed by signal 25, File size limit exceeded: "
         "File size limit exceeded"},
        {"a program that fails", [&] { write_file(exe_, failing); },
         "Mame -listfull failed with exit code 1: " + exe_.string() + ": cannot open display"},
        {"a program that cannot run", [&] { fs::permissions(exe_, fs::perms::all, fs::perm_options::remove); },
         "Mame -listfull failed with exit code 126: /bin/sh: 1: " + exe_.string() + ": Permission denied"},
        {"a program that says a megabyte in one line",
         [&] { write_file(exe_, "#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' x >&2\nexit 3\n"); },
         "Mame -listfull failed with exit code 3: " + std::string(300, 'x') + "..."},
        {"a program whose line is cut inside a character",
         [&] { write_file(exe_, "#!/bin/sh\nprintf '%0299d\\303\\251' 0 >&2\nexit 3\n"); },
         "Mame -listfull failed with exit code 3: " + std::string(299, '0') + "..."},
        {"a program whose line is cut inside a three-byte character",
         [&] { write_file(exe_, "#!/bin/sh\nprintf '%0298d\\342\\202\\254' 0 >&2\nexit 3\n"); },
         "Mame -listfull failed with exit code 3: " + std::string(298, '0') + "..."},
        {"a program that says a NUL", [&] { write_file(exe_, "#!/bin/sh\nprintf 'cannot\\0 open' >&2\nexit 3\n"); },
         "Mame -listfull failed with exit code 3: cannot open"},
        {"a list of no machine", [&] { write_file(mame_ / "fixture-listfull.txt", "Name:     Description:\n\nx\n"); },
         "Mame -listfull listed no machine."},
        {"buttons from a MAME without -listinfo", [&] { set(Run_Option::Chk_But); },
         "Mame -listinfo failed with exit code 6: Error: unknown option: -listinfo"},
        {"working games from a MAME without -listinfo", [&] { set(Run_Option::Chk_Working); },
         "Mame -listinfo failed with exit code 6: Error: unknown option: -listinfo"},
    };
    write_file(root_ / "catver.ini", "pacman=Maze\n");
    const std::string fake = read_file(exe_);
    const auto fields = host_.fields;
    // Each case starts from a fresh host and the saved fields, so messages and options of earlier
    // cases do not carry over, and every output file is first filled with "earlier run" so that
    // any write would show.
    for (const Case& c : cases) {
        host_ = Recording_Host();
        host_.fields = fields;
        for (const fs::path& file :
             {out_ / "mame.map", out_ / "mame.rom", out_ / "MAME.cfg", out_ / "Maze.rom", out_ / "Maze.cfg"})
            write_file(file, "earlier run\r\n");
        write_file(exe_, fake);
        fs::permissions(exe_, fs::perms::owner_all, fs::perm_options::add);
        write_file(mame_ / "fixture-listfull.txt", default_full_list());
        set(Run_Option::Chk_Cat);
        set(Run_Option::Chk_FiltNames);
        c.arrange();
        run();
        // The limit is lifted right after the run, before the checks read or write anything.
        setrlimit(RLIMIT_FSIZE, &unlimited);
        EXPECT_EQ(host_.messages, Names{c.message + "|Tovan Marvane Tools"}) << c.what;
        // Whatever way MAME failed, the five files hold exactly what they held before, and the
        // temporary folder is empty.
        EXPECT_EQ(output_names(), (Names{"MAME.cfg", "Maze.cfg", "Maze.rom", "mame.map", "mame.rom"})) << c.what;
        for (const std::string& name : output_names())
            EXPECT_EQ(output(name), "earlier run\r\n") << c.what << " " << name;
        EXPECT_TRUE(host_.controls_enabled);
        EXPECT_FALSE(host_.busy);
        EXPECT_EQ(temp_left(), Names{}) << c.what;
    }
}

TEST_F(Generator_Run, TablesGrowWithAFullMameList)
{
    set(Run_Option::Chk_Cat);
    set(Run_Option::Chk_But);
    std::string list = "Name: Description:\n";
    std::string catver = "[Category]\n";
    std::string info;
    for (int i = 0; i < 9000; ++i) {
        const std::string name = numbered_game(i);
        list += name + " \"Game " + std::to_string(i) + "\"\n";
        // 9000 games take every table past eight thousand entries, and the last 500 fall into
        // Late.
        catver += name + "=" + (i < 8500 ? "Early" : "Late") + "\n";
        const std::string buttons = i == 8999 ? "6" : "2";
        info.append("game (\n\tname ").append(name).append("\n\tinput ( buttons ");
        info.append(buttons).append(" )\n)\n");
    }
    write_file(mame_ / "fixture-listfull.txt", list);
    write_file(mame_ / "fixture-listinfo.txt", info);
    write_file(root_ / "catver.ini", catver);
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    // Entries past 8000 sort their games, and the last one's buttons count.
    std::string late;
    // g8999 has 6 buttons and is dropped by the button filter, so Late.rom ends at g8998.
    for (int i = 8500; i < 8999; ++i)
        late += numbered_game(i) + "\r\n";
    EXPECT_EQ(output("Late.rom"), late);
    EXPECT_TRUE(fs::exists(out_ / "Late.cfg"));
    EXPECT_EQ(host_.progress.back(), "g8999  -  Game 8999     (8999)");
}

// Every category except "Maze" fails the file-name rules or trims to nothing ("*", " / Sub"), so
// those games get no category file; nameonly and the empty line have no name and are skipped.
TEST_F(Generator_Run, HostileCategoriesAndListLinesStayInsideTheOutput)
{
    set(Run_Option::Chk_Cat);
    write_file(mame_ / "fixture-listfull.txt",
               "Name: Description:\n"
               "pacman \"Pac-Man\"\n"
               "nameonly\n"
               "\n"
               "noquote here\n"
               "galaga \"Galaga\"\n"
               "sf2 \"Nul\0Byte\"\n"s);
    write_file(root_ / "catver.ini",
               "pacman=..\n"
               "pacman=\\..\\x\n"
               "galaga=  \n"
               "galaga=*\n"
               "galaga= / Sub\n"
               "noquote=a\\b\n"
               "sf2=Nul\0Cat\n"
               "sf2=..\\..\\etc\n"
               "pacman=Maze\n"s);
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output_names(), (Names{"MAME.cfg", "Maze.cfg", "Maze.map", "Maze.rom", "mame.map", "mame.rom"}));
    // Six entries: the five folders and catver.ini, so nothing was written outside the output
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 6);  // with tmp
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "noquote", "galaga", "sf2"}));
    // "noquote here" has no quote, so its description is the line minus its last character; the
    // NUL stays inside sf2's description.
    EXPECT_EQ(output("mame.map"),
              crlf({"pacman \"Pac-Man\"", "noquote \"noquote her\"", "galaga \"Galaga\"", "sf2 \"Nul\0Byte\""s}));
}

TEST_F(Generator_Run, FiftyMegabyteLineWithoutBlanksIsNoGame)
{
    set(Run_Option::Chk_Cat);
    // The megabyte of "=" has an empty name and is passed over like any line that names no game.
    write_file(root_ / "catver.ini", "pacman=Maze\n" + std::string(1 << 20, '=') + "\n");
    std::string list = "Name: Description:\npacman \"Pac-Man\"\n";
    // 50u << 20 is 52,428,800 bytes of "x" with no blank before the closing quote, so that line
    // has no name and yields no game.
    list.append(50u << 20, 'x');
    list += "\"\nmrdo \"Mr. Do!\"";  // the last line has no line end
    write_file(mame_ / "fixture-listfull.txt", list);
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    EXPECT_EQ(output("mame.rom"), crlf({"pacman", "mrdo"}));
    EXPECT_EQ(output("Maze.rom"), crlf({"pacman"}));
    EXPECT_EQ(output_names(), (Names{"MAME.cfg", "Maze.cfg", "Maze.map", "Maze.rom", "mame.map", "mame.rom"}));
}

TEST_F(Generator_Run, ProgressTextsAndPumpsBeforeTheGameLoop)
{
    set(Run_Option::Chk_Cat);
    set(Run_Option::Chk_But);
    write_file(root_ / "catver.ini", "pacman=Maze\n");
    write_file(mame_ / "fixture-listinfo.txt", "");
    // -1 remains if the first game's line never appears.
    int pumps_at_first_game = -1;
    host_.on_progress = [&](const std::string& text) {
        if (text.rfind("pacman  -  ", 0) == 0)
            pumps_at_first_game = host_.pumps;
    };
    run();
    ASSERT_EQ(host_.messages, Names{completed});
    const Names expected = {"Creating Mame -gamelist",
                            "Creating Mame -listfull",
                            "Creating Mame - ListInfo DAT File",
                            "Extracting Button Information from DAT File",
                            "Opening -fulllist",
                            "Reading catver.ini into memory",
                            "Creating .cfg files",
                            "pacman  -  Pac-Man (Midway)     (0)"};
    ASSERT_GE(host_.progress.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), host_.progress.begin()));
    // Two at the start, one before each of the three MAME runs, one after
    // opening the full list, one before and one after the catver.ini
    // progress text, one after the .cfg one and one between "mame.map" and
    // "mame.rom".
    EXPECT_EQ(pumps_at_first_game, 10);
}

TEST_F(Generator_Run, GameLoopPumpsEveryFourthLineFromTheFifth)
{
    std::string list = "Name: Description:\n";
    for (int i = 1; i <= 13; ++i)
        list += numbered_game(i) + " \"Game\"\n";
    write_file(mame_ / "fixture-listfull.txt", list);
    std::vector<int> pumps_at_line;
    host_.on_progress = [&](const std::string& text) {
        if (text.rfind("g", 0) == 0)
            pumps_at_line.push_back(host_.pumps);
    };
    run();
    ASSERT_EQ(pumps_at_line.size(), 13u);
    std::vector<int> pumped_after;  // lines (1-based) followed by a pump
    for (std::size_t i = 0; i + 1 < pumps_at_line.size(); ++i)
        if (pumps_at_line[i + 1] != pumps_at_line[i])
            pumped_after.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(pumped_after, (std::vector<int>{5, 9}));
}
