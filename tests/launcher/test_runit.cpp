// The batch file handed to the starter, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "launcher/runit.h"

TEST(Runit_Script, RunsTheCommandsInOrderAndQuotesEveryPath)
{
    struct Row {
        bool debug;
        Marvane::Runit_Commands commands;  // front end, emulator directory, command, pre, post
        const char* text;
    };
    const Row rows[] = {
        {false,
         {"/fe", "/fe/emu", "./mame pacman", "", ""},
         "@echo off\ncd /fe/emu\n./mame pacman > /fe/logs/runit.log\ncd /fe\n"},
        // Only the game's output is logged.
        {false,
         {"/fe", "emu", "./mame pacman", "mount /cd", "eject"},
         "@echo off\nmount /cd\ncd emu\n./mame pacman > /fe/logs/runit.log\ncd /fe\neject\n"},
        {true,
         {"/fe", "emu", "./mame pacman", "", ""},
         "@echo on\ncd emu\necho Will run: \"./mame pacman\"\npause\n./mame pacman\ncd /fe\npause\n"},
        {true,
         {"/fe", "emu", "./mame pacman", "mount /cd", "eject"},
         "@echo on\necho Will run: \"mount /cd\"\npause\nmount /cd\ncd emu\n"
         "echo Will run: \"./mame pacman\"\npause\n./mame pacman\ncd /fe\n"
         "echo Will run: \"eject\"\npause\neject\npause\n"},
        // Blanks alone in double quotes, anything else the shell reads in single ones.
        {false,
         {"/my cab", "/my cab/it's $HOME", "./mame pacman", "", "eject"},
         "@echo off\ncd '/my cab/it'\\''s $HOME'\n./mame pacman > \"/my cab/logs/runit.log\"\ncd \"/my cab\"\neject\n"},
        {false,
         {"/a\\b;c", "emu", "./mame pacman", "mount /cd", ""},
         "@echo off\nmount /cd\ncd emu\n./mame pacman > '/a\\b;c/logs/runit.log'\ncd '/a\\b;c'\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Marvane::runit_script(row.commands, "logs/runit.log", row.debug), row.text)
            << row.commands.front_end_directory << " " << row.commands.directory << " debug " << row.debug;
}
