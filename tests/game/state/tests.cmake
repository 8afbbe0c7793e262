# The purchase crash-safety run (menu and unlock offer, SIGKILL and a filling disk) prints its
# figures and fails when a purchase is found half done.
if(FLYCAR_BUILD_BENCH)
  add_test(NAME purchase_crash_bench COMMAND purchase_crash_bench --quick)
  set_tests_properties(purchase_crash_bench PROPERTIES LABELS bench TIMEOUT 300)
endif()
