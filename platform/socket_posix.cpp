#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace corvane::platform {
namespace {

int fdOf(std::uintptr_t handle) { return static_cast<int>(handle); }

void makeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool resolveIpv4(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

Socket::Socket(std::uintptr_t handle, bool ownsSession) : handle_(handle), ownsSession_(ownsSession) {}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalidHandle)),
      ownsSession_(std::exchange(other.ownsSession_, false)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, invalidHandle);
    ownsSession_ = std::exchange(other.ownsSession_, false);
  }
  return *this;
}

// POSIX sockets need no library session.
void Socket::releaseSession() { ownsSession_ = false; }

Socket Socket::connectTcp(const std::string& host, std::uint16_t port) {
  in_addr address{};
  if (!resolveIpv4(host, address)) return Socket();
  const int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return Socket();
  Socket result(static_cast<std::uintptr_t>(fd), false);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Socket();  // `result` releases the descriptor
  makeNonBlocking(fd);
  return result;
}

bool Socket::isValid() const { return handle_ != invalidHandle; }

IoResult Socket::receive(char* buffer, std::size_t capacity) {
  if (!isValid()) return {IoStatus::Failed, 0};
  const ssize_t n = ::recv(fdOf(handle_), buffer, capacity, 0);
  if (n > 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::Closed, 0};
  return {isWouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Failed, 0};
}

IoResult Socket::send(const char* data, std::size_t length) {
  if (!isValid()) return {IoStatus::Failed, 0};
  // MSG_NOSIGNAL: a peer that has gone makes the send fail instead of
  // raising SIGPIPE.
  const ssize_t n = ::send(fdOf(handle_), data, length, MSG_NOSIGNAL);
  if (n >= 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
  return {isWouldBlock(errno) ? IoStatus::WouldBlock : IoStatus::Failed, 0};
}

WaitStatus Socket::wait(bool forWrite, std::uint32_t timeoutMs) {
  if (!isValid()) return WaitStatus::Failed;
  pollfd entry{};
  entry.fd = fdOf(handle_);
  entry.events = static_cast<short>(POLLIN | (forWrite ? POLLOUT : 0));
  const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
  const int rc = ::poll(&entry, 1, timeout);
  if (rc > 0) return WaitStatus::Ready;
  if (rc == 0 || errno == EINTR) return WaitStatus::TimedOut;
  return WaitStatus::Failed;
}

void Socket::close() {
  if (isValid()) {
    ::shutdown(fdOf(handle_), SHUT_RDWR);
    ::close(fdOf(handle_));
    handle_ = invalidHandle;
  }
  releaseSession();
}

Listener::~Listener() = default;
Listener::Listener(Listener&& other) noexcept
    : socket_(std::move(other.socket_)), port_(std::exchange(other.port_, 0)) {}
Listener& Listener::operator=(Listener&& other) noexcept {
  socket_ = std::move(other.socket_);
  port_ = std::exchange(other.port_, 0);
  return *this;
}

Listener Listener::listenLoopback() {
  Listener result;
  const int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return result;
  Socket owned(static_cast<std::uintptr_t>(fd), false);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = 0;
  socklen_t length = sizeof local;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return result;
  }
  makeNonBlocking(fd);
  result.socket_ = std::move(owned);
  result.port_ = ntohs(local.sin_port);
  return result;
}

bool Listener::isValid() const { return socket_.isValid(); }

std::uint16_t Listener::port() const { return isValid() ? port_ : 0; }

Socket Listener::accept(std::uint32_t timeoutMs) {
  if (socket_.wait(false, timeoutMs) != WaitStatus::Ready) return Socket();
  const int fd = ::accept(fdOf(socket_.handle_), nullptr, nullptr);
  if (fd < 0) return Socket();
  makeNonBlocking(fd);
  return Socket(static_cast<std::uintptr_t>(fd), false);
}

}  // namespace corvane::platform
