// Library sources from the web: one synchronous HTTP or HTTPS transfer on
// the calling thread (no event loop runs meanwhile), certificates verified,
// bounded in time.
#pragma once

#include <cstdint>

// Seconds a transfer may take in all, and to connect.
constexpr long UrlReadTimeoutSeconds = 30;
constexpr long UrlConnectTimeoutSeconds = 10;

// Reads the body of url (UTF-8) into buffer. 0 with *length for a 2xx
// answer; 3 when the body is larger than capacity (the bytes that fit are
// in the buffer, *length counts them); 300 for a scheme other than http or
// https, a transfer that fails or any other answer. With a null buffer the
// body is read and dropped: 0 with *length 0.
int readUrlInto(const char* url, char* buffer, int32_t capacity, int32_t* length);
