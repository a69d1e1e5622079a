// Manual poisoning for AddressSanitizer builds. The heaps, arenas and the scratch stack mark the memory
// they hold but have not handed out, so that an overrun into a neighbour, a free block or a chunk's free
// space is reported like one on the host's own heap. In other builds every macro compiles to nothing.
#ifndef LUMO_ASAN_H
#define LUMO_ASAN_H

#if defined(__SANITIZE_ADDRESS__)
#define LUMO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_ASAN 1
#endif
#endif
#ifndef LUMO_ASAN
#define LUMO_ASAN 0
#endif

#if LUMO_ASAN
#include <sanitizer/asan_interface.h>
#define LUMO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define LUMO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define LUMO_IS_POISONED(p) __asan_address_is_poisoned(p)
// Functions that read or write the allocators' own words inside poisoned memory.
#define LUMO_NO_ASAN __attribute__((no_sanitize_address))
#else
#define LUMO_POISON(p, n) ((void)sizeof(p), (void)sizeof(n))
#define LUMO_UNPOISON(p, n) ((void)sizeof(p), (void)sizeof(n))
#define LUMO_IS_POISONED(p) ((void)sizeof(p), 0)
#define LUMO_NO_ASAN
#endif

#endif
