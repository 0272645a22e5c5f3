// libcurl and the TLS, HTTP/2 and authentication libraries behind it are loaded by the first
// transfer, not at start-up: the functions this layer calls resolve libcurl's own on first use.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "base/SharedModule.h"

namespace {

constexpr const char *CURL_LIBRARY = "libcurl.so.4";

// Every value the variadic option and information calls take is one integer-class word: a long,
// a curl_off_t, a data or a function pointer. Forwarded as one, each reaches libcurl unchanged.
static_assert(sizeof(long) == sizeof(void *) && sizeof(curl_off_t) == sizeof(void *));

template <class Result, class Handle, class Option>
Result forwardWord(void *address, Result failed, Handle handle, Option option, va_list words) {
    using Real = Result (*)(Handle, Option, ...);
    if (!address) return failed;
    void *word = va_arg(words, void *);
    return reinterpret_cast<Real>(address)(handle, option, word);
}

} // namespace

#define OX_CURL_FUNCTION(result, name, failed, params, args) \
    OX_LAZY_LIBRARY_FUNCTION(CURL_LIBRARY, result, name, failed, params, args)

OX_CURL_FUNCTION(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
OX_CURL_FUNCTION(CURL *, curl_easy_init, nullptr, (void), ())
OX_CURL_FUNCTION(void, curl_easy_cleanup, , (CURL * curl), (curl))
OX_CURL_FUNCTION(void, curl_easy_reset, , (CURL * curl), (curl))
OX_CURL_FUNCTION(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * curl), (curl))
OX_CURL_FUNCTION(const char *, curl_easy_strerror, "libcurl is not available", (CURLcode code), (code))
OX_CURL_FUNCTION(struct curl_slist *, curl_slist_append, nullptr, (struct curl_slist * list, const char *data),
                 (list, data))
OX_CURL_FUNCTION(void, curl_slist_free_all, , (struct curl_slist * list), (list))
OX_CURL_FUNCTION(CURLSH *, curl_share_init, nullptr, (void), ())
OX_CURL_FUNCTION(CURLM *, curl_multi_init, nullptr, (void), ())
OX_CURL_FUNCTION(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
OX_CURL_FUNCTION(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL *easy), (multi, easy))
OX_CURL_FUNCTION(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL *easy),
                 (multi, easy))
OX_CURL_FUNCTION(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * multi, int *running),
                 (multi, running))
OX_CURL_FUNCTION(CURLMcode, curl_multi_wakeup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
OX_CURL_FUNCTION(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
                 (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready),
                 (multi, extra, count, timeoutMs, ready))
OX_CURL_FUNCTION(CURLMsg *, curl_multi_info_read, nullptr, (CURLM * multi, int *left), (multi, left))

// The option and information calls: a handle, a selector and one word.
#define OX_CURL_WORD_FUNCTION(result, name, failed, Handle, Selector)                  \
    extern "C" result name(Handle handle, Selector selector, ...) {                    \
        static void *const real = ox::loadLibrarySymbol(CURL_LIBRARY, #name);          \
        va_list words;                                                                 \
        va_start(words, selector);                                                     \
        const result code = forwardWord(real, failed, handle, selector, words);        \
        va_end(words);                                                                 \
        return code;                                                                   \
    }

OX_CURL_WORD_FUNCTION(CURLcode, curl_easy_setopt, CURLE_FAILED_INIT, CURL *, CURLoption)
OX_CURL_WORD_FUNCTION(CURLcode, curl_easy_getinfo, CURLE_FAILED_INIT, CURL *, CURLINFO)
OX_CURL_WORD_FUNCTION(CURLSHcode, curl_share_setopt, CURLSHE_NOT_BUILT_IN, CURLSH *, CURLSHoption)
OX_CURL_WORD_FUNCTION(CURLMcode, curl_multi_setopt, CURLM_UNKNOWN_OPTION, CURLM *, CURLMoption)
