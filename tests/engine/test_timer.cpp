// Timers counted in update cycles: conversion, expiry, reload and rescaling.
#include <memory>

#include <gtest/gtest.h>

#include "engine/timer.h"

using GameEngine::Timer;
using GameEngine::Timer_Manager;

namespace {

// Cycles until the timer reports expired, at most limit.
int cycles_to_expiry(Timer_Manager& manager, Timer& t, int limit = 100000)
{
    int n = 0;
    // Counts the updates until expiry; it returns 0 if the timer is already expired, and returns
    // limit if the timer never expires, so a stuck timer fails the test instead of hanging it.
    while (!t.expired() && n < limit) {
        manager.update();
        ++n;
    }
    return n;
}

struct Timers : ::testing::Test {
    // At 60 cycles per second, 1000 ms converts to 60 cycles and 250 ms converts to 15 cycles.
    Timers() { manager.adjust_frequency(60); }
    int cycles_to_expiry(Timer& t) { return ::cycles_to_expiry(manager, t); }

    Timer_Manager manager;
};

TEST_F(Timers, OneShotExpiresAfterConvertedCyclesForExactlyOneCycle)
{
    std::unique_ptr<Timer> t(manager.create_timer());
    EXPECT_TRUE(t->stopped());
    EXPECT_FALSE(t->expired());

    t->set(1000);
    EXPECT_FALSE(t->stopped());
    EXPECT_EQ(cycles_to_expiry(*t), 60);
    EXPECT_TRUE(t->expired());
    // Expiry lasts one update: the next update clears it and stops a one-shot timer.
    manager.update();
    EXPECT_FALSE(t->expired());
    EXPECT_TRUE(t->stopped());
    // Stopped timers stay stopped.
    for (int i = 0; i < 100; ++i) {
        manager.update();
    }
    EXPECT_TRUE(t->stopped());

    t->set(250);
    EXPECT_EQ(cycles_to_expiry(*t), 15);
    t->set(20);
    // 20 ms is 1.2 cycles at 60 Hz, which expires after one update.
    EXPECT_EQ(cycles_to_expiry(*t), 1);
}

TEST_F(Timers, DelaysShorterThanACycleExpireAtOnce)
{
    std::unique_ptr<Timer> one_shot(manager.create_timer());
    std::unique_ptr<Timer> periodic(manager.create_timer());
    one_shot->set(10);
    // 16 ms is 0.96 of a cycle, under one cycle, so set_interval reports expiry before any update,
    // just as set(10) does.
    periodic->set_interval(16);
    EXPECT_TRUE(one_shot->expired());
    EXPECT_TRUE(periodic->expired());
    manager.update();
    EXPECT_TRUE(one_shot->stopped());
    // Interval 0: stops like a one-shot timer.
    EXPECT_TRUE(periodic->stopped());
    EXPECT_FALSE(periodic->expired());
}

TEST_F(Timers, PeriodicTimerReloadsAndExpiresEveryInterval)
{
    std::unique_ptr<Timer> t(manager.create_timer());
    t->set_interval(3000);
    int expiries = 0;
    for (int cycle = 1; cycle <= 600; ++cycle) {
        manager.update();
        // 3000 ms is 180 cycles at 60 Hz, so in 600 updates the timer expires at cycles 180, 360
        // and 540.
        bool due = cycle % 180 == 0;
        EXPECT_EQ(t->expired(), due) << "cycle " << cycle;
        expiries += t->expired() ? 1 : 0;
    }
    EXPECT_EQ(expiries, 3);
    EXPECT_FALSE(t->stopped());
}

TEST_F(Timers, DisableStopsAtOnceAndSetRestartsFromAnyState)
{
    std::unique_ptr<Timer> t(manager.create_timer());
    t->set_interval(100);
    manager.update();
    t->disable();
    EXPECT_TRUE(t->stopped());
    EXPECT_FALSE(t->expired());
    // A disabled periodic timer stays stopped through updates and does not reload.
    manager.update();
    EXPECT_TRUE(t->stopped());

    t->set(1000);
    // After 30 updates the 1000 ms one-shot timer is halfway to expiry.
    for (int i = 0; i < 30; ++i) {
        manager.update();
    }
    t->set(100);  // restarted halfway: counts 6 cycles from here
    // 100 ms is 6 cycles at 60 Hz; the cycles already run before the restart do not count.
    EXPECT_EQ(cycles_to_expiry(*t), 6);
}

TEST_F(Timers, DeletedTimersLeaveTheManager)
{
    // Deleting in any order must leave the manager's walk on live timers
    // (sanitizer builds catch a stale entry).
    Timer* a = manager.create_timer();
    Timer* b = manager.create_timer();
    Timer* c = manager.create_timer();
    a->set_interval(100);
    b->set_interval(100);
    c->set_interval(100);
    // Deleting the middle timer first, then the first one, removes entries from both positions
    // before the manager walks its timers.
    delete b;
    manager.update();
    delete a;
    manager.update();
    // Two updates are fewer than the 6 cycles of 100 ms, so c is still running.
    EXPECT_FALSE(c->expired());
    delete c;
    manager.update();
}

TEST(TimerFrequency, TimersMadeBeforeTheRateIsSetCountOneCyclePerSecond)
{
    Timer_Manager manager;
    std::unique_ptr<Timer> t(manager.create_timer());
    // With no rate set, 1000 ms is one cycle and expires after one update.
    t->set(1000);
    EXPECT_FALSE(t->expired());
    manager.update();
    EXPECT_TRUE(t->expired());
    // 999 ms is under one cycle at this rate, so the timer reports expiry right away.
    t->set(999);
    EXPECT_TRUE(t->expired());
}

TEST(TimerFrequency, ChangingTheRateRescalesRunningTimersToTheNearestCycle)
{
    Timer_Manager manager;
    manager.adjust_frequency(60);
    std::unique_ptr<Timer> one_shot(manager.create_timer());
    std::unique_ptr<Timer> idle(manager.create_timer());
    one_shot->set(1000);  // 60 cycles = 1000 ms

    // 60 remaining cycles at 60 Hz become 60 × 100 / 60 = 100 cycles at 100 Hz.
    manager.adjust_frequency(100);
    int n = cycles_to_expiry(manager, *one_shot);
    EXPECT_EQ(n, 100);

    // A stopped timer keeps nothing to rescale but takes the new rate.
    idle->set(1000);
    n = cycles_to_expiry(manager, *idle);
    EXPECT_EQ(n, 100);
}

TEST(TimerFrequency, RescalingRoundsToTheNearestCycle)
{
    Timer_Manager manager;
    manager.adjust_frequency(60);
    std::unique_ptr<Timer> up(manager.create_timer());
    std::unique_ptr<Timer> down(manager.create_timer());
    up->set(250);    // 15 cycles = 250 ms
    down->set(200);  // 12 cycles = 200 ms
    // At 7 Hz: 250 ms is 1.75 cycles (rounds to 2), 200 ms is 1.4 (rounds to 1).
    manager.adjust_frequency(7);
    manager.update();
    EXPECT_FALSE(up->expired());
    EXPECT_TRUE(down->expired());
    manager.update();
    EXPECT_TRUE(up->expired());
}

TEST(TimerFrequency, PeriodicTimerRescaledMidwayKeepsItsNewInterval)
{
    Timer_Manager manager;
    manager.adjust_frequency(60);
    std::unique_ptr<Timer> t(manager.create_timer());
    t->set_interval(1000);
    for (int i = 0; i < 30; ++i) {
        manager.update();  // 30 of 60 cycles gone: 500 ms left
    }
    // 30 remaining cycles at 60 Hz become 60 cycles at 120 Hz.
    manager.adjust_frequency(120);
    int n = cycles_to_expiry(manager, *t);
    EXPECT_EQ(n, 60);
    n = 0;
    // The do-while makes the first update after expiry count, so this measures a whole reload:
    // 1000 ms at 120 Hz is 120 cycles.
    do {
        manager.update();
        ++n;
    } while (!t->expired() && n < 1000);
    EXPECT_EQ(n, 120);
}

}  // namespace
