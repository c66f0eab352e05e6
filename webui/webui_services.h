#pragma once
// What the WebUI client uses of the world outside: the tick that bounds its
// waits, where its status lines go, and how it opens a connection. The
// program uses the system tick, the console and real sockets; tests drive
// time, record the lines and may hand out connections of their own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/tcp_connection.h"
#include "platform/tick.h"

namespace corvane {

// A status line's way to the console: a colour switch (the flags of
// `setConsoleColour`) and the text itself, written as it stands.
struct StatusOutput {
  std::function<void(bool red, bool green, bool blue, bool intensity)> setColour;
  std::function<void(std::string_view text)> print;
};

// Starts a connection to `host` and `port`, timed by `clock`; never blocks.
using ConnectionFactory =
    std::function<std::unique_ptr<TcpConnection>(const std::string& host, int port, const Clock& clock)>;

// `clock` and `output` must be set; an empty `connect` means real sockets.
struct WebuiServices {
  Clock clock;
  StatusOutput output;
  ConnectionFactory connect = nullptr;
};

// `setConsoleColour` and `printText`.
StatusOutput consoleStatusOutput();

// `platform::tickCount`, the console and real sockets.
WebuiServices systemWebuiServices();

// A connection as `services.connect` makes it, or a real one when it is empty.
std::unique_ptr<TcpConnection> openConnection(const WebuiServices& services, const std::string& host,
                                              int port);

}  // namespace corvane
