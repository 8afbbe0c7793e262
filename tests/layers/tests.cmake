# The layers of the source tree and the ladder of the game's folders.
add_test(NAME source_layers COMMAND ${CMAKE_CURRENT_LIST_DIR}/layers_test.sh ${PROJECT_SOURCE_DIR})
