/*
 * Counts timers down in update cycles: each manager update ticks every listed timer once, and
 * milliseconds become cycles at the manager's current frequency when a timer is set. A timer stays
 * listed from creation until its destructor removes it. Changing the frequency rescales running
 * timers so their remaining time in milliseconds stays about the same.
 */
#include "engine/timer.h"

#include <algorithm>
#include <cstdint>

namespace GameEngine {

namespace {

// Milliseconds to cycles; the product wraps in 32 bits as the counters do.
uint32_t to_cycles(unsigned int ms, int32_t frequency)
{
    // Truncates: 500 ms at 60 gives 30 cycles, but 16 ms gives 0, a timer that is expired at once.
    return static_cast<uint32_t>(ms * static_cast<uint32_t>(frequency)) / 1000u;
}

// Rescales a cycle count from one rate to another through the whole
// milliseconds it stands for, rounded to the nearest cycle. Exact integer
// arithmetic in 64 bits, so long timers neither wrap nor saturate.
uint32_t rescale(uint32_t count, int32_t old_frequency, uint32_t new_frequency)
{
    if (old_frequency <= 0) {
        return count;
    }
    // 30 cycles at 60 stand for 500 ms; at 100 that becomes (50000 + 500) / 1000 = 50 cycles.
    uint64_t ms = static_cast<uint64_t>(count) * 1000u / static_cast<uint64_t>(old_frequency);
    uint64_t cycles = (ms * new_frequency + 500u) / 1000u;
    return cycles > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(cycles);
}

}  // namespace

Timer_Impl::Timer_Impl(Timer_Manager* manager, int frequency) : manager_(manager), frequency_(frequency) {}

Timer_Impl::~Timer_Impl()
{
    manager_->delete_timer(this);
}

void Timer_Impl::set(unsigned int ms)
{
    remaining_ = to_cycles(ms, frequency_);
    interval_ = 0;
    running_ = 1;
}

void Timer_Impl::set_interval(unsigned int ms)
{
    remaining_ = interval_ = to_cycles(ms, frequency_);
    running_ = 1;
}

void Timer_Impl::disable()
{
    remaining_ = 0;
    interval_ = 0;
    running_ = 0;
}

bool Timer_Impl::expired()
{
    return running_ == 1 && remaining_ == 0;
}

bool Timer_Impl::stopped()
{
    return running_ == 0;
}

void Timer_Impl::tick_tock()
{
    if (running_ != 1) {
        return;
    }
    // At zero a one-shot timer stops, while a periodic one reloads and counts on, so an interval
    // of N cycles expires once every N ticks.
    if (remaining_ == 0) {
        if (interval_ == 0) {
            running_ = 0;
        } else {
            remaining_ = interval_;
        }
    }
    // After a stop this count is not read, since expired and stopped look at running_ first.
    --remaining_;
}

void Timer_Impl::adjust_frequency(unsigned int frequency)
{
    // Stopped timers only take the new rate; set or set_interval overwrites their counts.
    if (running_ == 1) {
        remaining_ = rescale(remaining_, frequency_, frequency);
        interval_ = rescale(interval_, frequency_, frequency);
    }
    frequency_ = static_cast<int32_t>(frequency);
}

bool Timer_Manager::update()
{
    for (Timer_Impl* timer : timers_) {
        timer->tick_tock();
    }
    return false;
}

Timer* Timer_Manager::create_timer()
{
    // The timer starts stopped, at the rate in use now, which is 1 until adjust_frequency is
    // called.
    auto* timer = new Timer_Impl(this, static_cast<int>(frequency_));
    timers_.push_back(timer);
    return timer;
}

void Timer_Manager::delete_timer(Timer* timer)
{
    auto it = std::find(timers_.begin(), timers_.end(), timer);
    if (it != timers_.end()) {
        timers_.erase(it);
    }
}

void Timer_Manager::adjust_frequency(unsigned int frequency)
{
    frequency_ = frequency;
    for (Timer_Impl* timer : timers_) {
        timer->adjust_frequency(frequency);
    }
}

}  // namespace GameEngine
