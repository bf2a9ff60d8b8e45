/*
 * Turns the engine's idle time into screen saver states. Each update compares it with the start
 * threshold, switches active on or off, and tells the listener once per change. While active, the
 * timer set at activation moves the text to a new random spot whenever it expires. A threshold of
 * 0 makes update do nothing.
 */
#include "views/ssaver.h"

#include <cstdlib>

namespace Marvane {

namespace {
// A spot in [0, free) when there is free room; a text as wide (or high) as
// the screen or more starts at the screen's edge so that its beginning
// shows.
int random_spot(int free_room)
{
    return free_room > 0 ? std::rand() % free_room : 0;
}
}  // namespace

Screen_Saver_VC::Screen_Saver_VC(GameEngine::Engine* engine, FONT* font)
    : engine_(engine),
      active_(false),
      start_after_(0),
      listener_(nullptr),
      font_(font),
      timer_(engine->get_timer_factory()->create_timer()),
      x_(0),
      y_(0)
{
}

void Screen_Saver_VC::set_screen_saver_listener(Screen_Saver_Listener* new_listener)
{
    listener_ = new_listener;
}

void Screen_Saver_VC::set_start_after(unsigned int seconds)
{
    start_after_ = seconds;
}

void Screen_Saver_VC::set_text(const std::string& new_text)
{
    text_ = new_text;
}

bool Screen_Saver_VC::update()
{
    if (start_after_ == 0)
        return false;
    unsigned int idle = static_cast<unsigned int>(engine_->get_idle_timer());
    if (!active_) {
        if (idle >= start_after_) {
            active_ = true;
            // The text is placed after the listener hears, so the first frame already has a spot.
            fire_changed_state_event(true);
            set_random_text_location();
            timer_->set_interval(MOVE_INTERVAL_MS);
        }
    } else if (idle < start_after_) {
        // The move timer is stopped so that it does not keep running while the saver is off.
        timer_->disable();
        active_ = false;
        fire_changed_state_event(false);
    } else if (timer_->expired()) {
        set_random_text_location();
    }
    return false;
}

void Screen_Saver_VC::draw(BITMAP* target)
{
    clear_bitmap(target);
    textout_ex(target, font_, text_.c_str(), x_, y_, makecol(255, 255, 255), makecol(0, 0, 0));
}

void Screen_Saver_VC::set_random_text_location()
{
    // Example: 200-pixel text on a 640-wide screen gives x in [0, 440); 700-pixel text gives x =
    // 0.
    x_ = random_spot(SCREEN_W - text_length(font_, text_.c_str()));
    y_ = random_spot(SCREEN_H - text_height(font_));
}

void Screen_Saver_VC::fire_changed_state_event(bool now_active)
{
    if (!listener_)
        return;
    Screen_Saver_Event event(now_active);
    listener_->screen_saver_changed_state(&event);
}

}  // namespace Marvane
