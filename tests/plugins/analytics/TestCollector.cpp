/*
 * Runs a small HTTPS server inside the test process that records what is posted to it and answers
 * as the test has told it to. The constructor makes a certificate, binds a free local port and
 * returns once the server is running, so a client can connect at once. Requests are handled on the
 * server's threads while the test reads results and changes answers from its own, so both sides
 * take the same mutex.
 */
#include "TestCollector.h"

#include <stdexcept>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace flycar::test {
namespace {

// The certificate is named as both issuer and subject because it signs itself. X509_add_ext stores
// a copy, so the extension made here is freed afterwards.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed P-256 certificate for 127.0.0.1, valid for a day, usable as its own authority.
void MakeCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("cannot make a test key");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starting an hour back keeps a small clock difference from making the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  // Clients compare an IP address in the URL with this entry, so the common name alone would not
  // be enough.
  AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
  // The signature covers all the fields set above, so it has to come last.
  X509_sign(cert, key, EVP_sha256());
  BIO* out = BIO_new_file(certFile.c_str(), "w");
  PEM_write_bio_X509(out, cert);
  BIO_free(out);
  out = BIO_new_file(keyFile.c_str(), "w");
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace

TestCollector::TestCollector(const std::filesystem::path& folder)
    : certFile_(folder / "collector-cert.pem"), keyFile_(folder / "collector-key.pem") {
  MakeCertificate(certFile_, keyFile_);
  server_ = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
  server_->Post("/collect", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // Noted before any answer is chosen, so ports() has an entry for refused requests too, while
    // bodies() may not.
    ports_.push_back(request.remote_port);
    // This comes before the queued answers and does not use one up. An empty marker is ruled out
    // first, because it would be found in every body.
    if (!refuseMarker_.empty() && request.body.find(refuseMarker_) != std::string::npos) {
      response.status = 400;
      return;
    }
    if (!next_.empty()) {
      response.status = next_.front();
      next_.pop_front();
      if (response.status != 200) return;
    } else {
      // The standing status does not stop the body from being recorded, even if it is a failure
      // such as 503; a failing queued status does.
      response.status = status_;
    }
    bodies_.push_back(request.body);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test collector");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TestCollector::~TestCollector() { Stop(); }

std::string TestCollector::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/collect"; }

std::vector<std::string> TestCollector::bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

void TestCollector::SetStatus(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

// Replaces any answers still waiting. Each request that is not refused by the marker takes one,
// from the front.
void TestCollector::AnswerNext(std::vector<int> statuses) {
  std::lock_guard lock(mutex_);
  next_.assign(statuses.begin(), statuses.end());
}

void TestCollector::RefuseBodiesContaining(std::string marker) {
  std::lock_guard lock(mutex_);
  refuseMarker_ = std::move(marker);
}

std::vector<int> TestCollector::ports() const {
  std::lock_guard lock(mutex_);
  return ports_;
}

// Can be called twice, as when a test stops the collector and the destructor follows: after the
// join the thread is no longer joinable. The server is told to stop first, or the join would wait
// for a loop that does not end.
void TestCollector::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace flycar::test
