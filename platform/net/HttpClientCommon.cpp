// What the desktop's curl client and the browser's fetch client share.
#include "platform/net/HttpClient.h"

#include <string>
#include <utility>

namespace engine {

// Threads that race to the first call still get one client, which lasts until the process exits.
HttpClient& HttpClient::shared() {
  static HttpClient client;
  return client;
}

std::shared_ptr<HttpRequest> HttpClient::getText(std::string url, HttpLimits limits) {
  return start(std::move(url), limits, false);
}

std::shared_ptr<HttpRequest> HttpClient::getPicture(std::string url, HttpLimits limits) {
  return start(std::move(url), limits, true);
}

// Other statuses below 400 set no error, though succeeded() turns them down: a 204 leaves
// httpError false and a picture undecoded.
bool HttpClient::answered(HttpRequest& request) {
  HttpResult& r = request.m_result;
  if (r.status >= 400) {
    r.httpError = true;
    r.error = "HTTP/1.1 " + std::to_string(r.status);
    return false;
  }
  return request.m_picture && r.status == 200;
}

// Leaves m_done to the caller, to be stored last. Mipmaps are made here, on the thread that
// decodes.
void HttpClient::decoded(HttpRequest& request, Result<DecodedPicture> picture) {
  HttpResult& r = request.m_result;
  if (picture) {
    r.picture = std::move(picture).value();
    makeMipmaps(r.picture);
  } else {
    r.pictureError = true;
    r.error = "the picture does not decode: " + picture.error();
  }
}

}  // namespace engine
