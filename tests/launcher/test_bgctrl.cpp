/*
 * Tests of MP3_Music_Controller in a scratch directory. Each test writes marvo.cfg, a playlist and
 * marvo.sta as plain files and hands them to the controller through Config_File. It then checks
 * the playlist that was parsed, the log lines, the player the controller feeds and the keys it
 * saves. The player is reached through get_player() and cast to the Almp3 stream type, so the
 * tests see the index, position and volume the controller passed on. Null_Music_Controller is
 * checked to leave both the state file and the log untouched.
 */
#include "launcher/bgctrl.h"

#include <memory>

#include "launcher/mp3bg.h"
#include "music_env.h"
#include "support/fileutil.h"

using Marvane::MP3_Music_Controller;
using Marvane::Null_Music_Controller;
using music_test::Music_Test;

namespace {

class Controller_Test : public Music_Test {
protected:
    // Binary mode writes the bytes exactly as given, NULs, CRs and tabs included. The temporary
    // stream is closed at the end of the statement, so the file is complete before any Config_File
    // reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

    // marvo.cfg naming the playlist, and the controller reading it.
    void load(const std::string& playlist_text, const std::string& extra = "")
    {
        // The playlist and marvo.cfg are both written before Config_File is built, so load_config
        // sees finished files. The extra lines land in [Main] after the playlist key.
        write("list.txt", playlist_text);
        write("marvo.cfg", "[Main]\nmp3_playlist_file = list.txt\n" + extra);
        Config_File cfg("marvo.cfg");
        controller_.load_config(&cfg);
    }

    Marvane::MP3_Background_Almp3_Stream& player()
    {
        // A reference dynamic_cast throws std::bad_cast when the controller holds any other player
        // type, so the test fails instead of reading through a wrong pointer.
        return dynamic_cast<Marvane::MP3_Background_Almp3_Stream&>(*controller_.get_player());
    }

    void restore(const std::string& state_text)
    {
        write("marvo.sta", state_text);
        Config_File sta("marvo.sta");
        controller_.restore_state(&sta);
    }

    MP3_Music_Controller controller_{nullptr};
};

}  // namespace

TEST_F(Controller_Test, PlaylistTakesTheFirstWordOfEachEntryLine)
{
    // Comment lines (even after leading whitespace), blank lines and whitespace-only lines give no
    // entry. Leading spaces are dropped and only the first word of a line is kept, so this text
    // yields two names and one count line.
    load("# the cabinet's songs\n\n   \n   low.mp3\nmid.mp3 and other words\n\t#mid.mp3\n");
    EXPECT_EQ(controller_.get_playlist(), (std::vector<std::string>{"low.mp3", "mid.mp3"}));
    EXPECT_EQ(music_test::count_lines_ending(log(), "[Info] MP3 playlist contains 2 files"), 1);
    EXPECT_EQ(player().get_current_mp3_name(), "low.mp3") << "the player got the playlist";
}

TEST_F(Controller_Test, PlaylistOfCarriageReturnsTabsAndNulBytes)
{
    using namespace std::string_literals;
    // CR and tab act as separators, and a NUL ends the word, so "high\0.mp3" gives "high". A line
    // holding only a NUL gives nothing, and the last line is kept without a trailing newline. The
    // s suffix keeps the embedded NULs in the std::string.
    load("low.mp3\r\n\tmid.mp3\tx\r\nhigh\0.mp3 y\n\0\nlast"s);
    EXPECT_EQ(controller_.get_playlist(), (std::vector<std::string>{"low.mp3", "mid.mp3", "high", "last"}));
}

TEST_F(Controller_Test, NoPlaylistNameMeansNoLogLineAndAMissingFileZeroFiles)
{
    write("marvo.cfg", "[Main]\n");
    Config_File cfg("marvo.cfg");
    controller_.load_config(&cfg);
    EXPECT_TRUE(controller_.get_playlist().empty());
    // Without the key the controller writes no playlist line at all.
    EXPECT_EQ(log().find("MP3 playlist"), std::string::npos);

    write("marvo.cfg", "[Main]\nmp3_playlist_file = nowhere/list.txt\n");
    // The same cfg object is passed again after marvo.cfg changed. The assertions expect the new
    // key to be read, and a playlist that cannot be opened to be logged as 0 files.
    controller_.load_config(&cfg);
    EXPECT_TRUE(controller_.get_playlist().empty());
    EXPECT_EQ(music_test::count_lines_ending(log(), "[Info] MP3 playlist contains 0 files"), 1);
}

TEST_F(Controller_Test, HugePlaylistsAreReadWithoutTrouble)
{
    // 100 MB in lines of 100 000 characters
    {
        std::ofstream out("list.txt", std::ios::binary);
        // 99 999 letters plus the newline make 100 000 bytes per line, and 1000 lines make the 100
        // MB. The last entry must come back at full length.
        const std::string line = std::string(99999, 'a') + "\n";
        for (int i = 0; i < 1000; ++i)
            out << line;
    }
    write("marvo.cfg", "[Main]\nmp3_playlist_file = list.txt\n");
    Config_File cfg("marvo.cfg");
    controller_.load_config(&cfg);
    ASSERT_EQ(controller_.get_playlist().size(), 1000u);
    EXPECT_EQ(controller_.get_playlist()[999].size(), 99999u);

    // Exactly as many entries as a playlist may hold: nothing is cut.
    {
        std::ofstream out("list.txt", std::ios::binary);
        for (std::size_t i = 0; i < MP3_Music_Controller::MAX_PLAYLIST_ENTRIES; ++i)
            out << "s" << i << ".mp3\n";
        // The comment and blank line follow the last allowed entry, so they must not count as an
        // overflow.
        out << "# a comment after the last entry\n\n";
    }
    controller_.load_config(&cfg);
    EXPECT_EQ(controller_.get_playlist().size(), MP3_Music_Controller::MAX_PLAYLIST_ENTRIES);
    EXPECT_EQ(log().find("MP3 playlist is cut"), std::string::npos);

    // More entries than a playlist may hold: the rest is left out, with a word.
    {
        std::ofstream out("list.txt", std::ios::binary);
        for (std::size_t i = 0; i < MP3_Music_Controller::MAX_PLAYLIST_ENTRIES + 10; ++i)
            out << "s" << i << ".mp3\n";
    }
    controller_.load_config(&cfg);
    EXPECT_EQ(controller_.get_playlist().size(), MP3_Music_Controller::MAX_PLAYLIST_ENTRIES);
    // Entries are numbered from s0, so with the cap of 65536 named in the warning the last one
    // kept is s65535.
    EXPECT_EQ(controller_.get_playlist().back(), "s65535.mp3");
    EXPECT_NE(log().find("[Warn] MP3 playlist is cut after 65536 files"), std::string::npos);
}

TEST_F(Controller_Test, VolumeIsClampedToItsRange)
{
    load("low.mp3\n");
    // Volumes are clamped to 0..1000 and scaled to 0..255. The default 1000 and 1500 both give
    // 255, -5 gives 0, and 600 gives 600*255/1000 = 153.
    EXPECT_EQ(player().get_volume(), 255) << "default 1000";
    load("low.mp3\n", "mp3_volume = 1500\n");
    EXPECT_EQ(player().get_volume(), 255);
    load("low.mp3\n", "mp3_volume = -5\n");
    EXPECT_EQ(player().get_volume(), 0);
    load("low.mp3\n", "mp3_volume = 600\n");
    EXPECT_EQ(player().get_volume(), 153);
}

TEST_F(Controller_Test, RestoreSeeksOnlyWhenTheSavedNameStandsAtTheSavedIndex)
{
    start_sound();
    load("low.mp3\nmid.mp3\nhigh.mp3\n");
    // high.mp3 stands at index 2 of the loaded list, so the saved position is taken. Restoring
    // still leaves the player suspended, and only resume() starts at 1234.
    restore("[Main]\nlast_mp3_file = high.mp3\nlast_mp3_position = 1234\nlast_mp3_index = 2\n");
    EXPECT_EQ(player().get_current_mp3_index(), 2u);
    EXPECT_TRUE(player().is_suspended()) << "restoring opens nothing";
    player().resume();
    EXPECT_EQ(player().get_current_mp3_index(), 2u);
    EXPECT_EQ(player().get_current_position(), 1234);
}

TEST_F(Controller_Test, AnotherNameAtTheSavedIndexStartsFromTheTop)
{
    start_sound();
    load("low.mp3\nmid.mp3\nhigh.mp3\n");
    // The name comparison is case-sensitive, so High.mp3 does not match high.mp3 and both index
    // and position fall back to 0.
    restore("[Main]\nlast_mp3_file = High.mp3\nlast_mp3_position = 1234\nlast_mp3_index = 2\n");
    player().resume();
    EXPECT_EQ(player().get_current_mp3_index(), 0u);
    EXPECT_EQ(player().get_current_position(), 0);
}

TEST_F(Controller_Test, IndicesOutsideThePlaylistAreIgnored)
{
    load("low.mp3\nmid.mp3\n");
    // -1 and 2 lie outside a two-entry list and leave index 0. Only 1, with its matching name,
    // moves the player.
    restore("[Main]\nlast_mp3_file = low.mp3\nlast_mp3_position = 99\nlast_mp3_index = -1\n");
    EXPECT_EQ(player().get_current_mp3_index(), 0u);
    restore("[Main]\nlast_mp3_file = mid.mp3\nlast_mp3_position = 99\nlast_mp3_index = 2\n");
    EXPECT_EQ(player().get_current_mp3_index(), 0u);
    restore("[Main]\nlast_mp3_file = mid.mp3\nlast_mp3_position = 99\nlast_mp3_index = 1\n");
    EXPECT_EQ(player().get_current_mp3_index(), 1u);
}

TEST_F(Controller_Test, SaveWritesTheThreeKeysAndSkipMovesOn)
{
    load("low.mp3\nmid.mp3\nhigh.mp3\n");
    // The state has no last_mp3_file, so the player stays at 0. Two skips reach index 2 and
    // start_song_over resets the position, which gives high.mp3, 0 and 2 once saved.
    restore("[Main]\ncurrent_emu = mame\nlast_mp3_index = 0\n");
    controller_.skip_to_next_song();
    controller_.skip_to_next_song();
    controller_.start_song_over();
    Config_File sta("marvo.sta");
    controller_.save_state(&sta);
    // The result of get_section is held in a unique_ptr, so the section is deleted when the test
    // ends.
    std::unique_ptr<Config_Section> main(sta.get_section("Main"));
    EXPECT_EQ(main->get_string("last_mp3_file", "?"), "high.mp3");
    EXPECT_EQ(main->get_int("last_mp3_position", -7), 0);
    EXPECT_EQ(main->get_int("last_mp3_index", -7), 2);
    EXPECT_EQ(main->get_string("current_emu", ""), "mame") << "other keys are kept";
}

TEST_F(Controller_Test, AnUnreadablePlaylistStillSavesEmptyState)
{
    write("marvo.cfg", "[Main]\nmp3_playlist_file = missing.txt\n");
    Config_File cfg("marvo.cfg");
    controller_.load_config(&cfg);
    write("marvo.sta", "[Main]\nlast_mp3_file = old.mp3\nlast_mp3_position = 55\nlast_mp3_index = 3\n");
    Config_File sta("marvo.sta");
    controller_.restore_state(&sta);
    // With no playlist the restored values are not kept: saving writes an empty name and zeros
    // over the old 3 and 55.
    controller_.save_state(&sta);
    std::unique_ptr<Config_Section> main(sta.get_section("Main"));
    // An empty value reads like a missing key: the old name is gone.
    EXPECT_EQ(main->get_string("last_mp3_file", "none"), "none");
    EXPECT_EQ(main->get_int("last_mp3_position", -7), 0);
    EXPECT_EQ(main->get_int("last_mp3_index", -7), 0);
}

TEST_F(Controller_Test, TheNullControllerLeavesTheStateFileAlone)
{
    const std::string before = "[Main]\nlast_mp3_file = old.mp3\nlast_mp3_position = 55\nlast_mp3_index = 3\n";
    write("marvo.sta", before);
    write("marvo.cfg", "[Main]\nmp3_playlist_file = list.txt\n");
    Null_Music_Controller none;
    Config_File cfg("marvo.cfg"), sta("marvo.sta");
    none.load_config(&cfg);
    none.restore_state(&sta);
    none.skip_to_next_song();
    none.start_song_over();
    none.save_state(&sta);
    // The file is compared byte for byte with what was written, so any rewrite by save_state would
    // show up, even one with the same values.
    EXPECT_EQ(read_file("marvo.sta"), before);
    EXPECT_EQ(log().find("MP3 playlist"), std::string::npos);
}
