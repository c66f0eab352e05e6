// A TLS client session through Schannel (SSPI), the system's own TLS, over
// memory buffers: what arrived is kept here until Schannel has taken it
// whole, and what it makes for the server waits for `takeOutgoing`.

#include "platform/tls_session.h"

#define SECURITY_WIN32
// The newer form of credentials (SCH_CREDENTIALS) is declared only so.
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
#include <subauth.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <algorithm>
#include <cstring>

namespace corvane::platform {
namespace {

// What an SSPI result means for us.
TlsFailure failureOf(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_ILLEGAL_MESSAGE:
    case SEC_E_INVALID_TOKEN:
    case SEC_E_MESSAGE_ALTERED:
      return TlsFailure::NotTls;
    case SEC_E_ALGORITHM_MISMATCH:
    case SEC_E_UNSUPPORTED_FUNCTION:
    case SEC_E_CERT_UNKNOWN:
    case SEC_E_WRONG_PRINCIPAL:
      return TlsFailure::Refused;
    default:
      return TlsFailure::Other;
  }
}

constexpr unsigned long requestFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                       ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                       ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                       ISC_REQ_MANUAL_CRED_VALIDATION;

}  // namespace

struct TlsSession::State {
  CredHandle credentials{};
  bool haveCredentials = false;
  CtxtHandle context{};
  bool haveContext = false;
  std::string serverName;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;   // arrived, not yet taken by Schannel
  std::string plain;      // decrypted, not yet read
  std::size_t plainOffset = 0;
  std::string outgoing;   // for the server
  TlsState handshake = TlsState::InProgress;
  TlsFailure failure = TlsFailure::None;
  bool closedByServer = false;
  bool shut = false;

  ~State() {
    if (haveContext) DeleteSecurityContext(&context);
    if (haveCredentials) FreeCredentialsHandle(&credentials);
  }

  void fail(TlsFailure cause) {
    handshake = TlsState::Failed;
    failure = cause;
  }

  // Appends the tokens Schannel allocated in `out` to `outgoing`, and
  // releases them.
  void keepTokens(SecBuffer* out, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
      if (out[i].pvBuffer == nullptr) continue;
      if (out[i].BufferType == SECBUFFER_TOKEN || out[i].BufferType == SECBUFFER_ALERT) {
        outgoing.append(static_cast<const char*>(out[i].pvBuffer), out[i].cbBuffer);
      }
      FreeContextBuffer(out[i].pvBuffer);
      out[i].pvBuffer = nullptr;
    }
  }

  // Keeps of `incoming` only what Schannel left over (an EXTRA buffer).
  void keepExtra(const SecBuffer& extra) {
    if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0 &&
        extra.cbBuffer <= incoming.size()) {
      incoming.erase(0, incoming.size() - extra.cbBuffer);
    } else {
      incoming.clear();
    }
  }

  // One call of the handshake with what has arrived (none at the start).
  SECURITY_STATUS step(bool first) {
    SecBuffer in[2] = {};
    in[0].BufferType = SECBUFFER_TOKEN;
    in[0].pvBuffer = incoming.data();
    in[0].cbBuffer = static_cast<unsigned long>(incoming.size());
    in[1].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[2] = {};
    out[0].BufferType = SECBUFFER_TOKEN;
    out[1].BufferType = SECBUFFER_ALERT;
    SecBufferDesc outDesc{SECBUFFER_VERSION, 2, out};
    unsigned long attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextA(
        &credentials, first ? nullptr : &context,
        serverName.empty() ? nullptr : serverName.data(), requestFlags, 0, 0,
        first ? nullptr : &inDesc, 0, first ? &context : nullptr, &outDesc, &attributes, nullptr);
    if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) haveContext = true;
    keepTokens(out, 2);
    if (status != SEC_E_INCOMPLETE_MESSAGE && !first) keepExtra(in[1]);
    return status;
  }
};

TlsSession::TlsSession(const std::string& serverName) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.serverName = serverName;
  // Hub certificates are made by their owners: trust is the caller's
  // comparison of key prints, not a chain to an authority.
  const DWORD flags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS |
                      SCH_CRED_NO_SERVERNAME_CHECK | SCH_USE_STRONG_CRYPTO;
  char package[] = UNISP_NAME_A;
  TimeStamp expiry{};
  // TLS 1.2 and 1.3 where the system takes the newer form of credentials
  // (Windows 10 since 1809); TLS 1.2 alone through the older form before.
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols =
      static_cast<DWORD>(~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT));
  SCH_CREDENTIALS current{};
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = flags;
  current.cTlsParameters = 1;
  current.pTlsParameters = &parameters;
  if (AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &current,
                                nullptr, nullptr, &s.credentials, &expiry) == SEC_E_OK) {
    s.haveCredentials = true;
    return;
  }
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  older.dwFlags = flags;
  if (AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older,
                                nullptr, nullptr, &s.credentials, &expiry) != SEC_E_OK) {
    s.fail(TlsFailure::NotStarted);
    return;
  }
  s.haveCredentials = true;
}

TlsSession::~TlsSession() = default;

void TlsSession::putIncoming(const char* data, std::size_t length) {
  state_->incoming.append(data, length);
}

void TlsSession::takeOutgoing(std::string& out) {
  out += state_->outgoing;
  state_->outgoing.clear();
}

TlsState TlsSession::handshake() {
  State& s = *state_;
  if (s.handshake != TlsState::InProgress) return s.handshake;
  if (!s.haveContext) {
    const SECURITY_STATUS status = s.step(true);
    if (status != SEC_I_CONTINUE_NEEDED) s.fail(failureOf(status));
    return s.handshake;
  }
  // Each call takes one message or more; what is left over goes again.
  while (!s.incoming.empty()) {
    const SECURITY_STATUS status = s.step(false);
    if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_CONTINUE_NEEDED) {
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      continue;
    }
    if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;  // asked for ours: we have none
    if (status != SEC_E_OK) {
      s.fail(failureOf(status));
      return s.handshake;
    }
    if (QueryContextAttributesA(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes) != SEC_E_OK) {
      s.fail(TlsFailure::Other);
      return s.handshake;
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&s.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
            SEC_E_OK ||
        certificate == nullptr) {
      s.fail(TlsFailure::NoCertificate);
      return s.handshake;
    }
    CertFreeCertificateContext(certificate);
    s.handshake = TlsState::Done;
    return s.handshake;
  }
  return s.handshake;
}

IoResult TlsSession::read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  if (s.handshake != TlsState::Done || s.shut) return {IoStatus::Failed, 0};
  if (capacity == 0) return {IoStatus::Done, 0};
  while (s.plainOffset >= s.plain.size()) {
    s.plain.clear();
    s.plainOffset = 0;
    if (s.closedByServer) return {IoStatus::Closed, 0};
    if (s.incoming.empty()) return {IoStatus::WouldBlock, 0};
    SecBuffer buffers[4] = {};
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].pvBuffer = s.incoming.data();
    buffers[0].cbBuffer = static_cast<unsigned long>(s.incoming.size());
    for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&s.context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return {IoStatus::WouldBlock, 0};
    if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED && status != SEC_I_RENEGOTIATE) {
      s.failure = failureOf(status);
      return {IoStatus::Failed, 0};
    }
    // The text is decrypted in place, inside `incoming`: copy it out
    // before the rest of `incoming` moves.
    const SecBuffer* extra = nullptr;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        s.plain.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
      }
      if (b.BufferType == SECBUFFER_EXTRA) extra = &b;
    }
    if (extra != nullptr) {
      s.keepExtra(*extra);
    } else {
      s.incoming.clear();
    }
    if (status == SEC_I_CONTEXT_EXPIRED) s.closedByServer = true;
    if (status == SEC_I_RENEGOTIATE) {
      // A message of the handshake after it (a new session ticket, a key
      // update): Schannel takes it through the handshake call.
      const SECURITY_STATUS again = s.step(false);
      if (again != SEC_E_OK && again != SEC_I_CONTINUE_NEEDED &&
          again != SEC_E_INCOMPLETE_MESSAGE) {
        s.failure = failureOf(again);
        return {IoStatus::Failed, 0};
      }
    }
  }
  const std::size_t count = std::min(capacity, s.plain.size() - s.plainOffset);
  std::memcpy(buffer, s.plain.data() + s.plainOffset, count);
  s.plainOffset += count;
  return {IoStatus::Done, count};
}

IoResult TlsSession::write(const char* data, std::size_t length) {
  State& s = *state_;
  if (s.handshake != TlsState::Done || s.shut) return {IoStatus::Failed, 0};
  if (length == 0) return {IoStatus::Done, 0};
  const std::size_t count = std::min<std::size_t>(length, s.sizes.cbMaximumMessage);
  std::string record(s.sizes.cbHeader + count + s.sizes.cbTrailer, '\0');
  std::memcpy(record.data() + s.sizes.cbHeader, data, count);
  SecBuffer buffers[4] = {};
  buffers[0] = {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
  buffers[1] = {static_cast<unsigned long>(count), SECBUFFER_DATA, record.data() + s.sizes.cbHeader};
  buffers[2] = {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER,
                record.data() + s.sizes.cbHeader + count};
  buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
  SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
  if (EncryptMessage(&s.context, 0, &desc, 0) != SEC_E_OK) {
    s.failure = TlsFailure::Other;
    return {IoStatus::Failed, 0};
  }
  s.outgoing.append(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
  return {IoStatus::Done, count};
}

void TlsSession::shutdown() {
  State& s = *state_;
  if (s.handshake == TlsState::Done && !s.shut) {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc desc{SECBUFFER_VERSION, 1, &token};
    if (ApplyControlToken(&s.context, &desc) == SEC_E_OK) {
      s.incoming.clear();
      SecBuffer out[1] = {};
      out[0].BufferType = SECBUFFER_TOKEN;
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
      unsigned long attributes = 0;
      InitializeSecurityContextA(&s.credentials, &s.context,
                                 s.serverName.empty() ? nullptr : s.serverName.data(),
                                 requestFlags, 0, 0, nullptr, 0, nullptr, &outDesc, &attributes,
                                 nullptr);
      s.keepTokens(out, 1);
    }
  }
  s.shut = true;
}

std::string TlsSession::peerCertificate() const {
  State& s = *state_;
  if (s.handshake != TlsState::Done) return {};
  PCCERT_CONTEXT certificate = nullptr;
  if (QueryContextAttributesA(&s.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
          SEC_E_OK ||
      certificate == nullptr) {
    return {};
  }
  std::string der(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                  certificate->cbCertEncoded);
  CertFreeCertificateContext(certificate);
  return der;
}

TlsFailure TlsSession::failure() const { return state_->failure; }

}  // namespace corvane::platform
