#pragma once
// Which sanitizer the test program runs under, as GCC (which names it in a macro)
// and clang (which answers __has_feature) tell: the children the tests start are
// built alike.

#if defined(__SANITIZE_ADDRESS__)
#define FERRO_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define FERRO_TEST_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERRO_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define FERRO_TEST_TSAN 1
#endif
#endif
