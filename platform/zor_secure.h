// Bounds-checked memory functions: destination, destination size, then source or fill value and
// count. Non-zero on failure; nothing is ever written past the destination size.
#ifndef ZOR_PLATFORM_SECURE_H
#define ZOR_PLATFORM_SECURE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
int memmove_s(void *dest, size_t destMax, const void *src, size_t count);
int memset_s(void *dest, size_t destMax, int c, size_t count);

#ifdef __cplusplus
}
#endif

#endif
