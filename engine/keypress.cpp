/*
 * Holds the press logic that key and joystick watchers share, and the key watchers that feed it
 * from the library's key array. watch_press combines whether the input is down this cycle with the
 * held flag from the previous cycle to decide pressed, and in repeat mode paces presses with the
 * watcher's timer. The manager lists each watcher from creation until its destructor unlists it,
 * and each update samples every listed watcher once.
 */
#include "engine/keypress.h"

#include <algorithm>

#include <allegro.h>

#include "engine/timer.h"

namespace GameEngine {

void reset_press_state(int32_t mode, bool& pressed, bool& held, bool* artificial, Timer* timer)
{
    pressed = false;
    held = false;
    if (artificial) {
        *artificial = false;
    }
    // Only repeat mode arms the timer, so only it disables it; when a setter calls this, mode is
    // still the one being left.
    if (mode == Keypress_Watcher_Impl::repeat) {
        timer->disable();
    }
}

void watch_press(bool down, int32_t mode, bool& pressed, bool& held, bool* artificial, Timer* timer,
                 int32_t initial_delay, int32_t repeat_delay)
{
    bool ignored = false;
    // Binds to a local when there is no artificial flag, so the cases below can write it
    // unconditionally.
    bool& repeated = artificial ? *artificial : ignored;
    if (!down) {
        // A release clears the state once; while the input stays up and not held, nothing changes.
        if (held) {
            reset_press_state(mode, pressed, held, artificial, timer);
        }
        return;
    }
    switch (mode) {
    case Keypress_Watcher_Impl::continuous:
        pressed = true;
        if (held) {
            repeated = true;
        }
        break;
    // Pressed on the first down cycle only: down for three cycles gives true, false, false.
    case Keypress_Watcher_Impl::one_time: pressed = !held; break;
    case Keypress_Watcher_Impl::repeat:
        // With a 500 ms initial delay at 60 cycles per second, the first down cycle presses and
        // arms a 30-cycle timer; later cycles stay unpressed until it expires, then each expiry
        // presses again, flagged artificial, and rearms it with the repeat delay.
        if (!held) {
            pressed = true;
            repeated = false;
            timer->set(static_cast<unsigned int>(initial_delay));
        } else if (timer->expired()) {
            pressed = true;
            repeated = true;
            timer->set(static_cast<unsigned int>(repeat_delay));
        } else {
            pressed = false;
            repeated = false;
        }
        break;
    default: break;
    }
    // Set after the switch so each case sees whether the input was already down last cycle.
    held = true;
}

Keypress_Watcher_Impl::Keypress_Watcher_Impl(Keypress_Manager* manager, Timer* timer) : timer_(timer), manager_(manager)
{
}

Keypress_Watcher_Impl::~Keypress_Watcher_Impl()
{
    manager_->delete_keypress_watcher(this);
}

void Keypress_Watcher_Impl::set_scancode(int scancode)
{
    scancode_ = scancode;
}

bool Keypress_Watcher_Impl::is_pressed()
{
    return pressed_;
}

bool Keypress_Watcher_Impl::is_artificial()
{
    return artificial_;
}

bool Keypress_Watcher_Impl::is_physically_pressed()
{
    // A code outside the library's table is never down.
    return scancode_ >= 0 && scancode_ < KEY_MAX && key[scancode_] != 0;
}

void Keypress_Watcher_Impl::reset_state()
{
    reset_press_state(mode_, pressed_, held_, &artificial_, timer_.get());
}

void Keypress_Watcher_Impl::set_repeat(int initial_ms, int repeat_ms)
{
    reset_state();
    initial_delay_ = initial_ms;
    repeat_delay_ = repeat_ms;
    mode_ = repeat;
}

void Keypress_Watcher_Impl::set_continuous()
{
    reset_state();
    mode_ = continuous;
}

void Keypress_Watcher_Impl::set_one_time()
{
    reset_state();
    mode_ = one_time;
}

void Keypress_Watcher_Impl::watch()
{
    watch_press(is_physically_pressed(), mode_, pressed_, held_, &artificial_, timer_.get(), initial_delay_,
                repeat_delay_);
}

Keypress_Manager::Keypress_Manager(Engine* engine) : engine_(engine) {}

Keypress_Watcher* Keypress_Manager::create_keypress_watcher(int scancode)
{
    Timer* timer = engine_->get_timer_factory()->create_timer();
    auto* watcher = new Keypress_Watcher_Impl(this, timer);
    // A new watcher starts in continuous mode, the member default.
    watcher->set_scancode(scancode);
    watchers_.push_back(watcher);
    return watcher;
}

void Keypress_Manager::delete_keypress_watcher(Keypress_Watcher* watcher)
{
    auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (it != watchers_.end()) {
        watchers_.erase(it);
    }
}

bool Keypress_Manager::update()
{
    for (Keypress_Watcher_Impl* watcher : watchers_) {
        watcher->watch();
    }
    return false;
}

}  // namespace GameEngine
