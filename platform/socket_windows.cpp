#include "platform/socket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstring>
#include <utility>

namespace corvane::platform {
namespace {

SOCKET socketOf(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

// Starts this process's use of Windows Sockets 2.2 once more; every start is
// matched by one WSACleanup.
bool startSession() {
  WSADATA unused;
  return WSAStartup(0x0202, &unused) == 0;
}

void makeNonBlocking(SOCKET s) {
  u_long mode = 1;
  ioctlsocket(s, FIONBIO, &mode);  // the result is not examined
}

int clampedLength(std::size_t length) {
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

// After a failed recv or send: code 0 and WSAEWOULDBLOCK leave the socket
// usable, any other code ends it.
IoStatus statusOfLastError() {
  const int error = WSAGetLastError();
  return (error == 0 || error == WSAEWOULDBLOCK) ? IoStatus::WouldBlock : IoStatus::Failed;
}

}  // namespace

Socket::Socket(std::uintptr_t handle, bool ownsSession) : handle_(handle), ownsSession_(ownsSession) {}

Socket::~Socket() {
  close();
  releaseSession();
}

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalidHandle)),
      ownsSession_(std::exchange(other.ownsSession_, false)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    releaseSession();
    handle_ = std::exchange(other.handle_, invalidHandle);
    ownsSession_ = std::exchange(other.ownsSession_, false);
  }
  return *this;
}

// The session is ended when the socket object goes, not when it closes, so a
// closed socket still holds its one start until it is destroyed.
void Socket::releaseSession() {
  if (ownsSession_) {
    ownsSession_ = false;
    WSACleanup();
  }
}

Socket Socket::connectTcp(const std::string& host, std::uint16_t port) {
  // This connection's own session: ended once when the result is destroyed,
  // whatever the open did, also when the start itself failed.
  const bool started = startSession();
  Socket result(invalidHandle, true);
  if (!started) return result;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return result;
  result.handle_ = static_cast<std::uintptr_t>(s);
  const hostent* entry = ::gethostbyname(host.c_str());
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_length != 4 ||
      entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    result.close();
    return result;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  std::memcpy(&peer.sin_addr, entry->h_addr_list[0], 4);  // already in network order
  if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    result.close();
    return result;
  }
  makeNonBlocking(s);
  return result;
}

bool Socket::isValid() const { return handle_ != invalidHandle; }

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

WaitStatus Socket::wait(bool forWrite, std::uint32_t timeoutMs) {
  if (!isValid()) return WaitStatus::Failed;
  const SOCKET s = socketOf(handle_);
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &readable);
  FD_SET(s, &failed);
  if (forWrite) FD_SET(s, &writable);
  timeval timeout{};
  timeout.tv_sec = static_cast<long>(timeoutMs / 1000);
  timeout.tv_usec = static_cast<long>(timeoutMs % 1000) * 1000L;
  // The first argument is ignored by Windows Sockets.
  const int rc = ::select(0, &readable, forWrite ? &writable : nullptr, &failed, &timeout);
  if (rc > 0) return WaitStatus::Ready;
  if (rc == 0 || WSAGetLastError() == WSAEINTR) return WaitStatus::TimedOut;
  return WaitStatus::Failed;
}

void Socket::close() {
  if (isValid()) {
    ::shutdown(socketOf(handle_), SD_BOTH);
    ::closesocket(socketOf(handle_));
    handle_ = invalidHandle;
  }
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
  if (!startSession()) return result;
  Socket owned(Socket::invalidHandle, true);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return result;
  owned.handle_ = static_cast<std::uintptr_t>(s);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = 0;
  int length = sizeof local;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return result;
  }
  makeNonBlocking(s);
  result.socket_ = std::move(owned);
  result.port_ = ntohs(local.sin_port);
  return result;
}

bool Listener::isValid() const { return socket_.isValid(); }

std::uint16_t Listener::port() const { return isValid() ? port_ : 0; }

Socket Listener::accept(std::uint32_t timeoutMs) {
  if (socket_.wait(false, timeoutMs) != WaitStatus::Ready) return Socket();
  // An accepted socket holds a session of its own, so it may outlive the
  // listener.
  if (!startSession()) return Socket();
  Socket accepted(Socket::invalidHandle, true);
  const SOCKET s = ::accept(socketOf(socket_.handle_), nullptr, nullptr);
  if (s == INVALID_SOCKET) return Socket();
  makeNonBlocking(s);
  accepted.handle_ = static_cast<std::uintptr_t>(s);
  return accepted;
}

}  // namespace corvane::platform
