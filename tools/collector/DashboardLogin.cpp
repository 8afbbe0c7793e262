/*
 * Checks HTTP Basic logins against one password. The constructor reduces the password to a SHA-256
 * digest, and an offered header is decoded, cut at the colon, hashed the same way and compared
 * digest to digest.
 */
#include "tools/collector/DashboardLogin.h"

#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace flycar::tools {
namespace {

std::array<unsigned char, 32> Digest(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

// Standard base64 (with padding); false when the text is not.
bool DecodeBase64(std::string_view text, std::string& out) {
  // Four characters carry three bytes, so other lengths are not padded base64.
  if (text.empty() || text.size() % 4 != 0) return false;
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // "Ong=" decodes to n = 3, and its one '=' brings the size to 2, giving ":x".
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  out.assign(reinterpret_cast<const char*>(bytes.data()), size);
  return true;
}

}  // namespace

DashboardLogin::DashboardLogin(std::string_view password) : digest_(Digest(password)) {}

bool DashboardLogin::Allows(std::string_view authorization) const {
  constexpr std::string_view basic = "Basic ";
  if (authorization.substr(0, basic.size()) != basic) return false;
  std::string pair;
  if (!DecodeBase64(authorization.substr(basic.size()), pair)) return false;
  // The first colon ends the user name, so "a:b:c" offers the password "b:c".
  const std::size_t colon = pair.find(':');
  if (colon == std::string::npos) return false;
  const auto given = Digest(std::string_view(pair).substr(colon + 1));
  // The decoded pair holds the password in plain text, so it is wiped once hashed.
  OPENSSL_cleanse(pair.data(), pair.size());
  return CRYPTO_memcmp(given.data(), digest_.data(), digest_.size()) == 0;
}

std::string DashboardLogin::Challenge() {
  return "Basic realm=\"" + std::string(kRealm) + "\", charset=\"UTF-8\"";
}

}  // namespace flycar::tools
