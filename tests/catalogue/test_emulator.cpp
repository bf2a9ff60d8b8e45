// Emulator: its configuration file, path treatment, command line, screen
// shots, state sections and the letter-case fallback for its files.
#include <memory>

#include "catalogue_fixture.h"
#include "support/fileutil.h"

using Marvane::Emulator;
using Marvane::Game;

namespace {

class Emulator_Test : public Catalogue_Test {
protected:
    // Writes config/Emu.cfg on each call, overwriting the previous one, with name and executable
    // already set so the given keys are the only change; extra follows the [Emulator] keys for
    // other sections, and prefix goes to the constructor.
    std::unique_ptr<Emulator> make(const std::string& keys, const std::string& extra = "",
                                   const std::string& prefix = "")
    {
        write_emulator("Emu", "name=Emu\nexecutable=mame\n" + keys, extra);
        return std::make_unique<Emulator>("Emu", prefix, nullptr);
    }
    // The first game of a ROM-list emulator listing the given ROM names.
    static Game* first_game(const Emulator& emu)
    {
        std::vector<Game*> games;
        emu.get_game_list(games);
        return games.empty() ? nullptr : games[0];
    }
};

}  // namespace

TEST_F(Emulator_Test, SectionAndKeysMatchIgnoringCase)
{
    // Upper-case section and key names, plus mixed case in Pre_Command.
    write_file("config/Emu.cfg",
               "[EMULATOR]\nNAME=Big Name\nDESCRIPTION=Arcade\nEXECUTABLE=mame\nUSE_ROM_FILE=yes\n"
               "Pre_Command=before\nPOST_COMMAND=after\nGLOBAL_OPTIONS=-skip\n");
    Emulator emu("Emu", "", nullptr);
    EXPECT_EQ(emu.name(), "Big Name");
    EXPECT_EQ(emu.description(), "Arcade");
    EXPECT_EQ(emu.get_pre_command(), "before");
    EXPECT_EQ(emu.get_post_command(), "after");
    EXPECT_EQ(emu.global_options(), "-skip");
    EXPECT_TRUE(emu.use_rom_file());
    // config_directory is the relative "config" that the fixture creates in the scratch directory.
    EXPECT_EQ(emu.config_directory(), "config");
    EXPECT_EQ(emu.config_name(), "Emu");
}

TEST_F(Emulator_Test, BooleansAreTrueOnlyForLowerCaseYes)
{
    // Yes, 1 and true all read false, while options_before_rom=yes reads true.
    auto emu = make("use_rom_file=Yes\nuse_extension=1\nuse_rom_directory=true\noptions_before_rom=yes\n");
    EXPECT_FALSE(emu->use_rom_file());
    EXPECT_FALSE(emu->use_extension());
    EXPECT_FALSE(emu->use_rom_directory());
    EXPECT_TRUE(emu->options_before_rom());
}

TEST_F(Emulator_Test, MissingNameOrExecutableMakesTheConfigurationInvalid)
{
    // The name key is absent.
    write_emulator("NoName", "executable=mame\n");
    EXPECT_THROW(Emulator("NoName", "", nullptr), Marvane::InvalidEmulatorConfig);
    // Executable is present but empty.
    write_emulator("NoExe", "name=X\nexecutable=\n");
    EXPECT_THROW(Emulator("NoExe", "", nullptr), Marvane::InvalidEmulatorConfig);
    // No configuration file at all.
    EXPECT_THROW(Emulator("Missing", "", nullptr), Marvane::InvalidEmulatorConfig);
    // A directory stands where the file should be.
    std::filesystem::create_directory("config/Dir.cfg");
    EXPECT_THROW(Emulator("Dir", "", nullptr), Marvane::InvalidEmulatorConfig);
}

TEST_F(Emulator_Test, InvalidEmulatorShowsItsListedName)
{
    Marvane::InvalidEmulator bad("Broken", nullptr);
    // name() is fixed text, and the listed name appears in the description, in parentheses.
    EXPECT_EQ(bad.name(), "Invalid Configuration");
    EXPECT_EQ(bad.description(), "(Broken)");
    EXPECT_EQ(bad.number_of_games(), 0u);
    EXPECT_EQ(bad.config_name(), "");
    EXPECT_EQ(bad.get_selected_index(), 0u);
}

TEST_F(Emulator_Test, DirectoriesArePrefixedUnlessAbsolute)
{
    // A relative directory is joined to the prefix; a drive letter, a leading backslash or a
    // leading slash keeps it as written.
    EXPECT_EQ(make("directory=mame\n", "", "D:\\arcade\\")->directory(), "D:\\arcade\\mame");
    EXPECT_EQ(make("directory=C:\\mame\n", "", "D:\\arcade\\")->directory(), "C:\\mame");
    EXPECT_EQ(make("directory=\\mame\n", "", "D:\\arcade\\")->directory(), "\\mame");
    EXPECT_EQ(make("directory=/mame\n", "", "/opt/")->directory(), "/mame");
    // Empty and absent keys both keep the default ".", then prefixed.
    EXPECT_EQ(make("directory=\n", "", "/opt/")->directory(), "/opt/.");
    EXPECT_EQ(make("", "", "/opt/")->directory(), "/opt/.");
    // The screen shot directory is prefixed too.
    EXPECT_EQ(make("screen_shot_directory=shots\n", "", "/opt/")->screen_shot_directory(), "/opt/shots");
}

TEST_F(Emulator_Test, RomDirectoryEndsInTheHostSeparatorAndUsesItThroughout)
{
    // A separator is appended when absent.
    EXPECT_EQ(make("rom_directory=roms/neo\n")->rom_directory(), "roms/neo/");
    EXPECT_EQ(make("")->rom_directory(), "./");
    EXPECT_EQ(make("rom_directory=C:/emu/roms/\n")->rom_directory(), "C:/emu/roms/");
    // Backslashes become '/', so both spellings of the same path agree.
    EXPECT_EQ(make("rom_directory=C:\\emu\\roms\\\n")->rom_directory(), "C:/emu/roms/");
    // Relative ROM directories take the prefix too, after separator conversion.
    EXPECT_EQ(make("rom_directory=roms\\neo\n", "", "base/")->rom_directory(), "base/roms/neo/");
    // ROM-list emulators read it too, so use_rom_directory has a real directory.
    auto listed = make("use_rom_file=yes\nrom_directory=roms\n");
    EXPECT_EQ(listed->rom_directory(), "roms/");
    // This emulator has no rom_extension key, and "zip" is not accepted.
    EXPECT_FALSE(listed->is_valid_extension("zip"));
}

TEST_F(Emulator_Test, CommandLineKeepsItsBlanks)
{
    write_file("config/Emu.rom", "pacman\n");
    auto after = make("use_rom_file=yes\n");
    // Layout is executable, ROM, global options and per-game options, separated by single spaces;
    // both option fields are empty here, leaving two trailing blanks.
    EXPECT_EQ(after->get_command_to_run(first_game(*after)), "mame pacman  ");
    auto before = make("use_rom_file=yes\noptions_before_rom=yes\n");
    // With options first the order is executable, global options, per-game options, ROM, so the
    // two empty fields leave three blanks between mame and pacman.
    EXPECT_EQ(before->get_command_to_run(first_game(*before)), "mame   pacman");
}

// The batch file runs the command after "cd" to the emulator's directory, and
// the shell looks a bare name up on PATH only: the emulator's own program
// there must be named with its directory.
TEST_F(Emulator_Test, BareExecutableFoundInTheEmulatorDirectoryRunsFromThere)
{
    write_file("config/Emu.rom", "pacman\n");
    auto absent = make("use_rom_file=yes\ndirectory=emu\n");
    // No emu/mame exists, so the bare name is left for PATH.
    EXPECT_EQ(absent->get_command_to_run(first_game(*absent)), "mame pacman  ") << "left to PATH";
    std::filesystem::create_directories("emu/mame");
    auto folder = make("use_rom_file=yes\ndirectory=emu\n");
    EXPECT_EQ(folder->get_command_to_run(first_game(*folder)), "mame pacman  ") << "a directory is no program";
    std::filesystem::remove("emu/mame");
    write_file("emu/mame", "");
    auto local = make("use_rom_file=yes\ndirectory=emu\n");
    // An existing file in emu makes the name "./mame", relative to the directory the batch file
    // changes into.
    EXPECT_EQ(local->get_command_to_run(first_game(*local)), "./mame pacman  ");
    auto before = make("use_rom_file=yes\ndirectory=emu\noptions_before_rom=yes\n");
    EXPECT_EQ(before->get_command_to_run(first_game(*before)), "./mame   pacman");
    write_file("base/emu/mame", "");
    auto prefixed = make("use_rom_file=yes\ndirectory=emu\n", "", "base/");
    // The lookup goes under the prefixed directory, base/emu.
    EXPECT_EQ(prefixed->get_command_to_run(first_game(*prefixed)), "./mame pacman  ");
    write_file("games/emu/mame", "");
    auto backslashed = make("use_rom_file=yes\ndirectory=games\\emu\n");
    // A backslash in directory is read as a separator when looking for the file.
    EXPECT_EQ(backslashed->get_command_to_run(first_game(*backslashed)), "./mame pacman  ");
    // The default directory is the front-end's own.
    write_file("mame", "");
    auto here = make("use_rom_file=yes\n");
    EXPECT_EQ(here->get_command_to_run(first_game(*here)), "./mame pacman  ");

    // A name with a directory stays as written.
    write_file("emu/bin/mame", "");
    write_emulator("Path", "name=P\nexecutable=bin/mame\nuse_rom_file=yes\ndirectory=emu\n");
    write_file("config/Path.rom", "pacman\n");
    Emulator path("Path", "", nullptr);
    // An executable with a slash is kept as written, even though emu/bin/mame exists.
    EXPECT_EQ(path.get_command_to_run(first_game(path)), "bin/mame pacman  ");
    write_emulator("Abs", "name=A\nexecutable=" + (dir_ / "emu/mame").string() + "\nuse_rom_file=yes\ndirectory=emu\n");
    write_file("config/Abs.rom", "pacman\n");
    Emulator absolute("Abs", "", nullptr);
    // An absolute executable path is kept unchanged.
    EXPECT_EQ(absolute.get_command_to_run(first_game(absolute)), (dir_ / "emu/mame").string() + " pacman  ");
}

TEST_F(Emulator_Test, PerGameOptionsComeAfterTheGlobalOnes)
{
    // Two ROMs on one line.
    write_file("config/Emu.rom", "pacman galaga\n");
    auto emu = make("use_rom_file=yes\nglobal_options=-skip\n", "[Options]\nPACMAN=-nosound\n");
    std::vector<Game*> games;
    emu->get_game_list(games);
    // Menu order puts galaga first, so games[1] is pacman.
    ASSERT_EQ(games.size(), 2u);
    // Per-game options follow the global ones, and the [Options] key PACMAN matches pacman despite
    // case.
    EXPECT_EQ(emu->get_command_to_run(games[1]), "mame pacman -skip -nosound");
    // galaga has no entry, so its per-game field is empty, leaving one trailing blank.
    EXPECT_EQ(emu->get_command_to_run(games[0]), "mame galaga -skip ");
    auto first =
        make("use_rom_file=yes\nglobal_options=-skip\noptions_before_rom=yes\n", "[options]\npacman=-nosound\n");
    first->get_game_list(games);
    EXPECT_EQ(first->get_command_to_run(games[1]), "mame -skip -nosound pacman");
}

TEST_F(Emulator_Test, ScannedRomPathWithBlanksIsDoubleQuoted)
{
    // A blank in the directory name.
    write_file("My Roms/pacman.zip", "");
    auto emu = make("rom_extension=zip\nrom_directory=My Roms\nuse_extension=yes\nuse_rom_directory=yes\n");
    // With both flags, the full path (directory, name and extension) is quoted because it holds a
    // blank.
    EXPECT_EQ(emu->get_command_to_run(first_game(*emu)), "mame \"My Roms/pacman.zip\"  ");
    auto bare = make("rom_extension=zip\nrom_directory=My Roms\nuse_extension=yes\n");
    // Without use_rom_directory only name and extension appear, and no quotes are added.
    EXPECT_EQ(bare->get_command_to_run(first_game(*bare)), "mame pacman.zip  ");
    auto no_ext = make("rom_extension=zip\nrom_directory=My Roms\n");
    // Without use_extension only the bare name is used.
    EXPECT_EQ(no_ext->get_command_to_run(first_game(*no_ext)), "mame pacman  ");
}

TEST_F(Emulator_Test, RomListGamesNeverGetAnExtension)
{
    write_file("config/Emu.rom", "pacman\n");
    auto emu = make("use_rom_file=yes\nuse_extension=yes\nuse_rom_directory=yes\nrom_directory=roms\n");
    // use_extension is ignored for ROM-list games, but use_rom_directory still prefixes roms/.
    EXPECT_EQ(emu->get_command_to_run(first_game(*emu)), "mame roms/pacman  ");
}

TEST_F(Emulator_Test, ScreenShotsAreTriedPcxPngBmpJpg)
{
    write_file("config/Emu.rom", "pacman\n");
    auto emu = make("use_rom_file=yes\nscreen_shot_directory=shots\n");
    Game* game = first_game(*emu);
    // No shot file yet, so the result is empty.
    EXPECT_EQ(emu->get_screen_shot_file_name(game), "");
    write_file("shots/pacman.jpg", "");
    // Each added file outranks the ones before it, which shows the order pcx, png, bmp, jpg.
    EXPECT_EQ(emu->get_screen_shot_file_name(game), "shots/pacman.jpg");
    write_file("shots/pacman.bmp", "");
    EXPECT_EQ(emu->get_screen_shot_file_name(game), "shots/pacman.bmp");
    write_file("shots/pacman.png", "");
    EXPECT_EQ(emu->get_screen_shot_file_name(game), "shots/pacman.png");
    write_file("shots/pacman.pcx", "");
    EXPECT_EQ(emu->get_screen_shot_file_name(game), "shots/pacman.pcx");
}

TEST_F(Emulator_Test, ScreenShotIgnoresTheScannedExtension)
{
    write_file("roms/pacman.zip", "");
    write_file("shots/pacman.png", "");
    auto emu = make("rom_extension=zip\nrom_directory=roms\nscreen_shot_directory=shots\n");
    // The shot name is the game name plus an image extension, with no .zip.
    EXPECT_EQ(emu->get_screen_shot_file_name(first_game(*emu)), "shots/pacman.png");
}

TEST_F(Emulator_Test, GeneratorFilesInLowerCaseServeTheListedName)
{
    // The configuration exists only under the lower-case name yet serves "MAME", and map_file
    // names MAME.map while the lower-case mame.map is what exists.
    write_file("config/mame.cfg", "[EMULATOR]\nname=MAME\nexecutable=mame\nuse_rom_file=yes\nmap_file=MAME.map\n");
    write_file("config/mame.rom", "pacman\n");
    write_file("config/mame.map", "pacman \"Pac-Man\"\n");
    Emulator emu("MAME", "", nullptr);
    EXPECT_EQ(emu.name(), "MAME");
    // The map supplies the full name shown for the ROM.
    EXPECT_EQ(full_names(emu), "Pac-Man");
}

TEST_F(Emulator_Test, ExactCaseWinsOverTheFallback)
{
    write_file("config/neo.rom", "wrong\n");
    // Both case variants exist, and the exact match, Neo.rom, is the one read.
    write_file("config/Neo.rom", "right\n");
    write_emulator("Neo", "name=Neo\nexecutable=neo\nuse_rom_file=yes\n");
    Emulator emu("Neo", "", nullptr);
    EXPECT_EQ(full_names(emu), "right");
}

TEST_F(Emulator_Test, StateSectionIsTheConfigurationNameIgnoringCase)
{
    write_emulator("Neo", "name=Neo\nexecutable=neo\nuse_rom_file=yes\n");
    // Two configurations differing only in case; on a case-sensitive file system they are separate
    // files.
    write_emulator("NEO", "name=Neo\nexecutable=neo\nuse_rom_file=yes\n");
    Config_File state("marvo.sta");
    Emulator first("Neo", "", nullptr);
    first.set_selected_index(5);
    first.set_first_shown_index(3);
    // State is written under a section named after the configuration "Neo".
    first.save_state(&state);
    Emulator second("NEO", "", nullptr);
    // "NEO" finds that section, because section names match ignoring case.
    second.restore_state(&state);
    EXPECT_EQ(second.get_selected_index(), 5u);
    EXPECT_EQ(second.get_first_shown_index(), 3u);
    // Absent keys read as 0.
    Emulator other("Neo", "", nullptr);
    Config_File empty("none.sta");
    // A non-zero value is set first to show that restore_state overwrites it with 0.
    other.set_selected_index(9);
    other.restore_state(&empty);
    EXPECT_EQ(other.get_selected_index(), 0u);
}

TEST_F(Emulator_Test, InvalidEmulatorWritesNoState)
{
    write_file("marvo.sta", "[Main]\ncurrent_emu=1\n");
    Config_File state("marvo.sta");
    Marvane::InvalidEmulator bad("Broken", nullptr);
    bad.save_state(&state);
    // save_state left the file's content unchanged.
    EXPECT_EQ(read_file("marvo.sta"), "[Main]\ncurrent_emu=1\n");
}
