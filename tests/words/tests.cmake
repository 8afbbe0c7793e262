# The shipped catalogues pass gettext's own check (the format translators' tools read).
find_program(MSGFMT msgfmt)
if(MSGFMT)
  foreach(language de es)
    add_test(NAME words_msgfmt_${language}
             COMMAND ${MSGFMT} --check-format --check-header -o /dev/null ${PROJECT_SOURCE_DIR}/content/words/${language}.po)
  endforeach()
endif()
