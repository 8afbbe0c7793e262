# The settings crash-safety run prints its figures (rounds, acknowledged writes lost, damage
# reports) and fails when an acknowledged write is lost.
if(FLYCAR_BUILD_BENCH)
  add_test(NAME settings_crash_bench COMMAND settings_crash_bench 1000)
  set_tests_properties(settings_crash_bench PROPERTIES LABELS bench TIMEOUT 300)
endif()
