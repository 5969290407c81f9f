#pragma once
/// The feedback post: the form fields sent as an HTML form to the maker's
/// endpoint, with a bounded wait. No widgets.
#include <string>
#include <utility>
#include <vector>

namespace tv {

/// Form fields in the order they are sent: name, value.
using TFormFields = std::vector<std::pair<std::string, std::string>>;

/// The endpoint: $TERVALON_FEEDBACK_URL when set, else the build's default.
std::string feedback_url();

/// "name=value&..." as application/x-www-form-urlencoded encodes it.
std::string form_urlencode(const TFormFields& fields);

struct TPostResult {
    bool ok = false;
    std::string error;  ///< why it failed, for the user
};

/// Posts the fields to `url` (HTTP or HTTPS only, redirects followed) and
/// waits at most `timeout_ms`. The answer is not read; an error status fails.
TPostResult post_form(const std::string& url, const TFormFields& fields, long timeout_ms);

} // namespace tv
