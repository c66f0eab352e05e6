#include "tests/support/tls_test_server.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace corvane::test {
namespace {

// Starting the server takes a few milliseconds; a slow machine under load
// may take far longer.
constexpr std::uint32_t programBoundMs = 20000;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TlsTestServer::TlsTestServer(TlsVersions versions) {
  const char* givenPort = std::getenv(versions == TlsVersions::OnlyTls12   ? "CORVANE_TLS_SERVER_TLS12"
                                      : versions == TlsVersions::OnlyTls13 ? "CORVANE_TLS_SERVER_TLS13"
                                                                           : "CORVANE_TLS_SERVER_ANY");
  const char* givenCertificate = std::getenv("CORVANE_TLS_SERVER_CERT");
  if (givenCertificate != nullptr && *givenCertificate != '\0') {
    if (givenPort == nullptr || *givenPort == '\0') {
      offered_ = false;
      problem_ = "no server for these TLS versions is given";
      return;
    }
    certificateDer_ = readFile(givenCertificate);
    port_ = static_cast<std::uint16_t>(std::strtoul(givenPort, nullptr, 10));
    if (certificateDer_.empty()) {
      port_ = 0;
      problem_ = std::string("no certificate in ") + givenCertificate;
    }
    return;
  }
  certificate_ = std::make_unique<TestCertificate>();
  if (!certificate_->isMade()) {
    problem_ = certificate_->problem();
    return;
  }
  certificateDer_ = certificate_->der();
  platform::ChildOptions options;
  options.arguments = {"s_server", "-accept", "127.0.0.1:0", "-cert", "cert.pem", "-key",
                       "key.pem", "-rev"};
  if (versions == TlsVersions::OnlyTls12) options.arguments.push_back("-tls1_2");
  if (versions == TlsVersions::OnlyTls13) options.arguments.push_back("-tls1_3");
  server_ = platform::ChildProcess::start(openSslProgram(), certificate_->folder().string(), options);
  // It says "ACCEPT 127.0.0.1:<port>" once it listens.
  const std::string marker = "ACCEPT 127.0.0.1:";
  if (!server_.readUntil(marker, programBoundMs)) {
    problem_ = "the server did not start: " + server_.output();
    return;
  }
  for (int round = 0; round < 100; ++round) {
    const std::string& output = server_.output();
    const std::size_t at = output.find(marker) + marker.size();
    const std::size_t end = output.find('\n', at);
    if (end != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::strtoul(output.c_str() + at, nullptr, 10));
      return;
    }
    server_.readUntil(output.substr(at) + "\n", 100);
  }
  problem_ = "the server named no port: " + server_.output();
}

TlsTestServer::~TlsTestServer() { server_.terminate(); }

}  // namespace corvane::test
