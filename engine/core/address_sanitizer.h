// Whether this build runs under AddressSanitizer: g++ defines a macro for
// it, clang answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NVX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NVX_ADDRESS_SANITIZER
#define NVX_ADDRESS_SANITIZER 0
#endif

inline constexpr bool AddressSanitized = NVX_ADDRESS_SANITIZER != 0;
