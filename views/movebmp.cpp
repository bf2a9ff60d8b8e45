#include "views/movebmp.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "support/logfile.h"

namespace Marvane {

namespace {

void log_info(const char* message)
{
    if (LogFile::vx_log)
        LogFile::vx_log->info(message);
}

// Masked blits from video memory pay off only when the hardware does them.
BITMAP* make_bitmap(GameEngine::Engine* engine, int width, int height)
{
    int w = std::max(1, width), h = std::max(1, height);
    bool want_vram =
        engine && engine->use_vram && engine->animation_method == 1 && (gfx_capabilities & GFX_HW_VRAM_BLIT_MASKED);
    if (want_vram) {
        if (BITMAP* bitmap = create_video_bitmap(w, h)) {
            log_info("VRAM bitmap for movable bitmap");
            return bitmap;
        }
        log_info("No VRAM: memory bitmap for moveable bitmap");
    } else {
        log_info("No HW blit: memory bitmap for movable bitmap");
    }
    return create_bitmap(w, h);
}

fixed clamp_fixed(int64_t value)
{
    return static_cast<fixed>(
        std::clamp<int64_t>(value, std::numeric_limits<fixed>::min(), std::numeric_limits<fixed>::max()));
}

// One axis of a move: lands on the target once the next step would reach
// or pass it, so a truncated step never overshoots. A step truncated to
// nothing (less than a 65536th of a pixel per update left to go, as after
// an interrupted move) lands at once rather than never.
fixed advance(fixed current, fixed step, fixed target)
{
    if (step == 0)
        return target;
    int64_t next = static_cast<int64_t>(current) + step;
    if (step > 0 ? next >= target : next <= target)
        return target;
    return static_cast<fixed>(next);
}

}  // namespace

Movable_Bitmap::Movable_Bitmap(GameEngine::Engine* engine, int width, int height)
    : engine_(engine),
      bitmap_(make_bitmap(engine, width, height)),
      width_(width),
      height_(height),
      x_(0),
      y_(0),
      step_x_(0),
      step_y_(0),
      target_x_(0),
      target_y_(0),
      clip_x1_(0),
      clip_y1_(0),
      clip_x2_(itofix(SCREEN_W)),
      clip_y2_(itofix(SCREEN_H)),
      state_(STATE_STOPPED)
{
}

Movable_Bitmap::~Movable_Bitmap()
{
    if (bitmap_)
        destroy_bitmap(bitmap_);
}

void Movable_Bitmap::move_to(int to_x, int to_y, int ms)
{
    if (ms <= 0) {
        x_ = itofix(to_x);
        y_ = itofix(to_y);
        state_ = STATE_STOPPED;
        return;
    }
    unsigned int steps =
        static_cast<unsigned int>(ms) * static_cast<unsigned int>(engine_->updates_per_second()) / 1000u;
    target_x_ = to_x;
    target_y_ = to_y;
    // Dividing the 16.16 distance by the step count truncates toward zero,
    // so the last update clamps: a move lasts steps or steps + 1 updates.
    // No steps at all (a very short move) covers the distance in one.
    int64_t divisor = steps == 0 ? 1 : steps;
    step_x_ = clamp_fixed((static_cast<int64_t>(itofix(to_x)) - x_) / divisor);
    step_y_ = clamp_fixed((static_cast<int64_t>(itofix(to_y)) - y_) / divisor);
    state_ = (step_x_ == 0 && step_y_ == 0) ? STATE_STOPPED : STATE_MOVING;
}

bool Movable_Bitmap::is_stopped() const
{
    return state_ == STATE_STOPPED;
}

void Movable_Bitmap::set_clip(int x1, int y1, int x2, int y2)
{
    clip_x1_ = itofix(x1);
    clip_y1_ = itofix(y1);
    clip_x2_ = itofix(x2);
    clip_y2_ = itofix(y2);
}

BITMAP* Movable_Bitmap::get_bitmap() const
{
    return bitmap_;
}

bool Movable_Bitmap::update()
{
    if (state_ == STATE_STOPPED)
        return false;
    fixed tx = itofix(target_x_), ty = itofix(target_y_);
    x_ = advance(x_, step_x_, tx);
    y_ = advance(y_, step_y_, ty);
    if (x_ == tx && y_ == ty)
        state_ = STATE_STOPPED;
    return true;
}

void Movable_Bitmap::draw(BITMAP* target)
{
    if (!bitmap_)
        return;
    int64_t top = std::max<int64_t>(y_, clip_y1_);
    int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y_) + itofix(height_ - 1), clip_y2_);
    int64_t left = std::max<int64_t>(x_, clip_x1_);
    int64_t right = std::min<int64_t>(static_cast<int64_t>(x_) + itofix(width_ - 1), clip_x2_);
    int rows = fixtoi(clamp_fixed(bottom - top + itofix(1)));
    int columns = fixtoi(clamp_fixed(right - left + itofix(1)));
    if (rows <= 0 || columns <= 0)
        return;
    masked_blit(bitmap_, target, fixtoi(clamp_fixed(left - x_)), fixtoi(clamp_fixed(top - y_)),
                fixtoi(clamp_fixed(left)), fixtoi(clamp_fixed(top)), columns, rows);
}

}  // namespace Marvane
