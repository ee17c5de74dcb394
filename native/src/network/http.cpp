/*
 * Runs one blocking HTTPS exchange over a curl easy handle. send checks the request, sets the
 * options and starts the transfer; curl then calls on_header, on_body and on_tick, which share one
 * Exchange. A callback that wants to stop records a Failure there and returns a value that makes
 * curl abort. send reports that recorded reason ahead of curl's own error code, and otherwise
 * moves the collected head and body into the Response.
 */
#include "network/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace vorlandine::net {

namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Also strips the line end, so the bare CR LF that closes a head becomes an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Digits only, no sign, no overflow: anything else is no announcement.
std::optional<std::uint64_t> parse_length(std::string_view s) {
  // 19 digits reach at most 9999999999999999999, which still fits in 64 bits, so the loop cannot
  // overflow.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// The state of one transfer. It lives on send's stack and reaches the callbacks as their user
// pointer.
struct Exchange {
  const Request* req = nullptr;
  CURL* curl = nullptr;
  ResponseHead head;
  bool head_done = false;
  std::string body;
  std::uint64_t received = 0;
  std::optional<Failure> failure;  // set by a callback that stopped the transfer
  Clock::time_point last_byte = Clock::now();

  // The first reason wins; a later callback cannot replace it.
  void fail(Failure::Kind kind, std::string message) {
    if (!failure) failure = Failure{kind, std::move(message)};
  }
};

std::string too_large_text(std::uint64_t limit) {
  return "the answer exceeds its size limit of " + std::to_string(limit) + " bytes";
}

// curl passes one whole header line per call. Any return value other than n aborts the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim answer (100 Continue) starts over.
    x->head = ResponseHead{};
    return n;
  }
  std::string_view t = trim(line);
  if (!t.empty()) {
    auto colon = t.find(':');
    if (colon != std::string_view::npos)
      x->head.headers.emplace_back(std::string(trim(t.substr(0, colon))), std::string(trim(t.substr(colon + 1))));
    return n;
  }
  // The blank line: the head is complete.
  long status = 0;
  curl_easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status);
  // The blank line of an interim answer does not complete the head; the final status line is still
  // to come.
  if (status >= 100 && status < 200) return n;
  x->head.status = status;
  if (auto cl = x->head.header("Content-Length")) x->head.content_length = parse_length(*cl);
  x->head.location = x->head.header("Location");
  x->head_done = true;
  // The caller judges the head before the size limit does, so an answer that fails both is
  // reported as refused, not too_large.
  if (x->req->on_head)
    if (auto no = x->req->on_head(x->head)) {
      x->fail(Failure::Kind::refused, std::move(*no));
      return 0;
    }
  if (x->head.content_length && *x->head.content_length > x->req->max_body) {
    x->fail(Failure::Kind::too_large, too_large_text(x->req->max_body));
    return 0;
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  const Request& r = *x->req;
  if (r.cancel && r.cancel->load()) {
    x->fail(Failure::Kind::cancelled, "the request was cancelled");
    return 0;
  }
  // received never exceeds max_body. With a limit of 1000 and 950 received, room is 50, and a
  // chunk of 51 is refused whole, before the sink or the body sees any of it.
  const std::uint64_t room = r.max_body > x->received ? r.max_body - x->received : 0;
  if (n > room) {
    x->fail(Failure::Kind::too_large, too_large_text(r.max_body));
    return 0;
  }
  x->received += n;
  x->last_byte = Clock::now();
  std::string_view chunk(data, n);
  if (r.sink) {
    if (auto no = r.sink(chunk)) {
      x->fail(Failure::Kind::refused, std::move(*no));
      return 0;
    }
  } else {
    x->body.append(chunk);
  }
  // Reached only after the chunk was accepted, so the count never includes refused bytes.
  if (r.on_progress) r.on_progress(x->received, x->head.content_length);
  return n;
}

// curl calls this while no data moves too, so a cancel or a stall is noticed during a silent wait.
// A nonzero return aborts the transfer.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  const Request& r = *x->req;
  if (r.cancel && r.cancel->load()) {
    x->fail(Failure::Kind::cancelled, "the request was cancelled");
    return 1;
  }
  // A stall is judged only once the head is complete; the wait for the head is bounded by the
  // overall timeout.
  if (r.stall_timeout.count() > 0 && x->head_done && Clock::now() - x->last_byte > r.stall_timeout) {
    x->fail(Failure::Kind::transport, "the answer stalled: no data for " +
                                          std::to_string(r.stall_timeout.count()) + " ms");
    return 1;
  }
  return 0;
}

// curl keeps a pointer to the list instead of a copy, so it must live until curl_easy_perform
// returns.
struct Slist {
  curl_slist* list = nullptr;
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
  ~Slist() { curl_slist_free_all(list); }
};

bool has_header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return true;
  return false;
}

// A line break would start another header line, and a NUL would cut the text short when it is
// passed on through c_str().
bool clean_header_text(std::string_view s) {
  for (char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

void global_init() {
  // Other threads wait here until the first initialisation has finished.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

const char* kind_name(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::transport: return "transport";
    case Failure::Kind::too_large: return "too_large";
    case Failure::Kind::refused: return "refused";
    case Failure::Kind::cancelled: return "cancelled";
    case Failure::Kind::invalid: return "invalid";
  }
  return "transport";
}

Outcome Client::send(const Request& request) const {
  if (request.url.rfind("https://", 0) != 0)
    return Failure{Failure::Kind::invalid, "only https addresses are fetched"};
  for (const auto& [k, v] : request.headers)
    if (k.empty() || !clean_header_text(k) || !clean_header_text(v) || k.find(':') != std::string::npos)
      return Failure{Failure::Kind::invalid, "a request header is malformed"};
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) return Failure{Failure::Kind::transport, "the HTTP client could not be made"};
  // Releases the handle on each return path below.
  struct Cleanup {
    CURL* c;
    ~Cleanup() { curl_easy_cleanup(c); }
  } cleanup{curl};

  Exchange x;
  x.req = &request;
  x.curl = curl;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A 3xx must come back as an ordinary Response for the caller to judge.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for time-outs, which would affect the whole process when several
  // threads send.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Without this, a proxy's reply to CONNECT would reach on_header and be taken for the server's
  // head.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  // Progress calls are off by default; on_tick would never run without this.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);

  Slist headers;
  // curl reads "Name;" as a header with an empty value, while "Name:" would remove the header.
  // {"User-Agent", ""} thus becomes "User-Agent;" and goes out as "User-Agent:".
  for (const auto& [k, v] : request.headers) headers.add(v.empty() ? k + ";" : k + ": " + v);
  // Only what the caller names goes out: curl's own defaults are withdrawn.
  if (!has_header(request.headers, "Accept")) headers.add("Accept:");
  if (!has_header(request.headers, "Expect")) headers.add("Expect:");
  const bool sends_body = !request.body.empty() || request.method == "POST" || request.method == "PUT";
  // curl would otherwise label the body as form data.
  if (sends_body && !has_header(request.headers, "Content-Type")) headers.add("Content-Type:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    // This changes only the method word; for PUT, the body options below make curl send the data.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (sends_body) {
    // curl does not copy these bytes, so the request must outlive the transfer. The explicit size
    // lets the body contain NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  // Runs after the options above, so a prepare step can override them.
  if (prepare_) prepare_(curl);

  CURLcode rc = curl_easy_perform(curl);
  // Checked before rc, because a callback's abort shows there only as a general write or abort
  // error.
  if (x.failure) return *x.failure;
  if (rc != CURLE_OK) {
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // These codes mean the exchange ended before the request could be sent; a time-out or a broken
    // body leaves connect false.
    const bool connect = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                         rc == CURLE_COULDNT_CONNECT || rc == CURLE_SSL_CONNECT_ERROR ||
                         rc == CURLE_PEER_FAILED_VERIFICATION;
    return Failure{Failure::Kind::transport, "error sending request: " + text, connect};
  }
  if (!x.head_done) return Failure{Failure::Kind::transport, "error sending request: no answer"};
  return Response{std::move(x.head), std::move(x.body)};
}

}  // namespace vorlandine::net
