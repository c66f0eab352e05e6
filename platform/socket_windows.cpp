#include "platform/socket.h"

#include "platform/socket_windows.h"  // winsock2.h, lean; before ws2tcpip.h

#include <ws2tcpip.h>

#include <climits>
#include <cstring>

#include "platform/stop_signal_windows.h"
#include "platform/tick.h"

namespace corvane::platform {
namespace {

static_assert(sizeof(sockaddr_in6) <= sizeof(SocketAddress::bytes), "room for an IPv6 address");

SOCKET socketOf(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// One start and its cleanup around a call that needs the library only for
// its own duration (parsing or resolving an address).
class ScopedSession {
 public:
  ScopedSession() : started_(startSession()) {}
  ~ScopedSession() {
    if (started_) WSACleanup();
  }
  ScopedSession(const ScopedSession&) = delete;
  ScopedSession& operator=(const ScopedSession&) = delete;
  bool started() const { return started_; }

 private:
  bool started_;
};

int clampedLength(std::size_t length) {
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

SocketAddress addressOf(const sockaddr* address, std::size_t length) {
  SocketAddress result;
  if (length == 0 || length > result.bytes.size()) return result;
  std::memcpy(result.bytes.data(), address, length);
  result.length = static_cast<std::uint32_t>(length);
  return result;
}

const sockaddr* sockaddrOf(const SocketAddress& address) {
  return reinterpret_cast<const sockaddr*>(address.bytes.data());
}

// The cause of a failed connect, from the error the system gave for it.
ConnectFailure connectFailureOf(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return ConnectFailure::Refused;
    case WSAETIMEDOUT:
      return ConnectFailure::TimedOut;
    case WSAENETUNREACH:
    case WSAENETDOWN:
    case WSAEAFNOSUPPORT:  // IPv6 switched off here: its networks are out of reach
      return ConnectFailure::NetworkUnreachable;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
      return ConnectFailure::HostUnreachable;
    default:
      return ConnectFailure::Other;
  }
}

timeval timevalOf(std::uint32_t timeoutMs) {
  timeval timeout{};
  timeout.tv_sec = static_cast<long>(timeoutMs / 1000);
  timeout.tv_usec = static_cast<long>(timeoutMs % 1000) * 1000L;
  return timeout;
}

}  // namespace

bool numericAddress(const std::string& host, std::uint16_t port, SocketAddress& address) {
  const ScopedSession session;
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
  const ScopedSession session;
  if (!session.started()) return found;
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

// The session is ended when the socket object goes, not when it closes, so a
// closed socket still holds its one start until it is destroyed.
void Socket::releaseSession() {
  if (ownsSession_) {
    ownsSession_ = false;
    WSACleanup();
  }
}

Socket Socket::startConnect(const SocketAddress& address) {
  // This connection's own session: ended once when the result is destroyed,
  // whatever the connect did; a session that did not start is not ended.
  const bool started = startSession();
  Socket result(invalidHandle, started);
  if (!started || address.length == 0) return failedWith(ConnectFailure::Other);
  const SOCKET s = ::socket(sockaddrOf(address)->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return failedWith(connectFailureOf(WSAGetLastError()));
  result.handle_ = static_cast<std::uintptr_t>(s);
  makeNonBlocking(s);
  // The program's lines are small and most answer the peer: none may wait
  // for the acknowledgement of the one before (Nagle's rule, which beside
  // the peer's delayed acknowledgements costs up to 200 ms a line here).
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  if (::connect(s, sockaddrOf(address), static_cast<int>(address.length)) != 0) {
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      result.failure_ = connectFailureOf(error);
      result.close();
    }
  }
  return result;
}

// Windows reports a failed connect in the exception set, not as writable.
ConnectState Socket::connectState() {
  if (!isValid()) return ConnectState::Failed;
  // Once a failure was seen it stands, whatever a second look would find.
  if (failure_ != ConnectFailure::None) return ConnectState::Failed;
  const SOCKET s = socketOf(handle_);
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval now = timevalOf(0);
  const int rc = ::select(0, nullptr, &writable, &failed, &now);
  if (rc == 0) return ConnectState::InProgress;
  int error = 0;
  int length = sizeof error;
  const bool errorRead =
      rc > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0;
  if (errorRead && error == 0 && !FD_ISSET(s, &failed)) return ConnectState::Connected;
  failure_ = errorRead && error != 0 ? connectFailureOf(error) : ConnectFailure::Other;
  return ConnectState::Failed;
}

IoResult Socket::receive(char* buffer, std::size_t capacity) {
  if (!isValid()) return {IoStatus::Failed, 0};
  const int n = ::recv(socketOf(handle_), buffer, clampedLength(capacity), 0);
  if (n > 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::Closed, 0};
  return {statusOfLastError(), 0};
}

IoResult Socket::send(const char* data, std::size_t length) {
  if (!isValid()) return {IoStatus::Failed, 0};
  // Windows raises no signal for a peer that has gone: the send just fails.
  const int n = ::send(socketOf(handle_), data, clampedLength(length), 0);
  if (n != SOCKET_ERROR) return {IoStatus::Done, static_cast<std::size_t>(n)};
  return {statusOfLastError(), 0};
}

void Socket::close() {
  if (isValid()) {
    ::shutdown(socketOf(handle_), SD_BOTH);
    ::closesocket(socketOf(handle_));
    handle_ = invalidHandle;
  }
}

// select, not WSAPoll: WSAPoll does not report a failed connect on every
// Windows version. A failed connect shows in the exception set, which is
// therefore watched for connecting sockets, and only for them: on a
// connected socket it also reports urgent data, which nothing here reads,
// so one urgent byte would keep every later wait ready at once. Once stop
// requests are watched, their socket is watched for reading too, and its
// wake is taken here, so that a request ends one wait, as on POSIX.
WaitStatus waitForSockets(const SocketWait* entries, std::size_t count, std::uint32_t timeoutMs) {
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  std::size_t used = 0;
  for (std::size_t i = 0; i < count && used < maxSocketWaits; ++i) {
    const SocketWait& entry = entries[i];
    if (entry.socket == nullptr || !entry.socket->isValid()) continue;
    if (!entry.forRead && !entry.forWrite && !entry.connecting) continue;
    const SOCKET s = socketOf(entry.socket->handle_);
    if (entry.forRead) FD_SET(s, &readable);
    if (entry.forWrite || entry.connecting) FD_SET(s, &writable);
    if (entry.connecting) FD_SET(s, &failed);
    ++used;
  }
  const Socket* stop = stopRequestSocket();
  if (stop != nullptr) FD_SET(socketOf(stop->handle_), &readable);
  if (used == 0 && stop == nullptr) {
    // select refuses empty sets: nothing to watch is a plain sleep.
    sleepMs(timeoutMs);
    return WaitStatus::TimedOut;
  }
  timeval timeout = timevalOf(timeoutMs);
  // The first argument is ignored by Windows Sockets.
  int rc = ::select(0, &readable, &writable, &failed, &timeout);
  if (rc > 0 && stop != nullptr && FD_ISSET(socketOf(stop->handle_), &readable)) {
    takeStopRequestWake();
    --rc;  // a stop request ends the wait as if its time were up
  }
  if (rc > 0) return WaitStatus::Ready;
  if (rc == 0 || WSAGetLastError() == WSAEINTR) return WaitStatus::TimedOut;
  return WaitStatus::Failed;
}

}  // namespace corvane::platform
