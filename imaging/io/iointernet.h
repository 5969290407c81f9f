#pragma once
/// Downloads of http, https and ftp addresses into a stream.
#include <cstdint>
#include <string>

#include "imaging/container/ixdefs.h"

class TStream;

/// Writes the resource at URL into Stream. The address is "http://",
/// "https://" or "ftp://", an optional "user:password@", the host, an optional
/// ":port" and a path that starts with "/". Without ProxyAddress the
/// connection is direct; with one it goes through that proxy, which alone gets
/// ProxyUser and ProxyPassword. Certificates are verified, redirects are
/// followed only to http(s) and never from https to http. ContentSubtype is
/// the part after "/" of the response's content type (ftp: the path's
/// extension). Progress (Sender, percent) is reported while the length is
/// known. True only when the whole resource arrived with a 2xx status; false
/// for any other end, also when Aborting stopped it.
bool IXDownloadURL(const std::string& URL, TStream* Stream, const std::string& ProxyAddress,
                   const std::string& ProxyUser, const std::string& ProxyPassword, std::string& ContentSubtype,
                   bool& Aborting, void* Sender, const TIXProgressEvent& ProgressEvent);
