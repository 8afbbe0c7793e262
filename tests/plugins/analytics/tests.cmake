# The analytics SDK tests run a local HTTPS collector (cpp-httplib on OpenSSL) with a
# certificate made at test time.
if(TARGET test_analytics_sdk)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(test_analytics_sdk PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()
