# GUI smoke test: runs the flycar executable under Xvfb (label "gui").
flycar_test(test_gui gui LABELS gui)
if(TARGET test_gui)
  add_dependencies(test_gui flycar)
  target_compile_definitions(test_gui PRIVATE FLYCAR_EXE="$<TARGET_FILE:flycar>")
  # The font atlas's test looks into ImGui's fonts.
  target_include_directories(test_gui SYSTEM PRIVATE $<TARGET_PROPERTY:PkgConfig::IMGUI,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
