# The executable from the outside.
add_test(NAME flycar_cli COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_test.sh $<TARGET_FILE:flycar>)
set_tests_properties(flycar_cli PROPERTIES TIMEOUT 300)
