// libcurl, opened when it is first called (see LazyLibrary.h). With the two dozen libraries it
// brings along (Kerberos, LDAP, GnuTLS, SSH, ...) it made up most of the program's loading, while
// nothing needs it before the first request. A libcurl function not listed here shows up as an
// undefined reference when the program is linked.

#include <cstdarg>

#include <curl/curl.h>

#include "net/LazyLibrary.h"

namespace {

net::LazyLibrary& libcurl()
{
    // The library's ABI name, which is what the development link points at.
    static net::LazyLibrary library("libcurl.so.4");
    return library;
}

// curl reads the one value after an option by the option's type, which its number tells; the
// value is read here the same way and passed on as it came.
template <typename Handle, typename Option, typename Result>
Result forwardOption(Result (*real)(Handle*, Option, ...), Handle* handle, Option option, va_list args)
{
    const long kind = static_cast<long>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT)
        return real(handle, option, va_arg(args, long));
    if (kind < CURLOPTTYPE_FUNCTIONPOINT)
        return real(handle, option, va_arg(args, void*));
    if (kind < CURLOPTTYPE_OFF_T)
        return real(handle, option, va_arg(args, void (*)()));
    if (kind < CURLOPTTYPE_BLOB)
        return real(handle, option, va_arg(args, curl_off_t));
    return real(handle, option, va_arg(args, void*));
}

} // namespace

// Each function answers as libcurl answers a failure when the library cannot be loaded.
#pragma GCC visibility push(hidden)

CURLcode curl_global_init(long flags)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    // A library never loaded has nothing to clean up, and is not loaded just for that.
    if (!libcurl().Loaded())
        return;
    CALMORA_LAZY_FUNCTION(libcurl(), curl_global_cleanup);
    if (real)
        real();
}

CURL* curl_easy_init(void)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_init);
    return real ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode result = forwardOption(real, curl, option, args);
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    // Every piece of information is written through the one pointer that follows.
    va_list args;
    va_start(args, info);
    void* const target = va_arg(args, void*);
    va_end(args);
    return real(curl, info, target);
}

CURLcode curl_easy_perform(CURL* curl)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_perform);
    return real ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_cleanup);
    if (real)
        real(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_easy_strerror);
    return real ? real(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_slist_free_all);
    if (real)
        real(list);
}

CURLM* curl_multi_init(void)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_setopt);
    if (!real)
        return CURLM_BAD_HANDLE;
    va_list args;
    va_start(args, option);
    const CURLMcode result = forwardOption(real, multi, option, args);
    va_end(args);
    return result;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_add_handle);
    return real ? real(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_remove_handle);
    return real ? real(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_socket_action);
    return real ? real(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_info_read);
    if (!real) {
        if (queued)
            *queued = 0;
        return nullptr;
    }
    return real(multi, queued);
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_multi_cleanup);
    return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLSH* curl_share_init(void)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_share_init);
    return real ? real() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_share_setopt);
    if (!real)
        return CURLSHE_NOT_BUILT_IN;
    // What to share (or stop sharing) is an int; every other option takes a pointer.
    va_list args;
    va_start(args, option);
    CURLSHcode result = CURLSHE_BAD_OPTION;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        result = real(share, option, va_arg(args, int));
    else
        result = real(share, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    CALMORA_LAZY_FUNCTION(libcurl(), curl_share_cleanup);
    return real ? real(share) : CURLSHE_INVALID;
}

#pragma GCC visibility pop
