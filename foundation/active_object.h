// Active objects run on the user-interface thread: CActive, its scheduler and the one-shot timer.
#pragma once

#include "win/types.h"

#include <atomic>
#include <memory>
#include <string>

class ActiveTimer;
class CActiveSchedulerImpl;

// An object with one outstanding request. Whoever completes the request (any thread) calls
// notify(); the scheduler then runs RunL() on the user-interface thread.
class CActive {
public:
    // The priority has no effect; requests run in the order of their completion.
    explicit CActive(int priority = 0);
    virtual ~CActive();
    CActive(const CActive&) = delete;
    CActive& operator=(const CActive&) = delete;

    // Runs on the user-interface thread once the request has completed.
    virtual void RunL() = 0;
    // Makes the outstanding request end promptly and notify the object.
    virtual void DoCancel() = 0;

    // Marks that a request is now outstanding.
    void set_active();
    // The request has completed; callable from any thread.
    void notify();
    bool is_active() const { return m_active.load(std::memory_order_acquire); }
    // Withdraws the outstanding request without running RunL(); nothing when none is pending.
    void Cancel();
    int id() const { return m_id; }

private:
    friend class CActiveScheduler;
    friend class CActiveSchedulerImpl;
    std::atomic<bool> m_active { false };
    int m_id;
};

// The listener that an ActiveTimer calls when it fires.
class TimerListener {
public:
    virtual void on_timer(ActiveTimer& timer) = 0;
    virtual ~TimerListener() = default;
};

// The active object behind an ActiveTimer: waits in the scheduler's timer list until its deadline.
class TimerActive : public CActive {
public:
    explicit TimerActive(ActiveTimer& owner);
    void RunL() override;
    void DoCancel() override;

    // Tick count in milliseconds at which the timer fires, compared by signed difference.
    DWORD deadline() const { return m_deadline; }
    void set_deadline(DWORD deadline) { m_deadline = deadline; }

private:
    ActiveTimer& m_owner;
    DWORD m_deadline { 0 };
};

// A one-shot timer run by the scheduler on the user-interface thread.
class ActiveTimer {
public:
    explicit ActiveTimer(TimerListener& listener);
    virtual ~ActiveTimer();
    ActiveTimer(const ActiveTimer&) = delete;
    ActiveTimer& operator=(const ActiveTimer&) = delete;

    // Arms the timer for the delay, cancelling a pending expiry first.
    void start(double seconds);
    void cancel();
    // True while an expiry is pending: started and not yet fired or cancelled.
    bool is_active() const;

private:
    friend class TimerActive;
    std::unique_ptr<TimerActive> m_active;
    TimerListener& m_listener;
};

// The process's scheduler of active objects. It owns a hidden window whose class name and title
// are "CActive" + the application's window class name; WM_USER+5 runs the ready objects and
// window timer 1 serves every pending ActiveTimer.
class CActiveScheduler {
public:
    CActiveScheduler(HINSTANCE instance, const std::u16string& application_class_name);
    virtual ~CActiveScheduler();
    CActiveScheduler(const CActiveScheduler&) = delete;
    CActiveScheduler& operator=(const CActiveScheduler&) = delete;

    void set_active(CActive& object);
    // Queues the object and posts WM_USER+5; callable from any thread.
    void notify(CActive& object);
    // Runs DoCancel() and drops the object's completed request; RunL() is not run for it.
    void cancel(CActive& object);
    void start_timer(TimerActive& timer, double seconds);
    // Moves every expired timer to the ready queue and sets window timer 1 for the nearest one.
    void rearm_timers();
    // Runs every object queued at the moment, each outside the lock.
    void process_actives();

    HWND window() const;
    // The number of objects whose request is outstanding.
    int32_t active_count() const;

    static LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    std::unique_ptr<CActiveSchedulerImpl> m_impl;
};

// The message that tells the scheduler's window that an active object is ready.
constexpr UINT WM_ACTIVE_READY = 0x0400 + 5;
