#pragma once
// A TLS server for the tests: the `openssl` program (s_server) on
// 127.0.0.1, on a port the system chooses, with a self-signed certificate
// made for it at start (`TestCertificate`, which also says where the
// program is found), answering each line it gets with the line reversed.
// Every wait is bounded.
//
// A Windows test under Wine can start a Linux program but not wait for it
// or end it, so there the servers are started beside the test run
// (scripts/test-windows.sh), one per set of versions, and named in the
// environment: their ports in CORVANE_TLS_SERVER_ANY, CORVANE_TLS_SERVER_TLS12
// and CORVANE_TLS_SERVER_TLS13, their one certificate's DER file in
// CORVANE_TLS_SERVER_CERT. When the certificate is named, these are used
// instead, and a set of versions with no port named is not offered (Wine's
// Schannel speaks no TLS 1.3, so no TLS 1.3-only server is started there).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/process.h"
#include "tests/support/test_certificate.h"

namespace corvane::test {

// The TLS versions the server accepts.
enum class TlsVersions { Any, OnlyTls12, OnlyTls13 };

class TlsTestServer {
 public:
  // Makes the certificate and starts the server; `isRunning` tells whether
  // both worked, `problem` says what did not.
  explicit TlsTestServer(TlsVersions versions = TlsVersions::Any);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool isRunning() const { return port_ != 0; }
  // False when the servers are given by the environment, but none for the
  // versions asked for.
  bool isOffered() const { return offered_; }
  const std::string& problem() const { return problem_; }
  std::uint16_t port() const { return port_; }

  // The server's certificate as DER bytes, as it sends it in a handshake.
  const std::string& certificateDer() const { return certificateDer_; }

 private:
  std::unique_ptr<TestCertificate> certificate_;  // none for servers given
  platform::ChildProcess server_;
  std::uint16_t port_ = 0;
  bool offered_ = true;
  std::string certificateDer_;
  std::string problem_;
};

}  // namespace corvane::test
