/*
 * Supplies the default services and opens connections, an empty factory leading to a TcpConnection
 * built directly.
 */
#include "webui/webui_services.h"

#include "util/console.h"

namespace corvane {

StatusOutput consoleStatusOutput() {
  return StatusOutput{setConsoleColour, printText};
}

WebuiServices systemWebuiServices() {
  return WebuiServices{platform::tickCount, consoleStatusOutput(), ConnectionFactory()};
}

std::unique_ptr<TcpConnection> openConnection(const WebuiServices& services, const std::string& host,
                                              int port) {
  // Calling an empty std::function would throw std::bad_function_call, so it is tested first.
  if (services.connect) return services.connect(host, port, services.clock);
  return std::make_unique<TcpConnection>(host, port, services.clock);
}

}  // namespace corvane
