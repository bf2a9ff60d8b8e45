/*
 * Turns joystick buttons and digital axis ends into press events and runs them through the same
 * watching steps as keys. Events clamp their indices against the library's joystick table when
 * built and check them again on every read, so an index that ends up out of range reads as not
 * pressed. A watcher with an event owns it and a timer from the engine's factory, and stays listed
 * in the manager from creation until its destructor. Each manager update polls the joysticks
 * first, then has every listed watcher sample its event.
 */
#include "engine/joystick.h"

#include <algorithm>

#include <allegro.h>

#include "engine/keypress.h"
#include "engine/timer.h"

namespace GameEngine {

namespace {

// Bounds the hardware reports; a table entry beyond them is never read.
const JOYSTICK_INFO* joystick_info(int index)
{
    // A negative index, which upper_limit yields when no joystick is found, gives null here.
    if (index < 0 || index >= num_joysticks || index >= MAX_JOYSTICKS) {
        return nullptr;
    }
    return &joy[index];
}

// Clamps only from above: with count 3, a value of 7 becomes 2; with count 0 any value becomes -1,
// which every bounds check rejects. Negative values pass through unchanged.
int upper_limit(int value, int count)
{
    return std::min(value, count - 1);
}

}  // namespace

Joystick_Button_Event::Joystick_Button_Event(int joystick, int button)
{
    joystick_ = upper_limit(joystick, num_joysticks);
    const JOYSTICK_INFO* info = joystick_info(joystick_);
    // Without that joystick the button index is kept as given; is_triggered checks it before any
    // read.
    button_ = info ? upper_limit(button, info->num_buttons) : button;
}

bool Joystick_Button_Event::is_triggered()
{
    const JOYSTICK_INFO* info = joystick_info(joystick_);
    // Checked against both the reported count and the table size, since the constructor leaves
    // negative and unclamped indices as they came.
    if (!info || button_ < 0 || button_ >= info->num_buttons || button_ >= MAX_JOYSTICK_BUTTONS) {
        return false;
    }
    return info->button[button_].b != 0;
}

Joystick_Digital_Axis_Event::Joystick_Digital_Axis_Event(int joystick, int stick, int axis, Position position)
    : position_(position)
{
    joystick_ = upper_limit(joystick, num_joysticks);
    stick_ = stick;
    axis_ = axis;
    if (const JOYSTICK_INFO* info = joystick_info(joystick_)) {
        stick_ = upper_limit(stick, info->num_sticks);
        // Guards the stick table before reading its axis count; an out-of-range stick leaves the
        // axis unclamped.
        if (stick_ >= 0 && stick_ < MAX_JOYSTICK_STICKS) {
            axis_ = upper_limit(axis, info->stick[stick_].num_axis);
        }
    }
}

bool Joystick_Digital_Axis_Event::is_triggered()
{
    const JOYSTICK_INFO* info = joystick_info(joystick_);
    if (!info || stick_ < 0 || stick_ >= info->num_sticks || stick_ >= MAX_JOYSTICK_STICKS) {
        return false;
    }
    const JOYSTICK_STICK_INFO& stick = info->stick[stick_];
    if (axis_ < 0 || axis_ >= stick.num_axis || axis_ >= MAX_JOYSTICK_AXIS) {
        return false;
    }
    switch (position_) {
    // d1 and d2 are the library's digital flags for the two ends of the axis.
    case negative: return stick.axis[axis_].d1 != 0;
    case positive: return stick.axis[axis_].d2 != 0;
    default: return false;
    }
}

Joystick_Watcher_Impl::Joystick_Watcher_Impl(Joystick_Manager* manager, Timer* timer, Joystick_Event* event)
    : event_(event),
      timer_(timer),
      manager_(manager)
{
}

Joystick_Watcher_Impl::~Joystick_Watcher_Impl()
{
    // Unlists the watcher so the manager's update never reaches it once it is deleted.
    manager_->delete_joystick_watcher(this);
}

void Joystick_Watcher_Impl::set_joystick_event(Joystick_Event* event)
{
    // Handing over the event already held must not delete it.
    if (event != event_.get()) {
        event_.reset(event);
    }
}

bool Joystick_Watcher_Impl::is_pressed()
{
    return pressed_;
}

void Joystick_Watcher_Impl::reset_state()
{
    reset_press_state(mode_, pressed_, held_, nullptr, timer_.get());
}

void Joystick_Watcher_Impl::set_repeat(int initial_ms, int repeat_ms)
{
    // Resets while mode_ still holds the old mode, so a repeat timer left running is disabled
    // before the switch.
    reset_state();
    initial_delay_ = initial_ms;
    repeat_delay_ = repeat_ms;
    mode_ = repeat;
}

void Joystick_Watcher_Impl::set_continuous()
{
    reset_state();
    mode_ = continuous;
}

void Joystick_Watcher_Impl::set_one_time()
{
    reset_state();
    mode_ = one_time;
}

void Joystick_Watcher_Impl::watch()
{
    watch_press(event_ && event_->is_triggered(), mode_, pressed_, held_, nullptr, timer_.get(), initial_delay_,
                repeat_delay_);
}

void Null_Joystick_Watcher_Impl::set_joystick_event(Joystick_Event* event)
{
    // Watches nothing, but the event was handed over and must not leak.
    delete event;
}

Joystick_Manager::Joystick_Manager(Engine* engine) : engine_(engine) {}

Joystick_Watcher* Joystick_Manager::create_joystick_watcher(Joystick_Event* event)
{
    if (!event) {
        // The null watcher gets no timer and is never listed, so update never visits it.
        return new Null_Joystick_Watcher_Impl();
    }
    Timer* timer = engine_->get_timer_factory()->create_timer();
    auto* watcher = new Joystick_Watcher_Impl(this, timer, event);
    watchers_.push_back(watcher);
    return watcher;
}

bool Joystick_Manager::is_joystick_detected()
{
    return num_joysticks > 0;
}

void Joystick_Manager::delete_joystick_watcher(Joystick_Watcher* watcher)
{
    auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (it != watchers_.end()) {
        watchers_.erase(it);
    }
}

bool Joystick_Manager::update()
{
    // Polled before the loop so every watcher samples the same fresh reading.
    poll_joystick();
    for (Joystick_Watcher_Impl* watcher : watchers_) {
        watcher->watch();
    }
    return false;
}

}  // namespace GameEngine
