# The physics benchmark prints its figures (our layer beside raw Bullet, the segment move) in
# every full test run; it checks nothing.
if(FLYCAR_BUILD_BENCH)
  add_test(NAME physics_bench COMMAND physics_bench --quick)
  set_tests_properties(physics_bench PROPERTIES LABELS bench TIMEOUT 300)
endif()
