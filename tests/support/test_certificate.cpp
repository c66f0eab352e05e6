#include "tests/support/test_certificate.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/process.h"

namespace corvane::test {
namespace {

// Making a key and a certificate takes a few milliseconds; a slow machine
// under load may take far longer.
constexpr std::uint32_t programBoundMs = 20000;

}  // namespace

std::string openSslProgram() {
  const char* configured = std::getenv("CORVANE_OPENSSL");
  return configured != nullptr && *configured != '\0' ? configured : "/usr/bin/openssl";
}

TestCertificate::TestCertificate() {
  // An elliptic-curve key is made at once, where an RSA one takes long.
  if (!runToEnd({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj",
                 "/CN=corvane-test"}) ||
      !runToEnd({"x509", "-in", "cert.pem", "-outform", "DER", "-out", "cert.der"})) {
    return;
  }
  std::ifstream in(folder_.path() / "cert.der", std::ios::binary);
  der_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (der_.empty()) problem_ = "no certificate was made";
}

bool TestCertificate::runToEnd(const std::vector<std::string>& arguments) {
  platform::ChildOptions options;
  options.arguments = arguments;
  platform::ChildProcess child =
      platform::ChildProcess::start(openSslProgram(), folder_.path().string(), options);
  if (!child.waitForExit(programBoundMs)) {
    problem_ = "openssl " + arguments.front() + " did not end: " + child.output();
    child.terminate();
    return false;
  }
  return true;
}

}  // namespace corvane::test
