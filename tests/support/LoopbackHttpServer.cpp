/*
 * Serves canned HTTP answers to tests over real loopback sockets. One thread accepts connections
 * and gives each its own thread, which reads one request head, picks the path's next answer and
 * closes the socket. Routes and hit counts are shared between the test and these threads under one
 * mutex. The polls also watch a stop pipe, so the destructor can wake the threads and join them.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tiderun::test {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

void sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client went away
    done += static_cast<size_t>(n);
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  if (::pipe(m_stopPipe) != 0) throw std::runtime_error("pipe");
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listen, 16) != 0) {
    throw std::runtime_error("cannot listen on the loopback address");
  }
  // Binding to port 0 made the system pick a free port; reading the address back is how url()
  // learns it.
  socklen_t len = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // No thread reads this byte, so the pipe stays readable and wakes every thread polling it, not
  // just the first.
  char byte = 1;
  (void)!::write(m_stopPipe[1], &byte, 1);
  // The accept thread is joined first because it alone adds to m_connections; after that the list
  // can be walked without a lock.
  m_acceptor.join();
  for (std::thread& t : m_connections) t.join();
  ::close(m_listen);
  ::close(m_stopPipe[0]);
  ::close(m_stopPipe[1]);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::route(const std::string& path, std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The hit count stays as it is: after three requests to a path, a new list is entered at index 3
  // or its last answer, not at its start.
  m_routes[path] = std::move(answers);
}

int LoopbackHttpServer::hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_hits.find(path);
  return it == m_hits.end() ? 0 : it->second;
}

LoopbackHttpServer::Answer LoopbackHttpServer::answerFor(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count rises before the route lookup, so hits() also counts unknown paths. With two
  // answers, successive requests see n = 0, 1, 2 and get indexes 0, 1, 1.
  int n = m_hits[path]++;
  auto it = m_routes.find(path);
  if (it == m_routes.end() || it->second.empty()) return {404, "no such path", "text/plain"};
  const auto& list = it->second;
  return list[std::min(static_cast<size_t>(n), list.size() - 1)];
}

void LoopbackHttpServer::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    m_connections.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackHttpServer::serve(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  // "GET /path HTTP/1.1"
  size_t sp1 = request.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives "/a". A request without two
  // spaces gets no answer, only the close.
  size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) {
    Answer a = answerFor(request.substr(sp1 + 1, sp2 - sp1 - 1));
    if (a.hang) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
      // Until the client gives up (it closes) or the server stops.
      while (::poll(fds, 2, -1) >= 0 && !fds[1].revents) {
        if (fds[0].revents && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
      }
    } else {
      sendAll(fd, "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) +
                      "\r\nContent-Type: " + a.contentType + "\r\nContent-Length: " +
                      std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
    }
  }
  ::close(fd);
}

}  // namespace tiderun::test
