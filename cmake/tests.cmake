# The rules every test keeps, the program's and the tooling's alike.

# A hung test fails by name when its time runs out, soon enough that a
# hang fails its gate within minutes (the dev gate in 80 s on 15 cores,
# measured). With all of CI on two cores of a 15-core machine and the other
# 13 kept busy, the slowest test took 23 s, half the default.
# Its default may come from the environment, which is all a run of the
# README's commands can set.
set(mancala_board_timeout 45)
if(DEFINED ENV{MANCALA_BOARD_TEST_TIMEOUT})
    set(mancala_board_timeout $ENV{MANCALA_BOARD_TEST_TIMEOUT})
endif()
set(MANCALA_BOARD_TEST_TIMEOUT ${mancala_board_timeout} CACHE STRING "Seconds each test may take before it fails as hung")
if(NOT MANCALA_BOARD_TEST_TIMEOUT MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "MANCALA_BOARD_TEST_TIMEOUT is '${MANCALA_BOARD_TEST_TIMEOUT}'; give a whole number of seconds")
endif()

# Each test gets a TMPDIR of its own in the build tree, tests/tmp/TEST, so
# that whatever a test leaves behind is found, and named, by the test that
# left it (tests.nothing_left, below, looks there).
set(mancala_board_test_tmp ${PROJECT_BINARY_DIR}/tests/tmp)

# mancala_board_test_rules(): called first in a folder that adds tests, it
# gives each of them, once the folder is read, the timeout and its TMPDIR:
# every test the folder adds, so that none can be left out. Each needs the
# fixture whose cleanup, tests.nothing_left, CTest runs after them all.
function(mancala_board_test_rules)
    cmake_language(DEFER CALL mancala_board_apply_test_rules)
endfunction()
function(mancala_board_apply_test_rules)
    set_property(GLOBAL APPEND PROPERTY mancala_board_ruled_dirs ${CMAKE_CURRENT_SOURCE_DIR})
    get_directory_property(tests TESTS)
    foreach(test IN LISTS tests)
        file(MAKE_DIRECTORY ${mancala_board_test_tmp}/${test})
        set_tests_properties(${test} PROPERTIES TIMEOUT ${MANCALA_BOARD_TEST_TIMEOUT})
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TMPDIR=${mancala_board_test_tmp}/${test})
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED mancala_board_tmp)
    endforeach()
endfunction()

# What a test leaves in its TMPDIR fails this one, named by its folder, and
# is removed, so that the next run starts from empty folders.
add_test(NAME tests.nothing_left COMMAND find ${mancala_board_test_tmp} -mindepth 2 -print -delete)
set_tests_properties(tests.nothing_left PROPERTIES
    FIXTURES_CLEANUP mancala_board_tmp FAIL_REGULAR_EXPRESSION "." TIMEOUT ${MANCALA_BOARD_TEST_TIMEOUT})
set_property(GLOBAL APPEND PROPERTY mancala_board_ruled_dirs ${CMAKE_CURRENT_SOURCE_DIR})

# Once the whole tree is read, a folder that adds a test without the rules
# stops the configure, naming it: its tests would share the caller's TMPDIR
# and could hang for ever.
function(mancala_board_check_test_rules dir)
    get_directory_property(tests DIRECTORY ${dir} TESTS)
    get_property(ruled GLOBAL PROPERTY mancala_board_ruled_dirs)
    if(tests AND NOT dir IN_LIST ruled)
        message(FATAL_ERROR "${dir} adds tests without mancala_board_test_rules(), so they have no timeout and no "
            "TMPDIR of their own: ${tests}")
    endif()
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        mancala_board_check_test_rules(${sub})
    endforeach()
endfunction()
cmake_language(DEFER CALL mancala_board_check_test_rules ${CMAKE_CURRENT_SOURCE_DIR})
