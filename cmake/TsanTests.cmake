# CTest registration of the ThreadSanitizer run, built in a tree of its own by scripts/test.sh.
# A race report makes the sanitiser stop the run with a non-zero exit, which fails the test.
set(MOSSGLEN_TSAN_TEST "" CACHE FILEPATH "Built ThreadSanitizer display feed test to run")

if(MOSSGLEN_TSAN_TEST)
    add_test(NAME display_feed_thread_sanitizer COMMAND "${MOSSGLEN_TSAN_TEST}")
    set_tests_properties(display_feed_thread_sanitizer PROPERTIES
        LABELS tsan
        TIMEOUT 180
        ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
