# The level benchmark runs headless with the suite and prints its figures (frame cost beside
# raw Bullet, peak memory); under Xvfb, `level_bench --window` adds draw calls and triangles.
if(FLYCAR_BUILD_BENCH)
  add_test(NAME level_bench COMMAND level_bench)
  set_tests_properties(level_bench PROPERTIES LABELS "bench" TIMEOUT 300)
endif()
