/*
 * Runs HTTP GETs through one curl multi handle on a worker thread and decodes pictures on other
 * threads. start queues a request and wakes the worker, whose loop begins it as a transfer, drives
 * it and passes it to finish. That publishes the result, or queues a picture whose decoding thread
 * publishes it later. On each path the result is written before m_done is stored with release
 * order, so a thread that sees done() also sees the result. Shutdown ends the worker first, then
 * the decoders, and cancels what is left.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace engine {
namespace {

// One transfer on the worker. curl holds pointers to it and to errorText, so its address must not
// change while the transfer runs; the active list therefore holds unique_ptrs.
struct Transfer {
  std::shared_ptr<HttpRequest> request;
  CURL* easy = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  bool tooLarge = false;
  size_t maxBytes = 0;
  // Points into the request's own result, which the shared_ptr above keeps alive.
  std::string* body = nullptr;
};

// curl calls this for each piece of the body. The limit is checked before appending: with maxBytes
// 1000 and 900 held, a piece of 100 still fits and one of 200 ends the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body->size() + n > t->maxBytes) {
    t->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer
  }
  t->body->append(data, n);
  return n;
}

std::once_flag g_curlInit;

}  // namespace

struct HttpClient::Impl {
  // Pictures waiting to be decoded, in arrival order, and the threads that decode them, started
  // as pictures arrive.
  struct Decoding {
    PictureDecoder decode;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HttpRequest>> waiting;
    std::vector<std::thread> threads;
    bool stopping = false;

    void run();
    void add(std::shared_ptr<HttpRequest> r);
    void stop();
  };
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<std::shared_ptr<HttpRequest>> incoming;
  bool stopping = false;
  std::thread worker;
  Decoding decoding;

  void run();
  void begin(std::vector<std::unique_ptr<Transfer>>& active, std::shared_ptr<HttpRequest> r);
  void finish(Transfer& t, CURLcode code);
  static void cancel(HttpRequest& r) {
    r.m_result.networkError = true;
    r.m_result.error = "the request was cancelled";
    r.m_done.store(true, std::memory_order_release);
  }
  static void decodeOne(Decoding& d, HttpRequest& r) {
    decoded(r, d.decode(r.m_result.body));
    r.m_done.store(true, std::memory_order_release);
  }
};

// Starts one thread per picture until there are kDecodingThreads, so a client that fetches only
// text starts none.
void HttpClient::Impl::Decoding::add(std::shared_ptr<HttpRequest> r) {
  std::lock_guard<std::mutex> lock(mutex);
  waiting.push_back(std::move(r));
  if (threads.size() < static_cast<size_t>(HttpClient::kDecodingThreads)) {
    threads.emplace_back([this] { run(); });
  }
  wake.notify_one();
}

void HttpClient::Impl::Decoding::run() {
  while (true) {
    std::shared_ptr<HttpRequest> r;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return stopping || !waiting.empty(); });
      // Checked before taking a picture, so those still waiting are left for stop to cancel.
      if (stopping) return;
      r = std::move(waiting.front());
      waiting.pop_front();
    }
    // Runs without the lock, so add and the other decoding thread need not wait for it.
    decodeOne(*this, *r);
  }
}

void HttpClient::Impl::Decoding::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  // The lock is released by now, because a woken thread needs it to leave its wait. A picture
  // already being decoded is finished first.
  for (std::thread& t : threads) t.join();
  // Pictures not begun answer as failed, so no routine waits forever.
  for (auto& r : waiting) cancel(*r);
  waiting.clear();
}

HttpClient::HttpClient(PictureDecoder decoder) : m_impl(std::make_unique<Impl>()) {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_impl->decoding.decode = std::move(decoder);
  m_impl->multi = curl_multi_init();
  // Started last, since the thread needs multi and the decoder in place.
  m_impl->worker = std::thread([impl = m_impl.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->stopping = true;
  }
  curl_multi_wakeup(m_impl->multi);
  m_impl->worker.join();
  m_impl->decoding.stop();  // after the worker: it hands pictures over until it stops
  curl_multi_cleanup(m_impl->multi);
}

size_t HttpClient::picturesWaiting() const {
  std::lock_guard<std::mutex> lock(m_impl->decoding.mutex);
  return m_impl->decoding.waiting.size();
}

std::shared_ptr<HttpRequest> HttpClient::start(std::string url, HttpLimits limits, bool picture) {
  auto r = std::make_shared<HttpRequest>();
  r->m_url = std::move(url);
  r->m_limits = limits;
  r->m_picture = picture;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->incoming.push_back(r);
  }
  curl_multi_wakeup(m_impl->multi);
  return r;
}

void HttpClient::Impl::begin(std::vector<std::unique_ptr<Transfer>>& active,
                             std::shared_ptr<HttpRequest> r) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(r);
  HttpRequest& req = *t->request;
  t->body = &req.m_result.body;
  t->maxBytes = req.m_limits.maxBytes;
  CURL* e = curl_easy_init();
  t->easy = e;
  // At least 1 ms, because curl takes a timeout of 0 as no limit: 2.5 s gives 2500, and 0.0004 s
  // gives 1 instead of 0.
  const long timeoutMs = std::max(1L, static_cast<long>(req.m_limits.timeoutSeconds * 1000));
  curl_easy_setopt(e, CURLOPT_URL, req.m_url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "tiderun/" TIDERUN_VERSION);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // Ends the transfer early when the server states a size over the limit; collect handles answers
  // that state none.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.m_limits.maxBytes));
  // run reads this back to find the Transfer of a finished handle.
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_multi_add_handle(multi, e);
  active.push_back(std::move(t));
}

void HttpClient::Impl::finish(Transfer& t, CURLcode code) {
  HttpRequest& req = *t.request;
  HttpResult& r = req.m_result;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.status = status;
  // Tested first, because a refusal by collect also arrives as a write error, whose text would
  // hide the cause.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    r.networkError = true;
    r.error = "the answer is larger than " + std::to_string(req.m_limits.maxBytes) + " bytes";
    r.body.clear();
  } else if (code != CURLE_OK) {
    r.networkError = true;
    r.error = t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(code));
    r.body.clear();
  } else if (answered(req)) {
    // m_done stays false, and from here the result belongs to a decoding thread.
    decoding.add(t.request);  // done once decoded, off this loop
    return;
  }
  req.m_done.store(true, std::memory_order_release);
}

void HttpClient::Impl::run() {
  std::vector<std::unique_ptr<Transfer>> active;
  std::vector<std::shared_ptr<HttpRequest>> fresh;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Swapped before the stop test, so requests queued just before shutdown land in fresh and
      // are cancelled below.
      fresh.swap(incoming);
      if (stopping) break;
    }
    for (auto& r : fresh) begin(active, std::move(r));
    fresh.clear();
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      // Copied now, because msg is no longer valid once its handle is removed.
      CURLcode code = msg->data.result;
      finish(*t, code);
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
      // Frees the Transfer, so it comes after the cleanup of the handle that points to it.
      std::erase_if(active, [t](const auto& a) { return a.get() == t; });
    }
    // Sleeps until there is network activity, a wakeup or 1000 ms pass. A wakeup sent before this
    // call still ends it at once, so a request queued since the swap does not wait.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Requests still under way when the client goes answer as failed, so no routine waits forever.
  for (auto& t : active) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    cancel(*t->request);
  }
  for (auto& r : fresh) cancel(*r);
}

}  // namespace engine
