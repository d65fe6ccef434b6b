#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tiderun::test {

// A small HTTP/1.1 server on 127.0.0.1 at a port the system picks, for tests of code that fetches
// over the network. Each path answers from its own list, one answer per request, the last one
// repeating; an unknown path answers 404. Started by the constructor, stopped by the destructor.
class LoopbackHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool hang = false;  // read the request and never answer (until the server stops)
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return m_port; }
  std::string url(const std::string& path) const;

  void route(const std::string& path, std::vector<Answer> answers);
  // Requests that reached `path` so far.
  int hits(const std::string& path) const;

  static Answer json(std::string body) { return {200, std::move(body), "application/json"}; }
  static Answer picture(std::string bytes) { return {200, std::move(bytes), "image/png"}; }

 private:
  void acceptLoop();
  void serve(int fd);
  Answer answerFor(const std::string& path);

  int m_listen = -1;
  int m_stopPipe[2] = {-1, -1};
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::map<std::string, std::vector<Answer>> m_routes;
  std::map<std::string, int> m_hits;
  std::vector<std::thread> m_connections;
  std::thread m_acceptor;
};

}  // namespace tiderun::test
