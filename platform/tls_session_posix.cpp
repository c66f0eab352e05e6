// A TLS client session through OpenSSL, over two memory buffers: one the
// caller fills with what arrived, one it empties towards the server.

#include "platform/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>

namespace corvane::platform {
namespace {

// The most one write encrypts: one TLS record's worth of plain text.
constexpr std::size_t recordPlainMax = 16384;

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// The library's latest error on this thread, as our own cause.
TlsFailure lastFailure() {
  const unsigned long error = ERR_peek_last_error();
  ERR_clear_error();
  if (ERR_GET_LIB(error) != ERR_LIB_SSL) return TlsFailure::Other;
  const int reason = ERR_GET_REASON(error);
  // An alert the server sent carries its code above this offset.
  if (reason >= SSL_AD_REASON_OFFSET) return TlsFailure::Refused;
  switch (reason) {
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_UNKNOWN_PROTOCOL:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
    case SSL_R_RECORD_LENGTH_MISMATCH:
    case SSL_R_WRONG_SSL_VERSION:
    case SSL_R_HTTP_REQUEST:
    case SSL_R_HTTPS_PROXY_REQUEST:
    case SSL_R_UNEXPECTED_MESSAGE:
    case SSL_R_UNEXPECTED_RECORD:
      return TlsFailure::NotTls;
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_NO_PROTOCOLS_AVAILABLE:
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_NO_CIPHERS_AVAILABLE:
    case SSL_R_WRONG_CIPHER_RETURNED:
    case SSL_R_VERSION_TOO_LOW:
      return TlsFailure::Refused;
    default:
      return TlsFailure::Other;
  }
}

}  // namespace

struct TlsSession::State {
  std::unique_ptr<SSL_CTX, ContextFree> context;
  std::unique_ptr<SSL, SslFree> ssl;
  BIO* incoming = nullptr;  // owned by `ssl`
  BIO* outgoing = nullptr;  // owned by `ssl`
  TlsState handshake = TlsState::InProgress;
  TlsFailure failure = TlsFailure::None;
  bool shut = false;

  void fail(TlsFailure cause) {
    handshake = TlsState::Failed;
    failure = cause;
  }
};

TlsSession::TlsSession(const std::string& serverName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.context.reset(SSL_CTX_new(TLS_client_method()));
  if (s.context == nullptr ||
      SSL_CTX_set_min_proto_version(s.context.get(), TLS1_2_VERSION) != 1) {
    s.fail(TlsFailure::NotStarted);
    ERR_clear_error();
    return;
  }
  // Hub certificates are made by their owners: trust is the caller's
  // comparison of key prints, not a chain to an authority.
  SSL_CTX_set_verify(s.context.get(), SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_mode(s.context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE);
  s.ssl.reset(SSL_new(s.context.get()));
  s.incoming = BIO_new(BIO_s_mem());
  s.outgoing = BIO_new(BIO_s_mem());
  if (s.ssl == nullptr || s.incoming == nullptr || s.outgoing == nullptr) {
    BIO_free(s.incoming);
    BIO_free(s.outgoing);
    s.incoming = s.outgoing = nullptr;
    s.fail(TlsFailure::NotStarted);
    ERR_clear_error();
    return;
  }
  // An empty buffer means "nothing yet", never the end of the stream: the
  // caller tells the server's close apart itself.
  BIO_set_mem_eof_return(s.incoming, -1);
  SSL_set_bio(s.ssl.get(), s.incoming, s.outgoing);
  SSL_set_connect_state(s.ssl.get());
  if (!serverName.empty()) SSL_set_tlsext_host_name(s.ssl.get(), serverName.c_str());
  ERR_clear_error();
}

TlsSession::~TlsSession() = default;

void TlsSession::putIncoming(const char* data, std::size_t length) {
  State& s = *state_;
  while (s.incoming != nullptr && length > 0) {
    const int chunk = static_cast<int>(std::min<std::size_t>(length, 1u << 20));
    const int written = BIO_write(s.incoming, data, chunk);
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

void TlsSession::takeOutgoing(std::string& out) {
  State& s = *state_;
  if (s.outgoing == nullptr) return;
  const std::size_t pending = BIO_ctrl_pending(s.outgoing);
  if (pending == 0) return;
  const std::size_t start = out.size();
  out.resize(start + pending);
  const int read = BIO_read(s.outgoing, out.data() + start, static_cast<int>(pending));
  out.resize(start + static_cast<std::size_t>(std::max(read, 0)));
}

TlsState TlsSession::handshake() {
  State& s = *state_;
  if (s.handshake != TlsState::InProgress) return s.handshake;
  ERR_clear_error();
  const int result = SSL_do_handshake(s.ssl.get());
  if (result == 1) {
    if (SSL_get0_peer_certificate(s.ssl.get()) == nullptr) {
      s.fail(TlsFailure::NoCertificate);
    } else {
      s.handshake = TlsState::Done;
    }
    return s.handshake;
  }
  const int error = SSL_get_error(s.ssl.get(), result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    return TlsState::InProgress;
  }
  s.fail(error == SSL_ERROR_SSL ? lastFailure() : TlsFailure::Other);
  ERR_clear_error();
  return s.handshake;
}

IoResult TlsSession::read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  if (s.handshake != TlsState::Done || s.shut) return {IoStatus::Failed, 0};
  if (capacity == 0) return {IoStatus::Done, 0};
  ERR_clear_error();
  std::size_t count = 0;
  if (SSL_read_ex(s.ssl.get(), buffer, capacity, &count) == 1) return {IoStatus::Done, count};
  const int error = SSL_get_error(s.ssl.get(), 0);
  ERR_clear_error();
  switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return {IoStatus::WouldBlock, 0};
    case SSL_ERROR_ZERO_RETURN:
      return {IoStatus::Closed, 0};
    default:
      s.failure = TlsFailure::Other;
      return {IoStatus::Failed, 0};
  }
}

IoResult TlsSession::write(const char* data, std::size_t length) {
  State& s = *state_;
  if (s.handshake != TlsState::Done || s.shut) return {IoStatus::Failed, 0};
  if (length == 0) return {IoStatus::Done, 0};
  ERR_clear_error();
  std::size_t count = 0;
  if (SSL_write_ex(s.ssl.get(), data, std::min(length, recordPlainMax), &count) == 1) {
    return {IoStatus::Done, count};
  }
  const int error = SSL_get_error(s.ssl.get(), 0);
  ERR_clear_error();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    return {IoStatus::WouldBlock, 0};
  }
  s.failure = TlsFailure::Other;
  return {IoStatus::Failed, 0};
}

void TlsSession::shutdown() {
  State& s = *state_;
  if (s.handshake == TlsState::Done && !s.shut) {
    ERR_clear_error();
    SSL_shutdown(s.ssl.get());
    ERR_clear_error();
  }
  s.shut = true;
}

std::string TlsSession::peerCertificate() const {
  const State& s = *state_;
  if (s.handshake != TlsState::Done) return {};
  X509* certificate = SSL_get0_peer_certificate(s.ssl.get());
  if (certificate == nullptr) return {};
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  std::string der(static_cast<std::size_t>(length), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509(certificate, &out) != length) return {};
  return der;
}

TlsFailure TlsSession::failure() const { return state_->failure; }

}  // namespace corvane::platform
