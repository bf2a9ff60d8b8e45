#include "views/delay.h"

namespace Marvane {

Delay_VC::Delay_VC(GameEngine::Engine* engine, Delay_VC_Listener* listener)
    : timer_(engine->get_timer_factory()->create_timer()),
      listener_(listener)
{
}

void Delay_VC::delay(int ms)
{
    timer_->set(ms < 0 ? 0u : static_cast<unsigned int>(ms));
    armed_ = true;
}

bool Delay_VC::update()
{
    // One call per delay: a one-shot timer is expired for one cycle only.
    if (armed_ && (timer_->expired() || timer_->stopped())) {
        armed_ = false;  // before the call, which may arm a new delay
        if (listener_)
            listener_->delay_vc_expired();
    }
    return false;
}

}  // namespace Marvane
