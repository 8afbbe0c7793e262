# The executable from the outside.
add_test(NAME flycar_cli COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh $<TARGET_FILE:flycar>)
set_tests_properties(flycar_cli PROPERTIES TIMEOUT 300)

# A desktop install into a temporary prefix, run headless from there.
add_test(NAME flycar_install COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(flycar_install PROPERTIES TIMEOUT 300)
