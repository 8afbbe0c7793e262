# The scenario test runs the real executable headless with an automation script.
if(TARGET test_integration)
  add_dependencies(test_integration flycar)
  target_compile_definitions(test_integration PRIVATE FLYCAR_EXE="$<TARGET_FILE:flycar>")
endif()

# The start-up scenario serves the demo design data from an in-process sheet server.
if(TARGET test_integration)
  target_link_libraries(test_integration PRIVATE flycar_sheet_server)
endif()
