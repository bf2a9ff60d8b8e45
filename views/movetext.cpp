/*
 * Draws one line of outlined text, with an optional icon, into the owned bitmap of a
 * Movable_Bitmap. set_contents and set_colors store what they are given and call the subclass's
 * update_bitmap. update_bitmap starts from begin_redraw and places the outlined text: centred
 * across the width for HText_VC, or rotated to read upward and centred down the height for
 * VText_VC. The first view constructed sets up the palette and colour tables for all views.
 */
#include "views/movetext.h"

#include <algorithm>
#include <cstring>

#include "addons/alttf.h"
#include "views/outline.h"

namespace Marvane {

namespace {

// Shared by every Text_VC, so the palette and tables are set up once per run.
bool colour_machinery_ready = false;

// The outline mask and the antialiased font draw 8-bit pictures through
// the palette; the first text view sets that up for all.
void prepare_colour_machinery()
{
    static PALETTE palette;
    static RGB_MAP table;
    generate_332_palette(palette);
    palette[0].r = palette[0].g = palette[0].b = 0;
    set_palette(palette);
    create_rgb_table(&table, palette, nullptr);
    rgb_map = &table;
    antialias_init(palette);
}

int magenta()
{
    return makecol(255, 0, 255);
}

// A square of the given side, cleared to magenta, holding bmp turned a
// quarter turn counter-clockwise about its top-right corner, so that text
// reads upward.
BITMAP* rotated_square(BITMAP* bmp, int side)
{
    BITMAP* square = create_bitmap(side, side);
    if (!square)
        return nullptr;
    clear_to_color(square, magenta());
    // Angle 192 of Allegro's 256-unit circle is three quarters clockwise, which is the quarter
    // turn counter-clockwise; the pivot is bmp's top-right corner.
    pivot_scaled_sprite(square, bmp, 1, -1, bmp->w, 0, itofix(192), itofix(1));
    return square;
}

}  // namespace

Text_VC::Text_VC(GameEngine::Engine* engine, int width, int height, FONT* font)
    : Movable_Bitmap(engine, width, height),
      contents_{},
      icon_(nullptr),
      font_(font),
      foreground_color_(makecol(255, 255, 255)),
      outline_color_(makecol(0, 0, 0)),
      extent_(0)
{
    if (!colour_machinery_ready) {
        colour_machinery_ready = true;
        prepare_colour_machinery();
    }
}

void Text_VC::set_colors(int foreground, int outline)
{
    foreground_color_ = foreground;
    outline_color_ = outline;
    update_bitmap();
}

void Text_VC::set_contents(const std::string& text, BITMAP* new_icon)
{
    icon_ = new_icon;
    std::strncpy(contents_, text.c_str(), CONTENTS_SIZE - 1);
    contents_[CONTENTS_SIZE - 1] = '\0';
    // The text is cut to the extent less the icon's width: with extent 100 and a 20-pixel icon,
    // characters come off the end until the text measures at most 76 pixels. Empty text ends the
    // loop.
    int available = extent_ - (icon_ ? icon_->w : 0);
    while (contents_[0] != '\0' && text_length(font_, contents_) + 4 > available)
        uremove(contents_, -1);
    update_bitmap();
}

BITMAP* Text_VC::get_outline_bmp() const
{
    std::string text(contents_);
    BITMAP* t = create_bitmap(Outline::outline_text_length(font_, text), Outline::outline_text_height(font_));
    if (!t)
        return nullptr;
    clear_to_color(t, magenta());
    Outline::outline_textout(t, font_, text, foreground_color_, outline_color_);
    return t;
}

HText_VC::HText_VC(GameEngine::Engine* engine, int width, int height, FONT* font) : Text_VC(engine, width, height, font)
{
    // Set after the base constructor, so later text is cut against the row width.
    extent_ = width;
}

BITMAP* Text_VC::begin_redraw()
{
    if (!bitmap_)
        return nullptr;
    clear_to_color(bitmap_, magenta());
    return get_outline_bmp();
}

void HText_VC::update_bitmap()
{
    BITMAP* t = begin_redraw();
    if (!t)
        return;
    // Text and icon are centred as one strip: a 200-wide bitmap with 80 pixels of text and a
    // 20-pixel icon puts the text at 50 and the icon at 130.
    int left = icon_ ? bitmap_->w / 2 - (icon_->w + t->w) / 2 : bitmap_->w / 2 - t->w / 2;
    draw_sprite(bitmap_, t, left, 0);
    if (icon_)
        draw_sprite(bitmap_, icon_, left + t->w, bitmap_->h / 2 - icon_->h / 2);
    destroy_bitmap(t);
}

VText_VC::VText_VC(GameEngine::Engine* engine, int width, int height, FONT* font) : Text_VC(engine, width, height, font)
{
    extent_ = height;
}

void VText_VC::update_bitmap()
{
    BITMAP* t = begin_redraw();
    if (!t)
        return;
    int length = t->w;
    // centre is the bottom edge of the text: in a 300-high bitmap, 80 pixels of text and a
    // 20-pixel icon give 200, so the text fills rows 120 to 199 and the icon sits above it at 100
    // to 119, the pair centred.
    int centre = (icon_ ? (length + icon_->w) / 2 : length / 2) + bitmap_->h / 2;
    if (BITMAP* square = rotated_square(t, length)) {
        blit(square, bitmap_, 0, 0, 0, centre - length, length, length);
        destroy_bitmap(square);
    }
    if (icon_) {
        if (BITMAP* square = rotated_square(icon_, std::max(icon_->w, icon_->h))) {
            blit(square, bitmap_, 0, 0, bitmap_->w / 2 - icon_->h / 2, centre - length - icon_->w, square->w,
                 square->h);
            destroy_bitmap(square);
        }
    }
    destroy_bitmap(t);
}

}  // namespace Marvane
