/*
 * Sends form fields to a web address in one HTTP POST through libcurl and reports whether the
 * server accepted them. post_form has form_urlencode build the body, uses a new handle for each
 * call and judges first the transfer, then the status. It blocks its thread until the answer or
 * the time limit, so a program with windows calls it from a worker thread.
 */
#include "feedback/feedback_post.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef TERVALON_FEEDBACK_URL_DEFAULT
#error "the build sets the feedback endpoint"
#endif

namespace tv {

namespace {

// The overloads let one deleter free both libcurl types, on each return path of post_form.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Returning the full size tells libcurl that the data was taken; a smaller number would abort the
// transfer.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

/// "scheme://host[:port]/" of a URL, which the referer names.
std::string site_of(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t path = url.find('/', scheme + 3);
    return (path == std::string::npos ? url : url.substr(0, path)) + "/";
}

} // namespace

std::string feedback_url()
{
    const char* env = std::getenv("TERVALON_FEEDBACK_URL");
    // A variable that is set but empty counts as not set.
    return env && *env ? env : TERVALON_FEEDBACK_URL_DEFAULT;
}

std::string form_urlencode(const TFormFields& fields)
{
    static const char hex[] = "0123456789ABCDEF";
    const auto encode = [](const std::string& s) {
        std::string out;
        // The bytes must be unsigned: a negative char would index outside the hex table. The UTF-8
        // bytes C3 A9 become "%C3%A9".
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                // A space becomes '+', so a real plus sign has to go out as "%2B".
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        // Each pair adds at least "=", so the body is empty only before the first pair.
        if (!body.empty())
            body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}

TPostResult post_form(const std::string& url, const TFormFields& fields, long timeout_ms)
{
    // libcurl's global setup must run once, even if several threads post at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    TPostResult result;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "the HTTP client could not be set up";
        return result;
    }
    // libcurl keeps only a pointer to this text, so it must live until the transfer ends.
    const std::string body = form_urlencode(fields);
    std::unique_ptr<curl_slist, CurlDeleter> headers;
    // release() gives the list to curl_slist_append, which returns the head of the longer list for
    // reset() to own.
    for (const char* h : {"Content-Type: application/x-www-form-urlencoded", "Accept: text/html, */*",
                          "Expect:"})  // no wait for a "100 Continue" that some servers never send
        headers.reset(curl_slist_append(headers.release(), h));
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // A changed endpoint setting may name only a web address, never a local
    // file or another protocol, also after a redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    const std::string referer = site_of(url);
    curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
    // The limit covers the whole transfer, redirects included; 0 would mean no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        result.error = error[0] ? error : curl_easy_strerror(rc);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // libcurl counts a 404 as a completed transfer, so the status needs its own check.
    if (status >= 400) {
        result.error = "the server answered with status " + std::to_string(status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tv
