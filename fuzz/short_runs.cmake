# The short fuzz runs of the tests (label fuzz): fuzz/run.sh builds its clang
# configuration under this build tree, incrementally, and runs each target for
# a few seconds; a finding fails the test.
add_test(NAME fuzz_short
         COMMAND ${PROJECT_SOURCE_DIR}/fuzz/run.sh --short --build-dir ${CMAKE_BINARY_DIR}/fuzz-clang)
set_tests_properties(fuzz_short PROPERTIES PROCESSORS 3)
talvo_guarded(fuzz_short 300 fuzz)
