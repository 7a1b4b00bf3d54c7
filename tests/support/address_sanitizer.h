// HRM_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer (GCC and Clang say so differently):
// tests that limit a process's address space cannot run under it, whose shadow memory needs more.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HRM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HRM_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef HRM_ADDRESS_SANITIZER
#define HRM_ADDRESS_SANITIZER 0
#endif
