// The browser build's HTTP client: the page's own fetch, whose callbacks run on the game thread
// between frames, so a request is done() on a later frame just as with the desktop's worker.
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <emscripten/fetch.h>
#include <string_view>
#include <utility>

namespace engine {
namespace {

// Travels through the fetch's userData. With its own share of the request and copy of the decoder,
// a callback can finish the work after the caller drops the request or the client is destroyed.
struct Transfer {
  std::shared_ptr<HttpRequest> request;
  PictureDecoder decoder;
};

bool webScheme(std::string_view url) {
  auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

}  // namespace

struct HttpClient::Impl {
  PictureDecoder decoder;
  static void finish(emscripten_fetch_t* fetch, bool transferred);
  // Drops a partial body and stores m_done last, when the error is in place.
  static void fail(HttpRequest& r, std::string why) {
    r.m_result.networkError = true;
    r.m_result.error = std::move(why);
    r.m_result.body.clear();
    r.m_done.store(true, std::memory_order_release);
  }
};

HttpClient::HttpClient(PictureDecoder decoder) : m_impl(std::make_unique<Impl>()) {
  m_impl->decoder = std::move(decoder);
}
// No thread to join here: fetches under way hold what they need in their Transfer.
HttpClient::~HttpClient() = default;

size_t HttpClient::picturesWaiting() const { return 0; }  // decoded as they arrive

std::shared_ptr<HttpRequest> HttpClient::start(std::string url, HttpLimits limits, bool picture) {
  auto r = std::make_shared<HttpRequest>();
  r->m_url = std::move(url);
  r->m_limits = limits;
  r->m_picture = picture;
  // A refused address never reaches fetch; its request comes back already done().
  if (!webScheme(r->m_url)) {
    Impl::fail(*r, "only http and https addresses are fetched");
    return r;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  // At least 1 ms, since 0 would mean no timeout.
  attr.timeoutMSecs = static_cast<unsigned long>(std::max(1.0f, limits.timeoutSeconds * 1000));
  attr.userData = new Transfer{r, m_impl->decoder};
  attr.onsuccess = [](emscripten_fetch_t* f) { Impl::finish(f, true); };
  attr.onerror = [](emscripten_fetch_t* f) { Impl::finish(f, false); };
  attr.onprogress = [](emscripten_fetch_t* f) {
    auto* t = static_cast<Transfer*>(f->userData);
    // Uses the stated total when there is one, else the bytes so far. With a limit of 1000, a
    // stated 5000 fails at the first progress report instead of after 1000 bytes.
    const uint64_t seen = f->totalBytes > 0 ? f->totalBytes : f->dataOffset + f->numBytes;
    if (seen > t->request->m_limits.maxBytes) {
      Impl::fail(*t->request, "the answer is larger than " +
                                  std::to_string(t->request->m_limits.maxBytes) + " bytes");
      delete t;
      f->userData = nullptr;
      emscripten_fetch_close(f);  // aborts; no further callback reaches the request
    }
  };
  emscripten_fetch(&attr, r->m_url.c_str());
  return r;
}

void HttpClient::Impl::finish(emscripten_fetch_t* fetch, bool transferred) {
  auto* t = static_cast<Transfer*>(fetch->userData);
  // Null once the progress callback has answered the request and deleted its Transfer.
  if (t == nullptr) {
    emscripten_fetch_close(fetch);
    return;
  }
  HttpRequest& req = *t->request;
  HttpResult& r = req.m_result;
  r.status = fetch->status;
  // Status 0 means no answer came. An error callback with a status such as 404 goes on to the last
  // branch, where answered marks it as an HTTP error.
  if (!transferred && fetch->status == 0) {
    fail(req, "the request failed (unreachable, refused, timed out or not allowed by the server)");
  } else if (fetch->numBytes > req.m_limits.maxBytes) {
    fail(req, "the answer is larger than " + std::to_string(req.m_limits.maxBytes) + " bytes");
  } else {
    // Copied, because closing the fetch frees its data.
    r.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    // No threads in a page: the picture is decoded here, between frames.
    if (answered(req)) decoded(req, t->decoder(r.body));
    req.m_done.store(true, std::memory_order_release);
  }
  // This may release the last share of the request, so req and r must not be used after it.
  delete t;
  emscripten_fetch_close(fetch);
}

}  // namespace engine
