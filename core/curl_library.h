// libcurl opened when the first transfer is prepared, not at program start: libcurl needs
// some 25 libraries (TLS, Kerberos, LDAP, ssh, compression ...) whose loading would delay
// every start, although most starts make no request. The program links no libcurl; its types
// and constants come from <curl/curl.h> and its functions are called through this table,
// never by their libcurl names (under GCC curl.h makes some of those type-checking macros).
#pragma once

#include <curl/curl.h>

#include <string>
#include <type_traits>

inline constexpr char kCurlLibraryFile[] = "libcurl.so.4";

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* curl);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* line);
  void (*slist_free_all)(curl_slist* list);

  // easy_setopt with the value's type checked: libcurl reads a long for integer options,
  // a curl_off_t for sizes and a pointer (data or function) for the others.
  template <typename T>
  CURLcode SetOption(CURL* curl, CURLoption option, T value) const {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                  "libcurl options take a long, a curl_off_t or a pointer");
    return easy_setopt(curl, option, value);
  }
};

// The process's libcurl, opened and initialised (curl_global_init) on the first call, once
// whatever the thread. Null when the library or one of its functions cannot be had; why then
// receives the reason as dlerror() tells it (the same on every later call).
const CurlLibrary* OpenCurlLibrary(std::string* why);
