# GUI smoke test: runs the flycar executable under Xvfb (label "gui").
flycar_test(test_gui gui LABELS gui)
if(TARGET test_gui)
  add_dependencies(test_gui flycar)
  target_compile_definitions(test_gui PRIVATE FLYCAR_EXE="$<TARGET_FILE:flycar>")
endif()
