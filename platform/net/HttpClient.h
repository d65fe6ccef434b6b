#pragma once

#include "platform/core/Routine.h"
#include "platform/render/PictureCodec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Bounds of one request: a larger answer or a slower one is a network error.
struct HttpLimits {
  size_t maxBytes = 1u << 20;
  float timeoutSeconds = 10;
};

struct HttpResult {
  bool networkError = false;  // no complete answer: unreachable, refused, timed out, too large
  bool httpError = false;     // an answer with a status of 400 or more
  long status = 0;            // 0 when no answer came
  std::string error;          // what went wrong, for the log; empty on success
  std::string body;
  // Picture requests: set when the answer came (status 200) but is not a picture we can read.
  bool pictureError = false;
  DecodedPicture picture;

  bool succeeded() const { return !networkError && !httpError && !pictureError && status == 200; }
};

// One GET on the client's worker thread. The game thread polls done() or awaits finished().
class HttpRequest {
 public:
  const std::string& url() const { return m_url; }
  bool done() const { return m_done.load(std::memory_order_acquire); }
  // Valid once done().
  const HttpResult& result() const { return m_result; }
  // Once done(): moves the decoded pixels out, so the game thread copies none of them.
  DecodedPicture takePicture() { return std::move(m_result.picture); }

 private:
  friend class HttpClient;
  std::string m_url;
  HttpLimits m_limits;
  bool m_picture = false;
  HttpResult m_result;
  std::atomic<bool> m_done{false};
};

// For a timed routine: `co_await finished(request);` resumes on the first frame after the answer.
inline Until finished(std::shared_ptr<HttpRequest> request) {
  return until([request = std::move(request)] { return request->done(); });
}

// Turns a downloaded picture's bytes into pixels (PNG or JPEG). Called on a decoding thread.
using PictureDecoder = std::function<Result<DecodedPicture>(const std::string& bytes)>;

// HTTP GETs of text and pictures on one worker thread (many at once), http and https only,
// following at most a few redirects. Pictures are decoded apart from the transfers, on a few
// threads of their own, so a large picture holds neither the game thread nor the other answers.
class HttpClient {
 public:
  // Decoding threads: at most this many pictures are being turned into pixels at once, which
  // bounds the memory decoding takes to that many of the largest pictures allowed.
  static constexpr int kDecodingThreads = 2;

  explicit HttpClient(PictureDecoder decoder = decodePicture);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The client of the process, started on first use.
  static HttpClient& shared();

  // Any thread.
  std::shared_ptr<HttpRequest> getText(std::string url, HttpLimits limits = {});
  std::shared_ptr<HttpRequest> getPicture(std::string url, HttpLimits limits = {});
  // Pictures downloaded and waiting for a decoding thread. Any thread.
  size_t picturesWaiting() const;

 private:
  struct Impl;
  std::shared_ptr<HttpRequest> start(std::string url, HttpLimits limits, bool picture);
  // A complete answer came with its status and body: marks an HTTP error. True when it is a
  // picture still to be decoded (then decoded() finishes it).
  static bool answered(HttpRequest& request);
  static void decoded(HttpRequest& request, Result<DecodedPicture> picture);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine
