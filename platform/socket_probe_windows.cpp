#include "platform/socket_probe.h"

#include "platform/socket_windows.h"  // winsock2.h, lean; before ws2tcpip.h

#include <ws2tcpip.h>

namespace corvane::platform {

bool SocketProbe::noDelay(const Socket& socket) {
  if (!socket.isValid()) return false;
  BOOL value = FALSE;
  int length = sizeof value;
  return getsockopt(static_cast<SOCKET>(socket.handle_), IPPROTO_TCP, TCP_NODELAY,
                    reinterpret_cast<char*>(&value), &length) == 0 &&
         value != FALSE;
}

IoResult SocketProbe::sendUrgent(Socket& socket, char byte) {
  if (!socket.isValid()) return {IoStatus::Failed, 0};
  const int n = ::send(static_cast<SOCKET>(socket.handle_), &byte, 1, MSG_OOB);
  if (n != SOCKET_ERROR) return {IoStatus::Done, static_cast<std::size_t>(n)};
  return {statusOfLastError(), 0};
}

}  // namespace corvane::platform
