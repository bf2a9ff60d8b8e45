#include "views/sshot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/keypress.h"
#include "engine/timer.h"
#include "support/jpeg.h"
#include "support/logfile.h"

namespace Marvane {

void jpeg_progress_monitor(void* data, int, int)
{
    static_cast<GameEngine::Engine*>(data)->poll_background_task();
}

static uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
static unsigned le16(const unsigned char* p)
{
    return p[0] | unsigned(p[1]) << 8;
}
static int32_t le32(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool picture_size_from_header(const unsigned char* h, size_t n, uint64_t* w, uint64_t* ht)
{
    if (n >= 24 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') {
        *w = be32(&h[16]);
        *ht = be32(&h[20]);
        return true;
    }
    if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        if (le32(&h[14]) == 12) {
            *w = le16(&h[18]);
            *ht = le16(&h[20]);
        } else {
            const int64_t width = le32(&h[18]), height = le32(&h[22]);
            *w = uint64_t(width < 0 ? -width : width);
            *ht = uint64_t(height < 0 ? -height : height);
        }
        return true;
    }
    if (n >= 12 && h[0] == 0x0A) {
        const int width = int(le16(&h[8])) - int(le16(&h[4])) + 1;
        const int height = int(le16(&h[10])) - int(le16(&h[6])) + 1;
        *w = uint64_t(std::max(width, 0));
        *ht = uint64_t(std::max(height, 0));
        return true;
    }
    return false;
}

// The library's PNG, BMP and PCX loaders take any size a header declares, so
// the size is peeked first and held to the limit that the JPEG loader keeps
// itself. Their sizes stand in the first 26 bytes.
static bool too_large_to_load(const std::string& file)
{
    unsigned char head[26];
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    uint64_t w = 0, h = 0;
    return picture_size_from_header(head, got, &w, &h) && w != 0 && h > MAX_PICTURE_PIXELS / w;
}

static void log_info(const char* message)
{
    if (LogFile::vx_log)
        LogFile::vx_log->info(message);
}

Screen_Shot::Screen_Shot(GameEngine::Engine* engine) : brightness_(0)
{
    width_ = SCREEN_W;
    height_ = SCREEN_H;
    x_ = 0;
    y_ = 0;
    has_image_ = false;
    state_ = IDLE;

    jpg_register_progress_monitor(engine, jpeg_progress_monitor);

    const bool want_vram = engine->use_vram && engine->animation_method == GameEngine::Engine::page_flipping &&
                           (gfx_capabilities & GFX_HW_VRAM_BLIT);
    if (want_vram)
        display_ = create_video_bitmap(width_, height_);
    if (display_) {
        log_info("VRAM bitmap for screen shot");
    } else {
        log_info(want_vram ? "No VRAM: memory bitmap for screen shot" : "No HW blit: memory bitmap for screen shot");
        // Without a screen there is nothing to prepare; the view then only
        // clears its target.
        if (width_ > 0 && height_ > 0)
            display_ = create_bitmap(width_, height_);
    }
    if (display_)
        clear_bitmap(display_);

    listener_ = &null_listener_;
    toggle_key_.reset(engine->get_keypress_factory()->create_keypress_watcher(0));
    toggle_key_->set_one_time();
    load_timer_.reset(engine->get_timer_factory()->create_timer());
}

Screen_Shot::~Screen_Shot()
{
    // The monitor's data is the engine, which outlives this view only
    // briefly; later loads must not poll through it.
    jpg_register_progress_monitor(nullptr, nullptr);
    if (display_)
        destroy_bitmap(display_);
    if (picture_)
        destroy_bitmap(picture_);
}

void Screen_Shot::set_bitmap(const std::string& file, fix new_brightness, int delay_ms)
{
    requested_file_ = file;
    brightness_ = new_brightness;
    // A negative delay (from the configuration) would wrap into an endless
    // one; it loads at once like 0.
    if (delay_ms <= 0) {
        load_timer_->disable();
        update_bitmap();
        state_ = IDLE;
    } else {
        load_timer_->set(unsigned(delay_ms));
        state_ = PENDING;
    }
}

void Screen_Shot::cancel_set_bitmap()
{
    if (state_ != PENDING)
        return;
    requested_file_ = loaded_file_;
    load_timer_->disable();
    state_ = IDLE;
}

void Screen_Shot::update_bitmap()
{
    if (requested_file_.empty() || brightness_ == fix(0)) {
        has_image_ = false;
        return;
    }
    if (requested_file_ != loaded_file_) {
        if (picture_)
            destroy_bitmap(picture_);
        picture_ = nullptr;
        loaded_file_ = requested_file_;
        PALETTE scratch;
        if (!too_large_to_load(loaded_file_))
            picture_ = load_bitmap(loaded_file_.c_str(), scratch);
        if (!picture_) {
            has_image_ = false;
            return;
        }
    }
    if (!picture_ || !display_ || picture_->w <= 0 || picture_->h <= 0) {
        has_image_ = false;
        return;
    }

    const int pw = picture_->w, ph = picture_->h;
    int scaled_w = 0, scaled_h = 0;
    const int k = std::min(width_ / pw, height_ / ph);
    if (prefer_integer_scaling_ && k >= 1) {
        scaled_w = k * pw;
        scaled_h = k * ph;
    } else {
        const long double f = std::min((long double)width_ / pw, (long double)height_ / ph);
        scaled_w = int(pw * f);
        scaled_h = int(ph * f);
    }
    const int left = (width_ - scaled_w) / 2;
    const int top = (height_ - scaled_h) / 2;

    BITMAP* source = picture_;
    BITMAP* darkened = nullptr;
    if (brightness_ != fix(100)) {
        // Percentages outside 0 to 100 would give alphas the blender cannot
        // take; they show the picture black or unchanged instead.
        const int alpha = std::clamp(fixtoi(fixdiv(fixmul(brightness_.v, itofix(255)), itofix(100))), 0, 255);
        darkened = create_bitmap(pw, ph);
        if (!darkened)
            return;
        clear_to_color(darkened, 0);
        set_trans_blender(0, 0, 0, alpha);
        draw_trans_sprite(darkened, picture_, 0, 0);
        source = darkened;
    } else if (bitmap_color_depth(picture_) != bitmap_color_depth(display_)) {
        // stretch_blit copies between equal depths only.
        darkened = create_bitmap(pw, ph);
        if (!darkened)
            return;
        blit(picture_, darkened, 0, 0, 0, 0, pw, ph);
        source = darkened;
    }
    clear_bitmap(display_);
    stretch_blit(source, display_, 0, 0, pw, ph, left, top, scaled_w, scaled_h);
    if (darkened)
        destroy_bitmap(darkened);
    has_image_ = true;
}

void Screen_Shot::draw(BITMAP* target)
{
    if (has_image_)
        blit(display_, target, 0, 0, x_, y_, display_->w, display_->h);
    else
        clear_bitmap(target);
}

bool Screen_Shot::update()
{
    if (toggle_key_->is_pressed())
        listener_->toggle_screen_shot();
    // A one-shot timer is expired for one cycle only, and a delay shorter
    // than a cycle is over before any: asked for after this update, its
    // expiry is never seen, but the timer has stopped by the next update.
    if (state_ == PENDING && (load_timer_->expired() || load_timer_->stopped())) {
        update_bitmap();
        state_ = IDLE;
        return true;
    }
    return false;
}

void Screen_Shot::set_listener(Screen_Shot_Listener* new_listener)
{
    listener_ = new_listener ? new_listener : &null_listener_;
}

void Screen_Shot::set_toggle_key(int scancode)
{
    toggle_key_->set_scancode(scancode);
}

void Screen_Shot::set_prefer_integer_scaling(bool prefer)
{
    prefer_integer_scaling_ = prefer;
}

}  // namespace Marvane
