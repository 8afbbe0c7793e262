#pragma once

namespace flycar {

// libcurl, loaded when the game first needs it rather than with the program. With the libraries
// it links (TLS, HTTP/2, SSH, Kerberos, LDAP and more: about 25) it takes several milliseconds
// to map and bind, which the first frame need not wait for: no transfer starts before it. The
// curl functions the game calls, as <curl/curl.h> declares them, are defined in CurlLibrary.cpp
// and forward to the loaded library. Where it cannot be loaded that is said once in the log,
// every transfer fails to start (as without a network) and the game goes on.
class CurlLibrary {
 public:
  // Starts loading libcurl on a worker thread (the frame loop asks after the first frame).
  static void LoadSoon();
  // Loads it now unless it is loaded (waiting for a load under way); false if it cannot be.
  static bool Load();
  // A function of the TLS library libcurl was loaded with (for the extra certificates of
  // Http::SetCaFile), or null: `library` is its file name, "libssl.so.3" or "libcrypto.so.3".
  static void* TlsFunction(const char* library, const char* name);
};

}  // namespace flycar
