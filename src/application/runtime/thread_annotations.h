#pragma once

// ThreadSanitizer cannot see the ordering that Qt 5's event queue and QThread::wait give
// (they wait on futexes inside an uninstrumented Qt). Where a worker hands something to
// the GUI thread through Qt, these marks state that ordering explicitly; in builds
// without the sanitizer they are nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define KORVANE_HANDOFF_RELEASE(address) __tsan_release(static_cast<void*>(address))
#define KORVANE_HANDOFF_ACQUIRE(address) __tsan_acquire(static_cast<void*>(address))
#else
#define KORVANE_HANDOFF_RELEASE(address) static_cast<void>(address)
#define KORVANE_HANDOFF_ACQUIRE(address) static_cast<void>(address)
#endif
