#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/socket_posix.h"
#include "platform/stop_signal_posix.h"
#include "platform/tick.h"

namespace corvane::platform {
namespace {

static_assert(sizeof(sockaddr_in6) <= sizeof(SocketAddress::bytes), "room for an IPv6 address");

int fdOf(std::uintptr_t handle) { return static_cast<int>(handle); }

SocketAddress addressOf(const sockaddr* address, socklen_t length) {
  SocketAddress result;
  if (length <= 0 || static_cast<std::size_t>(length) > result.bytes.size()) return result;
  std::memcpy(result.bytes.data(), address, static_cast<std::size_t>(length));
  result.length = static_cast<std::uint32_t>(length);
  return result;
}

const sockaddr* sockaddrOf(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes.data());
}

// The cause of a failed connect, from the error the system gave for it.
ConnectFailure connectFailureOf(int error) {
  switch (error) {
    case ECONNREFUSED:
      return ConnectFailure::Refused;
    case ETIMEDOUT:
      return ConnectFailure::TimedOut;
    case ENETUNREACH:
    case ENETDOWN:
    case EAFNOSUPPORT:  // IPv6 switched off here: its networks are out of reach
      return ConnectFailure::NetworkUnreachable;
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return ConnectFailure::HostUnreachable;
    default:
      return ConnectFailure::Other;
  }
}

}  // namespace

bool numericAddress(const std::string& host, std::uint16_t port, SocketAddress& address) {
  sockaddr_in v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    address = addressOf(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    return true;
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    address = addressOf(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
    return true;
  }
  return false;
}

bool isIpv6(const SocketAddress& address) {
  return address.length != 0 && sockaddrOf(address)->sa_family == AF_INET6;
}

std::vector<SocketAddress> resolveHost(const std::string& host, std::uint16_t port) {
  std::vector<SocketAddress> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return found;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    const SocketAddress address = addressOf(entry->ai_addr, entry->ai_addrlen);
    if (address.length != 0) found.push_back(address);
  }
  freeaddrinfo(list);
  return found;
}

// POSIX sockets need no library session.
void Socket::releaseSession() { ownsSession_ = false; }

Socket Socket::startConnect(const SocketAddress& address) {
  if (address.length == 0) return failedWith(ConnectFailure::Other);
  const int fd = ::socket(sockaddrOf(address)->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return failedWith(connectFailureOf(errno));
  Socket result(static_cast<std::uintptr_t>(fd), false);
  makeNonBlocking(fd);
  // The program's lines are small and most answer the peer: none may wait
  // for the acknowledgement of the one before (Nagle's rule, which beside
  // the peer's delayed acknowledgements costs up to 40 ms a line).
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  int rc;
  do {
    rc = ::connect(fd, sockaddrOf(address), static_cast<socklen_t>(address.length));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EINPROGRESS) {
    result.failure_ = connectFailureOf(errno);
    result.close();
  }
  return result;
}

ConnectState Socket::connectState() {
  if (!isValid()) return ConnectState::Failed;
  // Reading the socket's error below clears it: once a failure was seen, a
  // second look must not find the socket connected.
  if (failure_ != ConnectFailure::None) return ConnectState::Failed;
  pollfd entry{};
  entry.fd = fdOf(handle_);
  entry.events = POLLOUT;
  const int rc = ::poll(&entry, 1, 0);
  if (rc == 0 || (rc < 0 && errno == EINTR)) return ConnectState::InProgress;
  int error = 0;
  socklen_t length = sizeof error;
  const bool errorRead =
      rc > 0 && getsockopt(fdOf(handle_), SOL_SOCKET, SO_ERROR, &error, &length) == 0;
  // A failed connect shows as hung up, or as an error beside writable.
  if (errorRead && error == 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 &&
      (entry.revents & POLLOUT) != 0) {
    return ConnectState::Connected;
  }
  failure_ = errorRead && error != 0 ? connectFailureOf(error) : ConnectFailure::Other;
  return ConnectState::Failed;
}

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

void Socket::close() {
  if (isValid()) {
    ::shutdown(fdOf(handle_), SHUT_RDWR);
    ::close(fdOf(handle_));
    handle_ = invalidHandle;
  }
}

WaitStatus waitForSockets(const SocketWait* entries, std::size_t count, std::uint32_t timeoutMs) {
  pollfd polled[maxSocketWaits];
  nfds_t used = 0;
  for (std::size_t i = 0; i < count && used < maxSocketWaits; ++i) {
    const SocketWait& entry = entries[i];
    if (entry.socket == nullptr || !entry.socket->isValid()) continue;
    if (!entry.forRead && !entry.forWrite && !entry.connecting) continue;
    polled[used].fd = fdOf(entry.socket->handle_);
    // A connect's end shows as writable, its failure as an error beside it.
    const bool writable = entry.forWrite || entry.connecting;
    polled[used].events = static_cast<short>((entry.forRead ? POLLIN : 0) | (writable ? POLLOUT : 0));
    polled[used].revents = 0;
    ++used;
  }
  // The caller's signal mask, but with the stop signals let through: the
  // stop-request watch holds them back everywhere else, and ppoll lets them
  // in the same step as it starts waiting, so one that came before the wait
  // ends it at once (see stop_signal_posix.cpp). With nothing to watch,
  // ppoll sleeps for the time-out, and a signal still ends it early.
  sigset_t duringWait;
  pthread_sigmask(SIG_BLOCK, nullptr, &duringWait);
  for (int signal : stopSignals) sigdelset(&duringWait, signal);
  const timespec timeout{static_cast<time_t>(timeoutMs / 1000),
                         static_cast<long>(timeoutMs % 1000) * 1000000L};
  const int rc = ::ppoll(used > 0 ? polled : nullptr, used, &timeout, &duringWait);
  if (rc > 0) return WaitStatus::Ready;
  if (rc == 0 || errno == EINTR) return WaitStatus::TimedOut;
  return WaitStatus::Failed;
}

}  // namespace corvane::platform
