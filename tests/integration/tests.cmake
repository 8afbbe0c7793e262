# The level benchmark runs headless with the suite and prints its figures (frame cost beside
# raw Bullet, peak memory); under Xvfb, `level_bench --window` adds draw calls and triangles.
if(FLYCAR_BUILD_BENCH)
  add_test(NAME level_bench COMMAND level_bench)
  set_tests_properties(level_bench PROPERTIES LABELS "bench" TIMEOUT 300)
  # From launch to the menu against the demo sheet server, and the menu's frame cost.
  add_test(NAME startup_bench COMMAND startup_bench)
  set_tests_properties(startup_bench PROPERTIES LABELS "bench" TIMEOUT 300)
endif()

# The scenario test runs the real executable headless with an automation script.
if(TARGET test_integration)
  add_dependencies(test_integration flycar)
  target_compile_definitions(test_integration PRIVATE FLYCAR_EXE="$<TARGET_FILE:flycar>")
endif()

# The start-up scenario serves the demo design data from an in-process sheet server.
if(TARGET test_integration)
  target_link_libraries(test_integration PRIVATE flycar_sheet_server)
endif()
