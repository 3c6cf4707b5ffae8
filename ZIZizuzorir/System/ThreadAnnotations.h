#pragma once
// Lock annotations for clang's -Wthread-safety: which lock guards a member, which functions
// take or need a lock. Other compilers ignore them; they still tell the reader.
#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

#define VX_CAPABILITY(name) VX_THREAD_ANNOTATION(capability(name))
#define VX_SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
#define VX_GUARDED_BY(lock) VX_THREAD_ANNOTATION(guarded_by(lock))
#define VX_REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VX_ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// For the few functions whose locking the analysis cannot follow; each says why.
#define VX_NO_THREAD_SAFETY_ANALYSIS VX_THREAD_ANNOTATION(no_thread_safety_analysis)
