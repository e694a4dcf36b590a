/*
 * Puts Win32 or POSIX threads behind one set of types. A thread object holds the body and argument
 * that run picks up on the new thread, so it must stay in place until join returns; running_ tells
 * whether there is a thread to join.
 */
#include "threads.h"

#ifndef _WIN32
#include <sched.h>
#endif

namespace plat {

#ifdef _WIN32

unsigned processorcount() noexcept
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    unsigned count = 0;
    // Each pass clears the lowest set bit, so a mask of binary 1011 takes three passes.
    for (; process != 0; process &= process - 1)
        ++count;
    return count > 0 ? count : 1;
}

mutex::mutex() noexcept { InitializeSRWLock(&lock_); }
mutex::~mutex() = default;
void mutex::lock() noexcept { AcquireSRWLockExclusive(&lock_); }
void mutex::unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

condition::condition() noexcept { InitializeConditionVariable(&cond_); }
condition::~condition() = default;
// The caller must hold m, which is released during the sleep and held again on return. A wake can
// come without a signal, so the caller must test its condition again.
void condition::wait(mutex& m) noexcept { SleepConditionVariableSRW(&cond_, &m.lock_, INFINITE, 0); }
void condition::signalone() noexcept { WakeConditionVariable(&cond_); }
void condition::signalall() noexcept { WakeAllConditionVariable(&cond_); }

DWORD WINAPI thread::run(LPVOID self)
{
    auto* t = static_cast<thread*>(self);
    t->body_(t->argument_);
    return 0;
}

bool thread::start(void (*body)(void*), void* argument, std::size_t stack) noexcept
{
    // Waits for an earlier thread of this object, whose handle would otherwise be overwritten.
    join();
    body_ = body;
    argument_ = argument;
    // The flag makes stack the reserved size; without it the number would be the size committed at
    // the start.
    handle_ = CreateThread(nullptr, stack, run, this, stack > 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    running_ = handle_ != nullptr;
    return running_;
}

void thread::join() noexcept
{
    if (!running_)
        return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
    running_ = false;
}

allsignalsblocked::allsignalsblocked() noexcept = default;
allsignalsblocked::~allsignalsblocked() = default;

#else

unsigned processorcount() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails, for instance, where the kernel's processor mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

mutex::mutex() noexcept { pthread_mutex_init(&lock_, nullptr); }
mutex::~mutex() { pthread_mutex_destroy(&lock_); }
void mutex::lock() noexcept { pthread_mutex_lock(&lock_); }
void mutex::unlock() noexcept { pthread_mutex_unlock(&lock_); }

condition::condition() noexcept { pthread_cond_init(&cond_, nullptr); }
condition::~condition() { pthread_cond_destroy(&cond_); }
void condition::wait(mutex& m) noexcept { pthread_cond_wait(&cond_, &m.lock_); }
void condition::signalone() noexcept { pthread_cond_signal(&cond_); }
void condition::signalall() noexcept { pthread_cond_broadcast(&cond_); }

void* thread::run(void* self)
{
    auto* t = static_cast<thread*>(self);
    t->body_(t->argument_);
    return nullptr;
}

bool thread::start(void (*body)(void*), void* argument, std::size_t stack) noexcept
{
    join();
    // Both are set before the thread is created, since run may read them at once.
    body_ = body;
    argument_ = argument;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // A size below the system's least keeps the default.
    if (stack > 0)
        (void)pthread_attr_setstacksize(&attributes, stack);
    running_ = pthread_create(&handle_, &attributes, run, this) == 0;
    pthread_attr_destroy(&attributes);
    return running_;
}

void thread::join() noexcept
{
    if (!running_)
        return;
    pthread_join(handle_, nullptr);
    // Joining a POSIX thread twice is undefined, so the cleared flag makes a repeated call return
    // at once.
    running_ = false;
}

// A thread started while this object exists inherits the full mask. SIGKILL and SIGSTOP cannot be
// blocked.
allsignalsblocked::allsignalsblocked() noexcept
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

// The mask belongs to the calling thread, so the object must be destroyed on the thread that made
// it.
allsignalsblocked::~allsignalsblocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

#endif

}  // namespace plat
