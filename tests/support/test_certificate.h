#pragma once
// A self-signed certificate and its key, made at test time for a TLS server
// that a test starts (openssl s_server, uhub, stunnel): PEM files in a
// scratch folder of their own, and the certificate's DER bytes as a server
// sends them in a handshake. They are made by the `openssl` program at the
// path in the environment variable CORVANE_OPENSSL (the build sets it),
// else at /usr/bin/openssl.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace corvane::test {

// The openssl program the tests run, as named above.
std::string openSslProgram();

class TestCertificate {
 public:
  // Makes the key and the certificate (for the name "corvane-test", valid
  // for two days); `isMade` tells whether that worked, `problem` says what
  // did not. Blocks while openssl runs, 20 s at most.
  TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  bool isMade() const { return !der_.empty(); }
  const std::string& problem() const { return problem_; }

  // The folder the files are in, which a server may run in.
  const std::filesystem::path& folder() const { return folder_.path(); }
  // The PEM files, by absolute path.
  std::string certificatePath() const { return (folder_.path() / "cert.pem").string(); }
  std::string keyPath() const { return (folder_.path() / "key.pem").string(); }
  // The certificate as DER bytes; empty when it was not made.
  const std::string& der() const { return der_; }

 private:
  // Runs openssl with `arguments` in the folder until it ends; false (with
  // `problem_`) when it could not start or did not end in time.
  bool runToEnd(const std::vector<std::string>& arguments);

  ScratchFolder folder_;
  std::string der_;
  std::string problem_;
};

}  // namespace corvane::test
