// The screen-shot view on a real engine: scaling and centring, brightness,
// delayed and cancelled loads, failed and hostile pictures, the toggle key
// and the JPEG progress poll.
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include <gtest/gtest.h>

#include "engine_driver.h"
#include "jpeg_writer.h"
#include "support/jpeg.h"
#include "support/logfile.h"
#include "support/scratch_dir.h"
#include "views/sshot.h"

using views_test::Engine_Driver;

namespace {

// Re-exposes Screen_Shot's protected members so the tests can read which file is requested and
// loaded, whether a picture is held, and the pending state. The inherited constructor keeps
// construction the same as the real view.
class Probe : public Marvane::Screen_Shot {
public:
    using Screen_Shot::has_image_;
    using Screen_Shot::loaded_file_;
    using Screen_Shot::picture_;
    using Screen_Shot::requested_file_;
    using Screen_Shot::Screen_Shot;
    using Screen_Shot::state_;
};

// Starts inverted, with x1 and y1 past the 800x600 target and x2 and y2 at -1, so min/max over no
// pixels leaves it equal to Box{}. That is how "nothing drawn" is expressed.
struct Box {
    int x1 = 800, y1 = 600, x2 = -1, y2 = -1;
    bool operator==(const Box&) const = default;
};
// Lets gtest print both corners when a Box comparison fails.
std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "(" << b.x1 << ", " << b.y1 << ")-(" << b.x2 << ", " << b.y2 << ")";
}
// Turns a top-left corner plus a size into inclusive corners. For example, box(80, 60, 640, 480)
// gives (80, 60)-(719, 539).
Box box(int x, int y, int w, int h)
{
    return Box{x, y, x + w - 1, y + h - 1};
}

// Counts calls so a test can check there is one per key press, not one per cycle the key is held.
struct Toggles : Marvane::Screen_Shot_Listener {
    int count = 0;
    void toggle_screen_shot() override { ++count; }
};

// A valid greyscale PNG of any size without holding its pixels: rows are
// deflated one at a time.
void write_big_png(const std::string& file, unsigned w, unsigned h, unsigned char grey)
{
    // Binary mode writes the bytes unchanged on platforms that translate newlines.
    std::ofstream out(file, std::ios::binary);
    // Appends v most significant byte first, as PNG stores lengths and CRCs. For example, 300
    // becomes 00 00 01 2C.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    // Writes one PNG chunk. The length counts only the data, while the CRC covers the type and the
    // data but not the length.
    auto chunk = [&](const char* type, const std::string& data) {
        std::string head;
        be32(head, uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        std::string tail;
        be32(tail, uint32_t(crc));
        out << head << body << tail;
    };
    out << "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    chunk("IHDR", ihdr);
    // Zero-initialised so that zalloc, zfree and opaque are null, which makes deflateInit use
    // zlib's default allocator.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    // Each row is a filter byte followed by w grey samples. For w = 4096 that is 4097 bytes,
    // reused for every row instead of holding about 16.8 MB at once.
    std::string row(w + 1, char(grey));
    row[0] = 0;  // filter: none
    std::string idat;
    std::vector<unsigned char> buffer(1 << 16);
    // Runs h + 1 times. The first h passes feed rows with Z_NO_FLUSH, and the extra pass has no
    // input and uses Z_FINISH to flush the end of the stream.
    for (unsigned y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        // If deflate filled the whole 64 KiB buffer, more output may be waiting, so the loop
        // drains it until a pass leaves room.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Only buffer.size() - avail_out bytes were produced in this pass.
            idat.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The whole stream goes into a single IDAT. Uniform rows compress so well that this stays
    // small even for 20000 x 20000.
    chunk("IDAT", idat);
    // IEND carries no data, so its CRC covers only the type.
    chunk("IEND", "");
}

struct Shots : ::testing::Test {
    Engine_Driver driver;
    // Each test its own folder: tests run in parallel and reuse file names.
    std::string dir =
        views_test::output_dir() + "/sshot_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Held by unique_ptr so a test can destroy the view early, as the JPEG test does, before
    // TearDown runs.
    std::unique_ptr<Probe> shot;
    BITMAP* target = create_bitmap(800, 600);

    void SetUp() override
    {
        std::filesystem::create_directories(dir);
        shot = std::make_unique<Probe>(driver.engine);
        // Every test starts with whole-factor scaling on; tests that want fitting switch it off.
        shot->set_prefer_integer_scaling(true);
    }
    void TearDown() override
    {
        // The view is taken out of the engine's updatables before it is destroyed, so the engine
        // keeps no pointer to a freed view.
        driver.engine->get_root_container()->remove_updatable(shot.get());
        shot.reset();
        destroy_bitmap(target);
        // Clears the global key array so a key held in one test is not still down in the next.
        for (int i = 0; i < KEY_MAX; ++i)
            key[i] = 0;
    }

    // A picture of one colour, saved in the type its extension names.
    std::string picture(const std::string& name, int w, int h, int colour)
    {
        // save_bitmap picks the format from the file extension, so the name chooses PNG, BMP or
        // PCX.
        BITMAP* b = create_bitmap(w, h);
        clear_to_color(b, colour);
        const std::string file = dir + "/" + name;
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_EQ(save_bitmap(file.c_str(), b, nullptr), 0) << file;
        destroy_bitmap(b);
        return file;
    }

    // Where the view draws something other than black.
    Box drawn()
    {
        // The target is painted red first. Any pixel the view leaves untouched then counts as
        // drawn, so Box{} proves the view blacked out the whole screen.
        clear_to_color(target, makecol(255, 0, 0));
        shot->draw(target);
        Box b;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (getpixel(target, x, y) != makecol(0, 0, 0)) {
                    b.x1 = std::min(b.x1, x);
                    b.y1 = std::min(b.y1, y);
                    b.x2 = std::max(b.x2, x);
                    b.y2 = std::max(b.y2, y);
                }
        return b;
    }
    // (400, 300) lies inside every centred picture these tests load.
    int centre_pixel()
    {
        shot->draw(target);
        return getpixel(target, 400, 300);
    }
};

// With whole factors, 320x240 doubles to 640x480 and is centred at ((800-640)/2, (600-480)/2) =
// (80, 60). Without them it stretches to fill 800x600.
TEST_F(Shots, ScalesByWholeFactorsOrFitsAndCentres)
{
    const int white = makecol(255, 255, 255);
    const std::string small = picture("s320x240.png", 320, 240, white);
    shot->set_bitmap(small, fix(100), 0);
    EXPECT_EQ(drawn(), box(80, 60, 640, 480));
    shot->set_prefer_integer_scaling(false);
    shot->set_bitmap(small, fix(100), 0);
    EXPECT_EQ(drawn(), box(0, 0, 800, 600));

    shot->set_prefer_integer_scaling(true);
    shot->set_bitmap(picture("s300x200.bmp", 300, 200, white), fix(100), 0);
    // A factor of 3 would make it 900 wide, so 2 is used: 600x400 at (100, 100).
    EXPECT_EQ(drawn(), box(100, 100, 600, 400));
    shot->set_bitmap(picture("s1024x768.pcx", 1024, 768, white), fix(100), 0);
    // Larger than the screen, so there is no whole factor. The 4:3 picture is fitted to exactly
    // 800x600.
    EXPECT_EQ(drawn(), box(0, 0, 800, 600));
    shot->set_bitmap(picture("s800x600.png", 800, 600, white), fix(100), 0);
    EXPECT_EQ(drawn(), box(0, 0, 800, 600));
    // Wider than the screen but lower: no whole factor, fitted to the width.
    shot->set_bitmap(picture("s1600x300.png", 1600, 300, white), fix(100), 0);
    // 1600x300 is halved to 800x150, and (600 - 150) / 2 = 225.
    EXPECT_EQ(drawn(), box(0, 225, 800, 150));
    shot->set_prefer_integer_scaling(false);
    shot->set_bitmap(picture("s300x200.png", 300, 200, white), fix(100), 0);
    // Fitting 300x200: the width limits at 800/300. The height becomes 200 * 8/3 = 533, and (600 -
    // 533) / 2 gives a top of 33.
    EXPECT_EQ(drawn(), box(0, 33, 800, 533));
}

TEST_F(Shots, BrightnessDarkensThroughTheBlender)
{
    const std::string file = picture("white.png", 400, 300, makecol(255, 255, 255));
    shot->set_bitmap(file, fix(50), 0);
    // 50% of 255 is about 128; the ±8 tolerance allows for the blender's rounding.
    const int half = centre_pixel();
    EXPECT_NEAR(getr(half), 128, 8);
    EXPECT_NEAR(getg(half), 128, 8);
    EXPECT_NEAR(getb(half), 128, 8);
    shot->set_bitmap(file, fix(25), 0);
    EXPECT_NEAR(getr(centre_pixel()), 64, 8);
    shot->set_bitmap(file, fix(100), 0);
    EXPECT_EQ(centre_pixel(), makecol(255, 255, 255));

    // Brightness 0 shows nothing, yet the picture is kept.
    shot->set_bitmap(file, fix(0), 0);
    // At exactly 0 the view holds no displayable image, yet loaded_file_ still names the file.
    EXPECT_FALSE(shot->has_image_);
    EXPECT_EQ(drawn(), Box{});
    EXPECT_EQ(shot->loaded_file_, file);
    // Brightness 0 for a new file, then 100 for it: loaded and shown.
    const std::string other = picture("grey.png", 400, 300, makecol(128, 128, 128));
    shot->set_bitmap(other, fix(0), 0);
    // Brightness 0 for a file not yet loaded does not load it.
    EXPECT_EQ(shot->loaded_file_, file);
    shot->set_bitmap(other, fix(100), 0);
    EXPECT_EQ(shot->loaded_file_, other);
    EXPECT_EQ(centre_pixel(), makecol(128, 128, 128));

    // Percentages beyond the range are limited, not wrapped.
    shot->set_bitmap(file, fix(180), 0);
    // 180% is limited to full brightness, so the picture is plain white.
    EXPECT_EQ(centre_pixel(), makecol(255, 255, 255));
    shot->set_bitmap(file, fix(-30), 0);
    EXPECT_TRUE(shot->has_image_);
    // Unlike exactly 0, a negative value still counts as having an image, drawn fully dark.
    EXPECT_EQ(centre_pixel(), makecol(0, 0, 0));
}

TEST_F(Shots, OnlyTheLastOfTwoDelayedRequestsIsLoaded)
{
    const std::string a = picture("a.png", 200, 200, makecol(255, 0, 0));
    const std::string b = picture("b.png", 200, 200, makecol(0, 255, 0));
    std::vector<int> loads;
    bool a_seen = false;
    // Registered as an updatable so its pending timer is served each cycle.
    driver.engine->get_root_container()->add_updatable(shot.get(), 400);
    shot->set_bitmap(a, fix(100), 300);
    // state_ is 1 while a delayed request waits and 0 once it has loaded or been cancelled, as the
    // checks below expect.
    EXPECT_EQ(shot->state_, 1);
    EXPECT_FALSE(shot->has_image_);
    driver.run_cycles(10);
    shot->set_bitmap(b, fix(100), 300);
    driver.run_cycles(40, [&](int cycle) {
        // Checked on every cycle, so even a brief load of a would be caught.
        a_seen |= shot->loaded_file_ == a;
        if (shot->has_image_ && loads.empty())
            loads.push_back(cycle);
    });
    EXPECT_FALSE(a_seen);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], 18);  // 300 ms after the second request
    EXPECT_EQ(shot->loaded_file_, b);
    EXPECT_EQ(shot->state_, 0);
    EXPECT_EQ(centre_pixel(), makecol(0, 255, 0));

    // A negative delay loads at once, like no delay.
    shot->set_bitmap(a, fix(100), -300);
    // A negative delay takes the immediate path, and state_ stays 0.
    EXPECT_EQ(shot->state_, 0);
    EXPECT_EQ(shot->loaded_file_, a);

    // A request without delay while one is pending wins at once.
    shot->set_bitmap(a, fix(100), 300);
    // The immediate request replaces the pending one. The following 40 cycles show that the old
    // delayed request never fires.
    shot->set_bitmap(b, fix(50), 0);
    EXPECT_EQ(shot->state_, 0);
    driver.run_cycles(40);
    EXPECT_EQ(shot->loaded_file_, b);

    // A delay shorter than one cycle, asked for between cycles, loads in
    // the next one, though its timer stops before the view is updated.
    const std::string c = picture("c.png", 200, 200, makecol(0, 0, 255));
    // Both delays are shorter than one cycle. After a single cycle the file must be loaded and
    // nothing left pending.
    for (const auto& [file, delay] : {std::pair{a, 10}, std::pair{c, 16}}) {
        shot->set_bitmap(file, fix(100), delay);
        driver.run_cycles(1);
        EXPECT_EQ(shot->loaded_file_, file) << delay << " ms";
        EXPECT_EQ(shot->state_, 0) << delay << " ms";
        EXPECT_TRUE(shot->has_image_) << delay << " ms";
    }
}

TEST_F(Shots, CancelKeepsThePictureOnScreen)
{
    const std::string a = picture("a.png", 200, 200, makecol(255, 0, 0));
    const std::string b = picture("b.png", 200, 200, makecol(0, 255, 0));
    driver.engine->get_root_container()->add_updatable(shot.get(), 400);
    shot->set_bitmap(a, fix(100), 0);
    shot->set_bitmap(b, fix(100), 300);
    driver.run_cycles(5);
    shot->cancel_set_bitmap();
    // Cancelling drops the pending b, and the request reverts to the file already shown.
    EXPECT_EQ(shot->requested_file_, a);
    EXPECT_EQ(shot->state_, 0);
    driver.run_cycles(40);
    EXPECT_EQ(shot->loaded_file_, a);
    EXPECT_EQ(centre_pixel(), makecol(255, 0, 0));

    // Cancelling while idle changes nothing.
    shot->set_bitmap(b, fix(100), 0);
    // With nothing pending, cancel keeps the request that was last loaded.
    shot->cancel_set_bitmap();
    EXPECT_EQ(shot->requested_file_, b);
    EXPECT_EQ(centre_pixel(), makecol(0, 255, 0));
}

TEST_F(Shots, AFailedLoadClearsTheScreen)
{
    const std::string a = picture("a.png", 200, 200, makecol(255, 0, 0));
    shot->set_bitmap(a, fix(100), 0);
    ASSERT_TRUE(shot->has_image_);
    shot->set_bitmap(dir + "/missing.png", fix(100), 0);
    EXPECT_FALSE(shot->has_image_);
    // The earlier picture is released, not kept as a fallback.
    EXPECT_EQ(shot->picture_, nullptr);
    EXPECT_EQ(drawn(), Box{});
    // Asked again, still nothing (not the picture before).
    shot->set_bitmap(dir + "/missing.png", fix(50), 0);
    EXPECT_EQ(drawn(), Box{});
    // An empty path is handled like a missing file.
    shot->set_bitmap("", fix(100), 0);
    EXPECT_EQ(drawn(), Box{});
    shot->set_bitmap(a, fix(100), 0);
    EXPECT_EQ(centre_pixel(), makecol(255, 0, 0));
}

TEST_F(Shots, FilesThatAreNoPicturesShowNothing)
{
    // The fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::string noise(50000, '\0');
    for (char& c : noise)
        c = char(random());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"noise.png", noise},
        {"noise.jpg", noise},
        {"noise.bmp", noise},
        {"noise.pcx", noise},
        {"empty.png", ""},
        {"empty.jpg", ""},
        {"header.png", std::string("\x89PNG\r\n\x1a\n", 8) + noise.substr(0, 40)},
        {"header.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13) + noise.substr(0, 40)},
        {"header.bmp", "BM" + noise.substr(0, 60)},
        {"text.png", "This is not a picture.\n"},
    };
    const std::string good = picture("good.png", 100, 100, makecol(0, 0, 255));
    for (const auto& [name, bytes] : files) {
        const std::string file = dir + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        // The good picture is loaded first each time, so a failure that kept the old picture would
        // be seen.
        shot->set_bitmap(good, fix(100), 0);
        shot->set_bitmap(file, fix(50), 0);
        // A damaged file may still yield a picture; it must never be the
        // one before.
        if (shot->has_image_) {
            EXPECT_NE(shot->picture_, nullptr) << name;
        } else {
            EXPECT_EQ(drawn(), Box{}) << name;
        }
        // loaded_file_ names the file even when decoding failed.
        EXPECT_EQ(shot->loaded_file_, file);
    }
}

TEST_F(Shots, HugePicturesAreNotLoaded)
{
    // Such a picture would take gigabytes and half a minute to unpack.
    const std::string file = dir + "/huge20000.png";
    // The file itself is tiny, since uniform rows compress very well.
    write_big_png(file, 20000, 20000, 255);
    shot->set_bitmap(file, fix(50), 0);
    EXPECT_FALSE(shot->has_image_);
    EXPECT_EQ(drawn(), Box{});
    std::remove(file.c_str());
    // Nor when other types declare it.
    std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\x20\x4e\0\0\xe0\xb1\xff\xff", 12);
    std::string pcx = std::string("\x0a\x05\x01\x08\0\0\0\0\x1f\x4e\x1f\x4e", 12) + std::string(116, '\0');
    std::string jpg = std::string("\xff\xd8\xff\xe0\x00\x04\0\0\xff\xc0\x00\x11\x08\x4e\x20\x4e\x20\x03", 18);
    for (const auto& [name, bytes] : {std::pair{"huge.bmp", bmp}, {"huge.pcx", pcx}, {"huge.jpg", jpg}}) {
        // Each header is padded with 1000 zero bytes.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes << std::string(1000, '\0');
        shot->set_bitmap(dir + "/" + name, fix(100), 0);
        EXPECT_FALSE(shot->has_image_) << name;
    }
    // A JPEG whose first frame header is small and a second one huge.
    const std::string twice = dir + "/twice.jpg";
    ASSERT_TRUE(views_test::write_jpeg(
        twice, 64, 48, [](int x, int, unsigned char* p) { p[0] = p[1] = p[2] = (unsigned char)(x * 4); }));
    std::string jpeg = read_file(twice);
    // Finds the first baseline frame header marker, FF C0.
    const size_t sof = jpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // The 16-bit big-endian segment length counts itself but not the marker, hence the + 2 to take
    // the whole segment.
    std::string second = jpeg.substr(sof, 2 + ((unsigned char)jpeg[sof + 2] << 8 | (unsigned char)jpeg[sof + 3]));
    // Offsets 5 to 8 follow the marker (2 bytes), the length (2) and the precision (1). They hold
    // height and width, 2 bytes each.
    second.replace(5, 4, "\x40\x00\x40\x00", 4);  // 16384 x 16384
    // The copy is inserted right after the first header, so a reader sees the small frame header
    // first and the huge one second.
    std::ofstream(twice, std::ios::binary) << jpeg.insert(sof + second.size(), second);
    shot->set_bitmap(twice, fix(100), 0);
    EXPECT_FALSE(shot->has_image_) << "second frame header";
    // The limit leaves room for any real screen shot: 4096 x 4096 loads.
    const std::string big = dir + "/big4096.png";
    write_big_png(big, 4096, 4096, 255);
    shot->set_bitmap(big, fix(100), 0);
    EXPECT_TRUE(shot->has_image_);
    // 4096x4096 is fitted down to 600x600 and centred at (800 - 600) / 2 = 100.
    EXPECT_EQ(drawn(), box(100, 0, 600, 600));
    std::remove(big.c_str());
    // The view goes on working.
    shot->set_bitmap(picture("after.png", 100, 100, makecol(0, 0, 255)), fix(100), 0);
    EXPECT_EQ(centre_pixel(), makecol(0, 0, 255));
}

TEST_F(Shots, ToggleKeyReachesTheListenerOncePerPress)
{
    Toggles toggles;
    shot->set_listener(&toggles);
    shot->set_toggle_key(KEY_S);
    driver.engine->get_root_container()->add_updatable(shot.get(), 400);
    // Pressing and releasing once reaches the listener once.
    driver.tap(KEY_S);
    EXPECT_EQ(toggles.count, 1);
    driver.run_cycles(1);
    // Holding the key for 20 cycles adds only one more toggle: the count goes from 1 to 2, not 21.
    key[KEY_S] = 1;
    driver.run_cycles(20);
    key[KEY_S] = 0;
    EXPECT_EQ(toggles.count, 2);
    // With no listener, presses are ignored.
    shot->set_listener(nullptr);
    driver.tap(KEY_S);
    EXPECT_EQ(toggles.count, 2);
}

TEST_F(Shots, JpegDecodingPollsTheMusicPerRowOfUnits)
{
    const std::string file = dir + "/progress.jpg";
    ASSERT_TRUE(views_test::write_jpeg(file, 640, 480, [](int x, int y, unsigned char* p) {
        p[0] = (unsigned char)(x * 255 / 640);
        p[1] = (unsigned char)(y * 255 / 480);
        p[2] = 128;
    }));
    const int before = driver.polls_total;
    shot->set_bitmap(file, fix(100), 0);
    ASSERT_TRUE(shot->has_image_);
    // The expected count is 480 / 16 = 30 polls for this picture.
    EXPECT_EQ(driver.polls_total - before, 480 / 16);
    // At factor 1 the 640x480 picture is centred at (80, 60).
    EXPECT_EQ(drawn(), box(80, 60, 640, 480));

    // Once the view is gone, loads no longer poll through the engine.
    shot.reset();
    const int after = driver.polls_total;
    BITMAP* b = load_bitmap(file.c_str(), nullptr);
    ASSERT_NE(b, nullptr);
    destroy_bitmap(b);
    EXPECT_EQ(driver.polls_total, after);
}

TEST_F(Shots, LogsWhereTheDisplayBitmapLives)
{
    const std::string log = dir + "/sshot.log";
    LogFile::open_log_file(log);
    // Constructing a view writes its display-bitmap choice to the open log.
    Probe second(driver.engine);
    // The global log is deleted and nulled so that later tests do not write into this test's file.
    delete LogFile::vx_log;  // the next test to log opens its own
    LogFile::vx_log = nullptr;
    const std::string text = read_file(log);
    EXPECT_NE(text.find("[Info] No HW blit: memory bitmap for screen shot"), std::string::npos) << text;
}

}  // namespace
