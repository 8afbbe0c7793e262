# Network tests serve from an in-process cpp-httplib server (tests/engine/services/TestServer.h).
foreach(t test_services test_sheets test_designdata)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
  endif()
endforeach()

# The makers' tools: the sheet server through the feed client, the analytics collector.
file(GLOB tool_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(tool_test_sources)
  add_executable(test_tools ${tool_test_sources})
  target_link_libraries(test_tools PRIVATE flycar_sheet_server flycar_collector flycar_collector_load
    flycar_test_support GTest::gtest_main)
  target_compile_definitions(test_tools PRIVATE FLYCAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SHEET_SERVER_PROGRAM="$<TARGET_FILE:sheet-server>" COLLECTOR_PROGRAM="$<TARGET_FILE:collector>"
    COLLECTOR_WEB_DIR="${PROJECT_BINARY_DIR}/tools/collector/web" FLYCAR_EXE="$<TARGET_FILE:flycar>")
  add_dependencies(test_tools sheet-server collector flycar)
  flycar_warnings(test_tools)
  gtest_discover_tests(test_tools DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
