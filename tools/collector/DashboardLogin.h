#pragma once
#include <array>
#include <string>
#include <string_view>

namespace flycar::tools {

// The dashboard's login: HTTP Basic with the deployment's dashboard password (any user name, so
// a browser's login prompt works as it is). Only a digest of the password is kept, and an
// answer is checked against it in constant time, whatever its length.
class DashboardLogin {
 public:
  // The realm the browser's prompt names.
  static constexpr std::string_view kRealm = "Flycar City analytics";

  explicit DashboardLogin(std::string_view password);

  // Whether an Authorization header ("Basic BASE64(user:password)") carries the password.
  bool Allows(std::string_view authorization) const;
  // The WWW-Authenticate header of a refusal.
  static std::string Challenge();

 private:
  std::array<unsigned char, 32> digest_{};
};

}  // namespace flycar::tools
