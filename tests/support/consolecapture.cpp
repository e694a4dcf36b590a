#include "consolecapture.h"

#include <gtest/gtest.h>

#include <cstdio>

// GoogleTest's capture swaps the descriptor under the stream, so the C
// streams are flushed on both sides: nothing printed before lands in the
// capture, and nothing printed inside stays behind in a buffer.

std::string stdoutof(const std::function<void()>& call)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        call();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

consoletext consoleof(const std::function<void()>& call)
{
    consoletext text;
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    try {
        text.out = stdoutof(call);
    } catch (...) {
        std::fflush(stderr);
        testing::internal::GetCapturedStderr();
        throw;
    }
    std::fflush(stderr);
    text.err = testing::internal::GetCapturedStderr();
    return text;
}
