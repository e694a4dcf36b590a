// The few thread primitives the encoding workers need, over the system's own
// API (pthreads on POSIX, the Win32 calls on Windows, where the toolchain's
// C++ library has no threads), and the number of processors the process may
// run on.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace plat {

// The processors this process may run on (its affinity, not the machine's
// count); at least 1.
unsigned processorcount() noexcept;

class mutex {
public:
    mutex() noexcept;
    ~mutex();
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock() noexcept;
    void unlock() noexcept;

private:
    friend class condition;
#ifdef _WIN32
    SRWLOCK lock_;
#else
    pthread_mutex_t lock_;
#endif
};

// Holds a mutex for its scope.
class locked {
public:
    explicit locked(mutex& m) noexcept : mutex_(m) { mutex_.lock(); }
    ~locked() { mutex_.unlock(); }
    locked(const locked&) = delete;
    locked& operator=(const locked&) = delete;

private:
    mutex& mutex_;
};

class condition {
public:
    condition() noexcept;
    ~condition();
    condition(const condition&) = delete;
    condition& operator=(const condition&) = delete;
    // Releases m (held by the caller), waits for a signal and takes m again;
    // it may also return without one, so callers test their state in a loop.
    void wait(mutex& m) noexcept;
    void signalone() noexcept;
    void signalall() noexcept;

private:
#ifdef _WIN32
    CONDITION_VARIABLE cond_;
#else
    pthread_cond_t cond_;
#endif
};

// One thread running body(argument).
class thread {
public:
    thread() = default;
    ~thread() { join(); }
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // False when the system refuses a new thread.  stack is the size of
    // the stack to reserve for it, 0 for the system's default.
    bool start(void (*body)(void*), void* argument, std::size_t stack = 0) noexcept;
    // Waits for the thread to end; nothing when none was started.
    void join() noexcept;

private:
    void (*body_)(void*) = nullptr;
    void* argument_ = nullptr;
    bool running_ = false;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
    static DWORD WINAPI run(LPVOID self);
#else
    pthread_t handle_{};
    static void* run(void* self);
#endif
};

// While one exists, the calling thread receives no signal (a thread started
// meanwhile inherits the mask and keeps it for good); then the mask is
// restored and whatever arrived is delivered.  Nothing on Windows.
class allsignalsblocked {
public:
    allsignalsblocked() noexcept;
    ~allsignalsblocked();
    allsignalsblocked(const allsignalsblocked&) = delete;
    allsignalsblocked& operator=(const allsignalsblocked&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;
#endif
};

}  // namespace plat
