// The TrueType layer: sizes, colours and antialiasing at every colour depth,
// the old text-mode calls, and fonts or texts that are not what they claim.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "addons/alttf.h"
#include "support/allegro_once.h"

namespace {

// Tests that need real outlines load this system font, while the tests that need exact pixel
// counts use mini_font.
const char* const TEST_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A TrueType font of our own making: 1000 units to the em, ascender 800,
// descender -200, and one glyph, for 'A': a solid rectangle from (100, 0)
// to (500, 700) with an advance of 600. Every size it renders at is known.
// A broken variant lifts the rectangle by `lift` units or claims another
// ascender.
std::string mini_font(int lift = 0, int ascender = 800)
{
    // The font is assembled big-endian, as TrueType requires: u16 writes the high byte first and
    // u32 writes two u16 halves, so 0x00010000 becomes 00 01 00 00.
    std::string out;
    auto u16 = [](std::string& s, int v) {
        s += static_cast<char>((v >> 8) & 0xFF);
        s += static_cast<char>(v & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, static_cast<int>(v >> 16));
        u16(s, static_cast<int>(v & 0xFFFF));
    };
    // Each table is built in its own string so that its length and offset are known when the table
    // directory is written at the end.
    std::string head, hhea, maxp, hmtx, glyf, loca, cmap;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);
    // The head table's fixed magic number, then flags and the 1000-unit em.
    u32(head, 0x5F0F3CF5);
    u16(head, 0x000B);
    u16(head, 1000);
    for (int i = 0; i < 4; ++i)
        u32(head, 0);  // created, modified
    // Font bounding box, matching the one glyph: x 100 to 500, y lift to lift + 700.
    u16(head, 100);
    u16(head, lift);
    u16(head, 500);
    u16(head, lift + 700);
    u16(head, 0);
    u16(head, 8);
    u16(head, 2);
    // Index-to-location format 0 selects short loca offsets, which are stored halved; see the loca
    // entries below.
    u16(head, 0);
    u16(head, 0);
    u32(hhea, 0x00010000);
    u16(hhea, ascender);
    // Descender -200 is written as its 16-bit two's complement, 0xFF38.
    u16(hhea, 0x10000 - 200);
    u16(hhea, 0);
    u16(hhea, 600);
    u16(hhea, 0);
    u16(hhea, 0);
    u16(hhea, 500);
    u16(hhea, 1);
    u16(hhea, 0);
    for (int i = 0; i < 5; ++i)
        u16(hhea, 0);
    u16(hhea, 0);
    // Two horizontal metrics, one per glyph, matching the two entries in hmtx.
    u16(hhea, 2);
    u32(maxp, 0x00010000);
    // Two glyphs: the empty glyph 0 and the rectangle as glyph 1, with at most 4 points in 1
    // contour.
    u16(maxp, 2);
    u16(maxp, 4);
    u16(maxp, 1);
    u16(maxp, 0);
    u16(maxp, 0);
    u16(maxp, 2);
    for (int i = 0; i < 8; ++i)
        u16(maxp, 0);
    // Glyph 0 advances 500 with bearing 0; glyph 1, the rectangle, advances 600 with a left
    // bearing of 100, its xMin.
    u16(hmtx, 500);
    u16(hmtx, 0);
    u16(hmtx, 600);
    u16(hmtx, 100);
    // Glyph 1 header: one contour and the same bounding box as head.
    u16(glyf, 1);
    u16(glyf, 100);
    u16(glyf, lift);
    u16(glyf, 500);
    u16(glyf, lift + 700);
    // The single contour ends at point index 3, so it has four points, and no hinting instructions
    // follow.
    u16(glyf, 3);
    u16(glyf, 0);
    glyf += std::string(4, '\x01');  // on-curve points, 16-bit deltas
    // Coordinates are deltas from the previous point: x goes 100, 100, 500, 500 and y goes lift,
    // lift + 700, lift + 700, lift, tracing the rectangle; 0x10000 - 700 is -700 in 16 bits.
    for (int dx : {100, 0, 400, 0})
        u16(glyf, dx);
    for (int dy : {lift, 700, 0, 0x10000 - 700})
        u16(glyf, dy);
    // Short loca offsets are halved, so the glyph data must have an even length.
    if (glyf.size() % 2)
        glyf += '\0';
    // Glyph 0 spans offsets 0 to 0 and so has no outline; glyph 1 spans the whole glyf table, 34
    // bytes stored as 17.
    u16(loca, 0);
    u16(loca, 0);
    u16(loca, static_cast<int>(glyf.size() / 2));
    std::string sub;
    // A format 4 subtable of 32 bytes with two segments, 'A' alone and the required 0xFFFF end
    // segment; the segment count is stored doubled, as 4.
    u16(sub, 4);
    u16(sub, 32);
    u16(sub, 0);
    u16(sub, 4);
    u16(sub, 4);
    u16(sub, 1);
    u16(sub, 0);
    u16(sub, 'A');
    u16(sub, 0xFFFF);
    u16(sub, 0);
    u16(sub, 'A');
    u16(sub, 0xFFFF);
    // This delta maps code 'A' (65) to glyph 1, since 65 + (1 - 65) is 1 modulo 65536; the end
    // segment's delta of 1 takes 0xFFFF to glyph 0.
    u16(sub, (1 - 'A') & 0xFFFF);
    u16(sub, 1);
    u16(sub, 0);
    u16(sub, 0);
    // cmap header: version 0 and one encoding record, platform 3 encoding 1, whose subtable starts
    // right after the 12 header bytes.
    u16(cmap, 0);
    u16(cmap, 1);
    u16(cmap, 3);
    u16(cmap, 1);
    u32(cmap, 12);
    cmap += sub;
    // The directory must list tags in ascending order, and this array is already in that order.
    const std::pair<const char*, std::string*> tables[] = {{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                           {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                           {"maxp", &maxp}};
    u32(out, 0x00010000);
    // Seven tables. 64, 2 and 48 are the search fields for 7: the largest power of two not above 7
    // is 4, and 4 times 16 is 64; log2 of 4 is 2; 7 * 16 - 64 is 48.
    u16(out, 7);
    u16(out, 64);
    u16(out, 2);
    u16(out, 48);
    // Table data begins after the 12-byte header and seven 16-byte directory entries, at byte 124.
    uint32_t offset = 12 + 16 * 7;
    std::string body;
    for (auto [tag, data] : tables) {
        out += tag;
        // Checksums are left at 0.
        u32(out, 0);
        u32(out, offset + static_cast<uint32_t>(body.size()));
        u32(out, static_cast<uint32_t>(data->size()));
        body += *data;
        // Each table starts on a four-byte boundary, so padding rounds the next offset up.
        while (body.size() % 4)
            body += '\0';
    }
    return out + body;
}

struct Ttf : ::testing::Test {
    // A fatal failure in SetUp stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(start_allegro()); }

    // A file in the build tree, for the bad-input cases.
    static std::string scratch(const std::string& name, const std::string& bytes)
    {
        // Reusing a name overwrites the earlier file, as the loop in
        // FontsClaimingHugeHeightsStayNearTheirSize does.
        std::string path = std::string(MARVO_BINARY_DIR) + "/alttf_" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Every distinct pixel value of bmp.
    static std::set<int> colours(BITMAP* bmp)
    {
        std::set<int> seen;
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x)
                seen.insert(getpixel(bmp, x, y));
        return seen;
    }

    // Bounding box of the pixels that differ from background.
    struct Box {
        // Starts inverted, so a bitmap with no ink leaves x2 below x1.
        int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    };
    static Box ink(BITMAP* bmp, int background)
    {
        Box box;
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x)
                if (getpixel(bmp, x, y) != background) {
                    box.x1 = std::min(box.x1, x);
                    box.y1 = std::min(box.y1, y);
                    box.x2 = std::max(box.x2, x);
                    box.y2 = std::max(box.y2, y);
                }
        return box;
    }
};

TEST_F(Ttf, SizeFollowsPointsAndLengthsAddUp)
{
    FONT* small = load_ttf_font(TEST_FONT, 16, TTF_SMOOTH_FULL);
    FONT* large = load_ttf_font(TEST_FONT, 32, TTF_SMOOTH_FULL);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // One point is one pixel of the em; the line box holds ascender and
    // descender, so it is a little taller than the em.
    EXPECT_GE(text_height(small), 16);
    EXPECT_LE(text_height(small), 24);
    // Sizes scale linearly with points, with a few pixels allowed for rounding.
    EXPECT_NEAR(text_height(large), 2 * text_height(small), 3);
    EXPECT_NEAR(text_length(large, "Marvane"), 2 * text_length(small, "Marvane"), 4);
    // Lengths add up, with no kerning between A and B.
    EXPECT_EQ(text_length(small, "AB"), text_length(small, "A") + text_length(small, "B"));
    EXPECT_GT(text_length(small, " "), 0);
    EXPECT_EQ(text_length(small, ""), 0);
    destroy_font(small);
    destroy_font(large);
}

TEST_F(Ttf, OnePointIsOnePixelOfTheEm)
{
    std::string path = scratch("mini.ttf", mini_font());
    FONT* f = load_ttf_font(path.c_str(), 10, TTF_SMOOTH_NONE);
    ASSERT_NE(f, nullptr);
    // 10 points: a 10-pixel em, 8 above the baseline and 2 below.
    EXPECT_EQ(text_height(f), 10);
    // An advance of 600 of 1000 units at 10 pixels per em is 6 pixels, so three A's take 18.
    EXPECT_EQ(text_length(f, "A"), 6);
    EXPECT_EQ(text_length(f, "AAA"), 18);
    EXPECT_EQ(text_length(f, "BAB"), 6) << "no glyph and no '^' to stand in: no room";
    BITMAP* bmp = create_bitmap_ex(32, 40, 20);
    clear_to_color(bmp, 0);
    int blue = makecol32(0, 0, 255);
    // A background of -1 draws only the glyph pixels and leaves the cleared bitmap elsewhere.
    textout_ex(bmp, f, "AA", 3, 4, blue, -1);
    // Each rectangle: x 1 to 5 of the em, y 0 to 7 above the baseline,
    // the baseline 8 pixels below the top of the line box.
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            // Position within each 6-pixel advance; the x >= 3 test below excludes the left
            // margin, where % of a negative number gives a negative result.
            int cx = (x - 3) % 6;
            // Example: x 3 to 14 covers the two advances, and columns 4 to 7 and 10 to 13 are
            // inside (cx 1 to 4); rows 5 to 11 are the 7 pixels above the baseline at 4 + 8 = 12.
            // With TTF_SMOOTH_NONE every pixel must be exactly blue or 0.
            bool in = x >= 3 && x < 15 && cx >= 1 && cx < 5 && y >= 4 + 1 && y < 4 + 8;
            ASSERT_EQ(getpixel(bmp, x, y), in ? blue : 0) << x << "," << y;
        }
    destroy_bitmap(bmp);
    destroy_font(f);
    // Twice the points, twice the sizes.
    f = load_ttf_font(path.c_str(), 20, TTF_SMOOTH_FULL);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text_height(f), 20);
    // At 20 pixels per em, 600 units give 12 pixels.
    EXPECT_EQ(text_length(f, "A"), 12);
    destroy_font(f);
}

TEST_F(Ttf, FontsClaimingHugeHeightsStayNearTheirSize)
{
    // A glyph drawn far above its em, or an ascender of 32 ems, would make
    // every text view a bitmap thousands of pixels high.
    for (auto [lift, ascender] : {std::pair{30000, 800}, std::pair{0, 32000}}) {
        std::string path = scratch("tall.ttf", mini_font(lift, ascender));
        FONT* f = load_ttf_font(path.c_str(), 16, TTF_SMOOTH_FULL);
        ASSERT_NE(f, nullptr) << lift << " " << ascender;
        // The upper bound is 2 * (16 * 8 + 64) = 384 pixels.
        EXPECT_LE(text_height(f), 2 * (16 * 8 + 64)) << lift << " " << ascender;
        EXPECT_GE(text_height(f), 16);
        // The advance is unaffected: 600 units at 16 pixels per em is 9.6, expected as 10.
        EXPECT_EQ(text_length(f, "A"), 10);
        // The bitmap is far smaller than the claimed height, and drawing must stay within it.
        BITMAP* bmp = create_bitmap_ex(16, 64, 64);
        textout_ex(bmp, f, "AA", 0, 0, makecol16(255, 255, 255), 0);
        destroy_bitmap(bmp);
        destroy_font(f);
    }
}

TEST_F(Ttf, GlyphsStayInsideTheLineBox)
{
    FONT* f = load_ttf_font(TEST_FONT, 20, TTF_SMOOTH_FULL);
    ASSERT_NE(f, nullptr);
    // U_ASCII makes each byte one character code, so each high byte below is a single character.
    set_uformat(U_ASCII);
    // Accented capitals reach highest, g/y/p lowest.
    const char* text = "\xC5\xC9\xD1gypjQ|";
    int w = text_length(f, text);
    // A 10-pixel margin on each side means that ink escaping the line box lands in the margin,
    // pulling box.y1 below 10 or pushing box.y2 to 10 + height or beyond.
    BITMAP* bmp = create_bitmap_ex(32, w + 20, text_height(f) + 20);
    clear_to_color(bmp, 0);
    textout_ex(bmp, f, text, 10, 10, makecol32(255, 255, 255), -1);
    Box box = ink(bmp, 0);
    EXPECT_GE(box.y1, 10);
    EXPECT_LT(box.y2, 10 + text_height(f));
    EXPECT_LE(box.y1, 12) << "the tallest glyph should touch the top of the box";
    destroy_bitmap(bmp);
    destroy_font(f);
}

TEST_F(Ttf, SmoothEdgesHoldIntermediateColoursAtEveryTrueColourDepth)
{
    FONT* smooth = load_ttf_font(TEST_FONT, 18, TTF_SMOOTH_FULL);
    FONT* hard = load_ttf_font(TEST_FONT, 18, TTF_SMOOTH_NONE);
    ASSERT_NE(smooth, nullptr);
    ASSERT_NE(hard, nullptr);
    for (int depth : {15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        // makecol_depth packs the colour for the given depth, so fg and bg compare directly with
        // getpixel values.
        int fg = makecol_depth(depth, 255, 255, 0);
        int bg = makecol_depth(depth, 0, 0, 255);
        BITMAP* bmp = create_bitmap_ex(depth, 200, 40);

        clear_to_color(bmp, bg);
        textout_ex(bmp, hard, "Quickly", 2, 2, fg, -1);
        // TTF_SMOOTH_NONE gives no blended pixels at any depth.
        EXPECT_EQ(colours(bmp), (std::set<int>{fg, bg}));

        clear_to_color(bmp, bg);
        textout_ex(bmp, smooth, "Quickly", 2, 2, fg, -1);
        std::set<int> seen = colours(bmp);
        EXPECT_TRUE(seen.count(fg));
        // More than 4 distinct values means background, foreground and several blends.
        EXPECT_GT(seen.size(), 4u);
        // Edges are a mix of the colour and what lay under it: yellow over
        // blue has red and green rising together as blue falls.
        for (int c : seen) {
            int r = getr_depth(depth, c), g = getg_depth(depth, c), b = getb_depth(depth, c);
            // Yellow (255,255,0) over blue (0,0,255) at coverage a gives r = g = 255a and b =
            // 255(1 - a), so r + b = 255; half coverage gives about (128,128,127). The tolerances
            // allow for 15- and 16-bit depths dropping low bits.
            EXPECT_NEAR(r, g, 10);
            EXPECT_NEAR(r + b, 255, 12);
        }
        destroy_bitmap(bmp);
    }
    destroy_font(smooth);
    destroy_font(hard);
}

TEST_F(Ttf, EightBitBlendsThroughThePaletteOnlyAfterInit)
{
    FONT* smooth = load_ttf_font(TEST_FONT, 18, TTF_SMOOTH_FULL);
    ASSERT_NE(smooth, nullptr);
    PALETTE pal;
    generate_332_palette(pal);
    // Index 0 is set to black, so the background cleared to index 0 is black.
    pal[0].r = pal[0].g = pal[0].b = 0;
    set_palette(pal);
    int white = 255;  // 3-3-2: all bits set
    // Allegro palette components run from 0 to 63, so 63 is full intensity.
    ASSERT_EQ(pal[white].r, 63);
    BITMAP* bmp = create_bitmap_ex(8, 200, 40);

    clear_to_color(bmp, 0);
    textout_ex(bmp, smooth, "Quickly", 2, 2, white, -1);
    EXPECT_EQ(colours(bmp), (std::set<int>{0, white})) << "without a palette map edges stay hard";

    // After antialias_init, 8-bit edges take intermediate palette entries.
    antialias_init(pal);
    clear_to_color(bmp, 0);
    textout_ex(bmp, smooth, "Quickly", 2, 2, white, -1);
    std::set<int> seen = colours(bmp);
    EXPECT_GT(seen.size(), 3u);
    for (int c : seen)  // greys between black and white
        EXPECT_NEAR(pal[c].r, pal[c].g, 12) << c;

    // After antialias_exit, 8-bit edges are hard again, as before init.
    antialias_exit();
    clear_to_color(bmp, 0);
    textout_ex(bmp, smooth, "Quickly", 2, 2, white, -1);
    EXPECT_EQ(colours(bmp), (std::set<int>{0, white}));
    antialias_exit();  // twice is harmless
    destroy_bitmap(bmp);
    destroy_font(smooth);
}

TEST_F(Ttf, OldTextModeFillsTheCellsAndCentringCentres)
{
    FONT* f = load_ttf_font(TEST_FONT, 16, TTF_SMOOTH_NONE);
    ASSERT_NE(f, nullptr);
    set_color_depth(16);
    BITMAP* bmp = create_bitmap_ex(16, 300, 60);
    int red = makecol16(255, 0, 0), blue = makecol16(0, 0, 255);
    int w = text_length(f, "Centre");
    int h = text_height(f);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    clear_to_color(bmp, 0);
    // text_mode sets the background for the old textout, which takes no background argument.
    text_mode(blue);
    textout(bmp, f, "Centre", 10, 10, red);
    Box box = ink(bmp, 0);
    // The blue background fills the whole cell, w by h, so the ink box is exactly the text's
    // length and height from (10, 10).
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, 10);
    EXPECT_EQ(box.x2, 10 + w - 1);
    EXPECT_EQ(box.y2, 10 + h - 1);
    EXPECT_EQ(colours(bmp), (std::set<int>{0, red, blue}));

    clear_to_color(bmp, 0);
    // -1 restores a transparent background, so only red and black appear.
    text_mode(-1);
    textout_centre(bmp, f, "Centre", 150, 10, red);
    EXPECT_EQ(colours(bmp), (std::set<int>{0, red}));
#pragma GCC diagnostic pop
    box = ink(bmp, 0);
    // The midpoint of the ink lies within 2 pixels of the centring x.
    EXPECT_NEAR((box.x1 + box.x2) / 2, 150, 2);
    destroy_bitmap(bmp);
    destroy_font(f);
}

TEST_F(Ttf, DrawingRespectsTheClipRectangle)
{
    FONT* f = load_ttf_font(TEST_FONT, 24, TTF_SMOOTH_FULL);
    ASSERT_NE(f, nullptr);
    BITMAP* bmp = create_bitmap_ex(32, 100, 50);
    clear_to_color(bmp, 0);
    // Clip limits are inclusive: x 20 to 59, y 10 to 29.
    set_clip_rect(bmp, 20, 10, 59, 29);
    int white = makecol32(255, 255, 255);
    // Starts above and left of the bitmap, so the bitmap edge and the clip rectangle both cut it.
    textout_ex(bmp, f, "WWWWWWWWWW", -15, -5, white, -1);
    textout_ex(bmp, f, "WWWWWWWWWW", 30, 20, white, -1);
    // Coordinates far outside the bitmap must draw nothing.
    textout_ex(bmp, f, "W", -1000000, 1000000, white, -1);
    Box box = ink(bmp, 0);
    EXPECT_GE(box.x1, 20);
    EXPECT_GE(box.y1, 10);
    EXPECT_LE(box.x2, 59);
    EXPECT_LE(box.y2, 29);
    // Shows that some ink landed inside the clip, since an empty Box leaves x2 at -1, below x1.
    EXPECT_GE(box.x2, box.x1);
    destroy_bitmap(bmp);
    destroy_font(f);
}

TEST_F(Ttf, LatinOneCharactersHaveTheirOwnGlyphs)
{
    // One byte per character, so byte 0xE9 is a single code.
    set_uformat(U_ASCII);
    FONT* f = load_ttf_font(TEST_FONT, 16, TTF_SMOOTH_NONE);
    ASSERT_NE(f, nullptr);
    BITMAP* plain = create_bitmap_ex(32, 40, 40);
    BITMAP* accented = create_bitmap_ex(32, 40, 40);
    clear_to_color(plain, 0);
    clear_to_color(accented, 0);
    textout_ex(plain, f, "e", 5, 5, makecol32(255, 255, 255), -1);
    textout_ex(accented, f, "\xE9", 5, 5, makecol32(255, 255, 255), -1);  // é
    Box p = ink(plain, 0), a = ink(accented, 0);
    // Same baseline: both bottoms agree.
    EXPECT_EQ(p.y2, a.y2);
    EXPECT_LT(a.y1, p.y1) << "the accent stands above the e";
    // Other high-byte characters also take up width.
    EXPECT_GT(text_length(f, "\xFF\xDF\xC6"), 0);
    destroy_bitmap(plain);
    destroy_bitmap(accented);
    destroy_font(f);
}

TEST_F(Ttf, BadFontFilesGiveNull)
{
    EXPECT_EQ(load_ttf_font("/nonexistent/font.ttf", 16, TTF_SMOOTH_FULL), nullptr);
    EXPECT_EQ(load_ttf_font(nullptr, 16, TTF_SMOOTH_FULL), nullptr);
    EXPECT_EQ(load_ttf_font(MARVO_BINARY_DIR, 16, TTF_SMOOTH_FULL), nullptr);  // a directory
    EXPECT_EQ(load_ttf_font(scratch("empty.ttf", "").c_str(), 16, TTF_SMOOTH_FULL), nullptr);
    EXPECT_EQ(load_ttf_font(scratch("text.ttf", "This is not a font.\n").c_str(), 16, TTF_SMOOTH_NONE), nullptr);
    // A TrueType header followed by nothing of use.
    std::string header("\x00\x01\x00\x00\x00\x04\x00\x40\x00\x02\x00\x00", 12);
    EXPECT_EQ(load_ttf_font(scratch("header.ttf", header).c_str(), 16, TTF_SMOOTH_FULL), nullptr);
    // The fixed seed makes the 20 MiB of noise the same on every run.
    std::mt19937 rng(5);
    std::string noise(20 * 1024 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    EXPECT_EQ(load_ttf_font(scratch("noise.ttf", noise).c_str(), 16, TTF_SMOOTH_FULL), nullptr);
    // Point sizes of 0, below 0 or 100000 are refused.
    EXPECT_EQ(load_ttf_font(TEST_FONT, 0, TTF_SMOOTH_FULL), nullptr);
    EXPECT_EQ(load_ttf_font(TEST_FONT, -3, TTF_SMOOTH_FULL), nullptr);
    EXPECT_EQ(load_ttf_font(TEST_FONT, 100000, TTF_SMOOTH_FULL), nullptr);
}

TEST_F(Ttf, HugeAndHighBitTextsAreSafeInEitherEncoding)
{
    // 100000 glyphs, far wider than the 320-pixel bitmap.
    std::string huge(100000, 'M');
    std::string high;
    // Every byte from 0x80 to 0xFF. In U_UTF8 they form no valid sequence; in U_ASCII each is one
    // character.
    for (int c = 0x80; c <= 0xFF; ++c)
        high += static_cast<char>(c);
    for (int format : {U_UTF8, U_ASCII}) {
        SCOPED_TRACE(format);
        set_uformat(format);
        // The font is loaded after set_uformat, once per encoding.
        FONT* f = load_ttf_font(TEST_FONT, 16, TTF_SMOOTH_FULL);
        ASSERT_NE(f, nullptr);
        BITMAP* bmp = create_bitmap_ex(16, 320, 40);
        clear_to_color(bmp, 0);
        EXPECT_GT(text_length(f, huge.c_str()), 320);
        textout_ex(bmp, f, huge.c_str(), 0, 0, makecol16(255, 255, 255), -1);
        textout_centre_ex(bmp, f, high.c_str(), 160, 10, makecol16(255, 255, 255), 0);
        // Only a non-negative length is required: such text must draw and measure without failing.
        EXPECT_GE(text_length(f, high.c_str()), 0);
        destroy_bitmap(bmp);
        destroy_font(f);
    }
}

}  // namespace
