/*
 * Tests of MP3_Background_Almp3_Stream on the fixture MP3s copied into the scratch directory, with
 * Allegro sound captured into a file. Each test sets a playlist, then drives the player through
 * seek, resume, suspend, skip, start over and repeated poll() calls. It checks the index, position
 * and suspension that result, and counts the "error occured while opening" warnings in the log.
 * Bad and missing entries must be passed over with one warning each, and never stop the music.
 */
#include "launcher/mp3bg.h"

#include <memory>

#include "music_env.h"
#include "support/fileutil.h"

using Marvane::MP3_Background;
using Marvane::MP3_Background_Almp3_Stream;
using music_test::Music_Test;

namespace {

class Player_Test : public Music_Test {
protected:
    void SetUp() override
    {
        // The base SetUp copies the fixtures and opens the log before sound is started.
        Music_Test::SetUp();
        start_sound();
    }

    // Polls until the player moves to another entry; that entry's index, or -1
    // when nothing changed in time.
    int next_index(double seconds = 15)
    {
        // The index is captured before polling starts. Any move to another entry counts, including
        // the wrap from the last entry back to 0.
        const unsigned int from = player_.get_current_mp3_index();
        int to = -1;
        within(seconds, [&] {
            player_.poll();
            if (player_.get_current_mp3_index() != from)
                to = static_cast<int>(player_.get_current_mp3_index());
            return to >= 0;
        });
        return to;
    }

    MP3_Background_Almp3_Stream player_;
};

}  // namespace

TEST_F(Player_Test, CreateMakesASuspendedStreamPlayer)
{
    // The unique_ptr owns the created player. The dynamic_cast yields null when create() made some
    // other type, so the ASSERT stops the test before that pointer is used.
    std::unique_ptr<MP3_Background> made(MP3_Background::create());
    auto* stream = dynamic_cast<MP3_Background_Almp3_Stream*>(made.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->is_suspended());
    EXPECT_EQ(stream->get_volume(), 255);
    EXPECT_EQ(stream->get_current_mp3_index(), 0u);
}

TEST_F(Player_Test, PlaysThePlaylistInOrderAndThenTheFirstAgain)
{
    player_.set_playlist({"low.mp3", "mid.mp3", "high.mp3"});
    player_.resume();
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_name(), "low.mp3");
    EXPECT_EQ(next_index(), 1);
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(next_index(), 2);
    // After high.mp3 the player wraps to index 0 and keeps playing.
    EXPECT_EQ(next_index(), 0);
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(open_warnings("low.mp3") + open_warnings("mid.mp3") + open_warnings("high.mp3"), 0);
}

TEST_F(Player_Test, SeekOnASuspendedPlayerResumesThereAndKeepsThePositionOnSuspend)
{
    player_.set_playlist({"low.mp3", "long.mp3", "high.mp3"});
    // seek() on a suspended player only sets index and position; resume() then opens there.
    player_.seek(1, 5000);
    EXPECT_TRUE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    player_.resume();
    ASSERT_FALSE(player_.is_suspended());
    // Right after resume the position is still the seek target, since no poll has decoded anything
    // yet.
    EXPECT_EQ(player_.get_current_position(), 5000) << "nothing decoded yet";
    int playing = 0;
    ASSERT_TRUE(within(15, [&] {
        player_.poll();
        playing = player_.get_current_position();
        // The loop waits until more than 20000 have passed beyond the start. The value may never
        // exceed the file's size, which bounds the position like an offset into the file.
        return playing > 5000 + 20000;
    }));
    EXPECT_LE(playing, file_size(std::string("long.mp3")));
    player_.suspend();
    EXPECT_TRUE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_position(), playing);
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    player_.poll();  // does nothing while suspended
    EXPECT_EQ(player_.get_current_position(), playing);
}

TEST_F(Player_Test, SeekBeyondThePlaylistStartsTheFirstEntryAtItsBeginning)
{
    player_.set_playlist({"low.mp3", "mid.mp3"});
    player_.resume();
    player_.seek(1, 300);
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    EXPECT_EQ(player_.get_current_position(), 300);
    // Index 2 lies outside a two-entry list, so the player moves to the first entry at position 0
    // and keeps playing.
    player_.seek(2, 700);
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_index(), 0u);
    EXPECT_EQ(player_.get_current_position(), 0);
}

TEST_F(Player_Test, AMissingEntryIsSkippedWithOneWarning)
{
    player_.set_playlist({"low.mp3", "missing.mp3", "high.mp3"});
    player_.resume();
    // missing.mp3 fails to open, so the move from low.mp3 lands on index 2 at position 0. Only the
    // missing file is warned about.
    EXPECT_EQ(next_index(), 2);
    EXPECT_EQ(player_.get_current_position(), 0);
    EXPECT_EQ(open_warnings("missing.mp3"), 1);
    EXPECT_EQ(open_warnings("low.mp3"), 0);
}

TEST_F(Player_Test, ARestoredPositionInAMissingEntryPlaysTheNextFromItsBeginning)
{
    player_.set_playlist({"low.mp3", "missing.mp3", "high.mp3"});
    // The saved position belonged to the missing file, so the next entry starts from its beginning
    // and not at 5000.
    player_.seek(1, 5000);
    player_.resume();
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_index(), 2u);
    EXPECT_EQ(player_.get_current_position(), 0);
    EXPECT_EQ(open_warnings("missing.mp3"), 1);
}

TEST_F(Player_Test, StartOffsetBeyondTheFileWarnsButExactlyAtItsEndIsAccepted)
{
    const int size = file_size(std::string("low.mp3"));
    player_.set_playlist({"low.mp3", "mid.mp3"});
    // A start offset of size + 1 lies past the file's end: low.mp3 is warned about and mid.mp3
    // plays from 0.
    player_.seek(0, size + 1);
    player_.resume();
    EXPECT_EQ(open_warnings("low.mp3"), 1);
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    EXPECT_EQ(player_.get_current_position(), 0);

    // An offset equal to the size is accepted without a warning, because nothing is left past it.
    player_.seek(0, size);
    EXPECT_FALSE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_index(), 0u);
    EXPECT_EQ(player_.get_current_position(), size);
    EXPECT_EQ(open_warnings("low.mp3"), 1) << "no second warning";
    // Nothing is left to play there, so the next entry follows.
    EXPECT_EQ(next_index(), 1);
}

TEST_F(Player_Test, SkipAndStartOver)
{
    player_.set_playlist({"low.mp3", "mid.mp3", "high.mp3"});
    // Skipping on a suspended player only moves the index, here from the last entry 2 to 0, and
    // the player stays suspended.
    player_.seek(2, 1000);
    player_.skip_to_next_song();
    EXPECT_EQ(player_.get_current_mp3_index(), 0u) << "after the last comes the first";
    EXPECT_TRUE(player_.is_suspended());
    player_.resume();
    // On a running player, skip opens the next entry and keeps playing.
    player_.skip_to_next_song();
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    EXPECT_FALSE(player_.is_suspended());
    ASSERT_TRUE(within(10, [&] {
        player_.poll();
        return player_.get_current_position() > 0;
    }));
    player_.start_song_over();
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    EXPECT_EQ(player_.get_current_position(), 0);
    EXPECT_FALSE(player_.is_suspended());
}

TEST_F(Player_Test, SkipWhenNothingOpensMovesTheIndexOnly)
{
    player_.set_playlist({"gone1.mp3", "gone2.mp3", "gone3.mp3"});
    // resume() tries each entry once, giving three warnings. After a full turn the index is back
    // at 0 and the player stays suspended.
    player_.resume();
    EXPECT_TRUE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_index(), 0u) << "a full turn of failures";
    EXPECT_EQ(open_warnings("gone1.mp3") + open_warnings("gone2.mp3") + open_warnings("gone3.mp3"), 3);
    player_.skip_to_next_song();
    EXPECT_EQ(player_.get_current_mp3_index(), 1u);
    EXPECT_TRUE(player_.is_suspended());
    // poll() on the suspended player does not reopen, so gone2.mp3 keeps its single warning.
    player_.poll();
    EXPECT_EQ(open_warnings("gone2.mp3"), 1) << "nothing was opened again";
}

TEST_F(Player_Test, AnEmptyPlaylistDoesNothing)
{
    player_.resume();
    player_.poll();
    EXPECT_TRUE(player_.is_suspended());
    EXPECT_EQ(player_.get_current_mp3_name(), "");
    player_.skip_to_next_song();
    player_.start_song_over();
    EXPECT_EQ(player_.get_current_mp3_index(), 0u);
    EXPECT_EQ(player_.get_current_position(), 0);
    EXPECT_EQ(log().find("[Warn]"), std::string::npos);
}

TEST_F(Player_Test, VolumeScalesToAllegrosRangeTruncating)
{
    // Volume is scaled as v*255/1000 and truncated: 999 gives 254, 500 gives 127 and 3 gives 0.
    for (auto [v, expected] : {std::pair{1000, 255}, {999, 254}, {500, 127}, {3, 0}, {0, 0}}) {
        player_.set_volume(v);
        EXPECT_EQ(player_.get_volume(), expected) << v;
    }
    player_.set_playlist({"low.mp3"});
    player_.resume();
    // 400*255/1000 is 102. The poll after it checks that the playing stream goes on.
    player_.set_volume(400);  // applied to the playing stream as well
    EXPECT_EQ(player_.get_volume(), 102);
    player_.poll();
}

// Directories, empty files, garbage, sound that is not MPEG audio (a WAV
// file and bare PCM under MP3 names, a WAV behind a large tag) and a file
// that shrinks while it plays: each is passed over and the music goes on
// with the next entry.
TEST_F(Player_Test, BadEntriesNeverStopTheMusic)
{
    std::filesystem::create_directory("adir.mp3");
    {
        std::ofstream("empty.mp3");
    }
    {
        std::ofstream("text.mp3") << std::string(50000, 'x');
    }
    sound_test::write_bytes("wave.mp3", sound_test::quiet_noise_pcm(2, true));
    sound_test::write_bytes("pcm.mp3", sound_test::quiet_noise_pcm(2, false));
    const auto tagged = [](std::size_t body, std::vector<unsigned char> rest) {  // an ID3v2 tag in front
        // An ID3v2.3 header: "ID3", version 3 and 0, no flags, then a size written as syncsafe
        // 7-bit groups. The highest group is always 0 here. For 40000 the last three bytes are 2,
        // 56 and 64, since 2*16384 + 56*128 + 64 = 40000.
        std::vector<unsigned char> out = {'I',
                                          'D',
                                          '3',
                                          3,
                                          0,
                                          0,
                                          0,
                                          static_cast<unsigned char>(body >> 14),
                                          static_cast<unsigned char>(body >> 7 & 0x7f),
                                          static_cast<unsigned char>(body & 0x7f)};
        // The tag body is padded with zero bytes to its stated size. Whatever follows, here the
        // WAV data, comes after the tag.
        out.resize(10 + body);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    sound_test::write_bytes("tagwave.mp3", tagged(40000, sound_test::quiet_noise_pcm(2, true)));
    // An empty tag followed by a second tag of 40000 bytes that hides a WAV file; it is used at
    // the end, with the unplayable list.
    sound_test::write_bytes("twotags.mp3", tagged(0, tagged(40000, sound_test::quiet_noise_pcm(2, true))));
    std::filesystem::copy_file("long.mp3", "shrinking.mp3");
    player_.set_playlist(
        {"adir.mp3", "empty.mp3", "text.mp3", "wave.mp3", "pcm.mp3", "tagwave.mp3", "shrinking.mp3", "low.mp3"});
    player_.resume();
    // The six bad entries are each passed over during resume(), so shrinking.mp3 at index 6 is the
    // first one that plays.
    EXPECT_EQ(player_.get_current_mp3_index(), 6u);
    for (const char* bad : {"adir.mp3", "empty.mp3", "text.mp3", "wave.mp3", "pcm.mp3", "tagwave.mp3"})
        EXPECT_EQ(open_warnings(bad), 1) << bad;
    ASSERT_TRUE(within(10, [&] {
        player_.poll();
        return player_.get_current_position() > 0;
    }));
    // The file is cut to 40000 bytes after decoding has begun; the player must give up on it and
    // move to low.mp3.
    std::filesystem::resize_file("shrinking.mp3", 40000);
    EXPECT_EQ(next_index(), 7);
    // From index 7 the player wraps round, fails on the six bad entries again and lands on
    // shrinking.mp3.
    EXPECT_EQ(next_index(), 6) << "the bad entries are tried again and passed over";
    // Nothing playable: one warning each, then silence rather than reopening.
    player_.set_playlist({"twotags.mp3", "gone.mp3"});
    // seek(0, 0) on the running player opens twotags.mp3 and then gone.mp3. Both fail, and the
    // player ends up suspended instead of retrying.
    player_.seek(0, 0);
    ASSERT_TRUE(within(10, [&] {
        player_.poll();
        return player_.is_suspended();
    }));
    EXPECT_EQ(open_warnings("twotags.mp3"), 1);
    EXPECT_EQ(open_warnings("gone.mp3"), 1);
}

// Without a sound card Allegro's silent driver never asks for samples: the
// song stands still on its first buffer. Polls stay cheap, nothing is opened
// again and nothing is logged; the music simply does not advance.
TEST_F(Music_Test, TheSilentDriverHoldsTheSongWithoutSpinning)
{
    // DIGI_NONE selects Allegro's silent driver, replacing the sound card set up by start_sound.
    ASSERT_TRUE(sound_test::start_allegro_sound(DIGI_NONE));
    MP3_Background_Almp3_Stream player;
    player.set_playlist({"low.mp3", "mid.mp3"});
    player.resume();
    ASSERT_FALSE(player.is_suspended());
    // 100000 polls must neither advance the song nor reopen anything. The index stays 0, no
    // warning appears, and the position stays below the file's size.
    for (int i = 0; i < 100000; ++i)
        player.poll();
    EXPECT_EQ(player.get_current_mp3_index(), 0u);
    EXPECT_FALSE(player.is_suspended());
    EXPECT_LT(player.get_current_position(), file_size(std::string("low.mp3")));
    EXPECT_EQ(log().find("[Warn]"), std::string::npos);
    player.suspend();
    EXPECT_TRUE(player.is_suspended());
}
