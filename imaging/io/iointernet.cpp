/*
 * Downloads an http, https or ftp address into a caller's stream through libcurl and reports
 * success as a bool. The address is first taken apart by hand into scheme, login, host, port and
 * path, and a malformed one is refused before libcurl is touched. The transfer then runs inside
 * one blocking call, during which libcurl hands body data and, for http and https, header lines to
 * two callbacks sharing one state record. Afterwards the result code, the abort flag, the redirect
 * flag, the status and the received length together decide the outcome.
 */
#include "imaging/io/iointernet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "imaging/container/ixvcl.h"
#include "platform/text.h"

namespace {

// The state both callbacks get through their User pointer. It owns nothing: what it points to must
// stay alive until curl_easy_perform returns.
struct TTransfer {
  TStream* Stream;
  bool* Aborting;
  void* Sender;
  const TIXProgressEvent* Progress;
  CURL* Curl;
  std::int64_t Expected = -2;  // not asked yet
  bool Downgraded = false;     // a redirect from https to http was met
};

// Asks libcurl once and keeps the answer; 0 stands for a length that is unknown or empty, which
// switches off both the percentage and the final length check. The first call has to come after
// the headers have arrived, as it does from OnData.
std::int64_t ExpectedLength(TTransfer& t) {
  if (t.Expected == -2) {
    curl_off_t len = -1;
    if (curl_easy_getinfo(t.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK) len = -1;
    t.Expected = len > 0 ? len : 0;
  }
  return t.Expected;
}

// Returning a count other than the one handed in makes libcurl end the transfer with an error. The
// percentage comes from the stream's whole size: 50000 bytes of an announced 200000 report 25.
std::size_t OnData(char* Data, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<TTransfer*>(User);
  if (*t.Aborting) return 0;  // stops the transfer
  const std::size_t n = Size * Count;
  t.Stream->WriteBuffer(Data, std::int32_t(n));
  const std::int64_t expected = ExpectedLength(t);
  if (expected > 0 && *t.Progress) (*t.Progress)(t.Sender, int(t.Stream->Size() * 100 / expected));
  return n;
}

/// Sees the headers of every response, those of the redirects as well: a
/// Location that leads from an https address to an http one ends the transfer
/// before it is followed.
std::size_t OnHeader(char* Data, std::size_t Size, std::size_t Count, void* User) {
  auto& t = *static_cast<TTransfer*>(User);
  const std::size_t n = Size * Count;
  std::string line(Data, n);
  // Header names ignore case, hence the lowered comparison; "location:" is nine characters, which
  // is also where the target starts below.
  if (plat::lower_ascii(line.substr(0, 9)) != "location:") return n;
  long status = 0;
  curl_easy_getinfo(t.Curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 300 || status > 399) return n;  // only a redirect is followed
  const std::string target = plat::lower_ascii(plat::trim(line.substr(9)));
  // This is the scheme of the connection that just answered, not of the first address, so a chain
  // from http to https and back to http is stopped at its last step. A relative target names no
  // scheme and passes.
  char* scheme = nullptr;
  if (curl_easy_getinfo(t.Curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return n;
  if (plat::lower_ascii(scheme) == "https" && target.rfind("http:", 0) == 0) {
    t.Downgraded = true;
    return 0;  // stops the transfer
  }
  return n;
}

// Cuts the subtype out of a content type: "image/jpeg; charset=x" gives "jpeg". A missing type or
// one without a slash gives an empty string.
std::string Subtype(const char* ContentType) {
  if (!ContentType) return {};
  std::string s = ContentType;
  const std::size_t slash = s.find('/');
  if (slash == std::string::npos) return {};
  s = s.substr(slash + 1);
  if (const std::size_t semi = s.find(';'); semi != std::string::npos) s.resize(semi);
  return plat::trim(s);
}

}  // namespace

bool IXDownloadURL(const std::string& URL, TStream* Stream, const std::string& ProxyAddress,
                   const std::string& ProxyUser, const std::string& ProxyPassword, std::string& ContentSubtype,
                   bool& Aborting, void* Sender, const TIXProgressEvent& ProgressEvent) {
  ContentSubtype.clear();
  if (!Stream) return false;
  // 1. The scheme.
  const std::string lower = plat::lower_ascii(URL.substr(0, 8));
  // 1 is http, 2 is https, 3 is ftp; 0 means no known scheme.
  int kind = 0;
  std::size_t skip = 0;
  if (lower.rfind("http://", 0) == 0) kind = 1, skip = 7;
  else if (lower.rfind("https://", 0) == 0) kind = 2, skip = 8;
  else if (lower.rfind("ftp://", 0) == 0) kind = 3, skip = 6;
  if (!kind) return false;
  // 2. Host part and path.
  const std::string rest = URL.substr(skip);
  const std::size_t slash = rest.find('/');
  // The slash after the host is required, even when the path is nothing else.
  if (slash == std::string::npos) return false;
  std::string host = rest.substr(0, slash);
  const std::string path = rest.substr(slash);
  // 3. Credentials.
  std::string user, password;
  // A login must have the form name:password; a name alone is refused. The host is cut back to
  // what follows the "@", so the colon search for the port cannot meet the login's colon.
  if (const std::size_t at = host.find('@'); at != std::string::npos) {
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos || colon > at) return false;
    user = host.substr(0, colon);
    password = host.substr(colon + 1, at - colon - 1);
    host = host.substr(at + 1);
  }
  // 4. Port.
  int port = kind == 1 ? 80 : kind == 2 ? 443 : 21;
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    const std::string p = host.substr(colon + 1);
    port = 80;
    // At most five digits keeps the value within int, so std::stoi cannot throw.
    if (!p.empty() && p.size() <= 5 && std::all_of(p.begin(), p.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      port = std::stoi(p);
    host = host.substr(0, colon);
  }
  if (host.empty() || host.find_first_of(" \t\r\n") != std::string::npos) return false;

  // Runs once per process; a failure is remembered and makes later calls return false too.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return false;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return false;
  CURL* c = curl.get();
  const char* scheme = kind == 1 ? "http" : kind == 2 ? "https" : "ftp";
  // Rebuilt without the login, which goes to libcurl separately, and with the port spelled out.
  const std::string url = std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // A redirect may take an http address on to https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kind == 3 ? "ftp" : "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/4.*");
  // Keeps libcurl from using signals for timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  if (!user.empty() || !password.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  if (ProxyAddress.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // direct, whatever the environment says
  } else {
    curl_easy_setopt(c, CURLOPT_PROXY, ProxyAddress.c_str());
    // The proxy's own login; the origin server never sees it.
    if (!ProxyUser.empty() || !ProxyPassword.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
  }
  curl_slist* headers = nullptr;
  // libcurl does not copy the header list, so its owner is declared out here to outlive the
  // transfer.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(nullptr, curl_slist_free_all);
  if (kind != 3) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headerList.reset(headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // From https only to https; from http to either (and on from there only to
    // https again: OnHeader).
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kind == 2 ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The certificates to trust: OpenSSL's own setting where it is made, else
    // the system's bundle that libcurl was built with.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
      curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
  } else {
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // byte-exact
    // The file name is isolated first so that a dot in a directory name is not taken for the
    // extension's.
    std::string ext = path;
    if (const std::size_t s = ext.rfind('/'); s != std::string::npos) ext = ext.substr(s + 1);
    const std::size_t dot = ext.rfind('.');
    ContentSubtype = dot == std::string::npos ? std::string() : ext.substr(dot + 1, 9);
  }
  TTransfer t{Stream, &Aborting, Sender, &ProgressEvent, c};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (kind != 3) {
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  }
  const CURLcode rc = curl_easy_perform(c);
  if (kind != 3) {
    // The string belongs to the curl handle; Subtype copies what it needs.
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    ContentSubtype = Subtype(type);
  }
  // Aborting is tested apart from the result code because the progress event may set it after the
  // last block, when no further OnData call can stop the transfer.
  if (rc != CURLE_OK || Aborting || t.Downgraded) return false;
  if (kind != 3) {
    // libcurl reports success for an error page as well, so the status decides; by then that
    // page's body is already in Stream.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return false;
    // A body shorter than the length the server announced was cut short.
    const std::int64_t expected = ExpectedLength(t);
    if (expected > 0 && Stream->Size() < expected) return false;
  }
  return true;
}
