# Warnings as errors on our own code only; Qt's and the system's headers stay as they are.
function(cvm_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# cvm_test_environment(name [CHROMIUM] VAR=value ...): sets a test's environment. Sanitized builds
# leave the leaks of system libraries we do not own (tests/sanitizer.supp) and Chromium's own
# sized deletes out of the report; everything else, the windows a suite opened included, must be
# freed by the time the suite ends.
function(cvm_test_environment name)
    cmake_parse_arguments(E "CHROMIUM" "" "" ${ARGN})
    set(env ${E_UNPARSED_ARGUMENTS})
    if(CVM_SANITIZE)
        set(lsan "suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer.supp")
        # Chromium's code keeps no frame pointers: the fast unwinder stops at its first frame,
        # and its leaks then carry no library name for the suppressions to match.
        if(E_CHROMIUM)
            string(APPEND lsan ":fast_unwind_on_malloc=0")
        endif()
        list(APPEND env "LSAN_OPTIONS=${lsan}" "ASAN_OPTIONS=new_delete_type_mismatch=0"
             "UBSAN_OPTIONS=print_stacktrace=1")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# cvm_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [GUI] [WEBENGINE] [TIMEOUT seconds])
# One QtTest executable registered with CTest. GUI suites run on the offscreen platform,
# WEBENGINE suites under xvfb-run, because Chromium wants a real display server.
function(cvm_add_test)
    cmake_parse_arguments(T "GUI;WEBENGINE" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(T_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "cvm_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # A suite on QTest's own main would let Qt warnings pass (tests/support/TestMain.h).
    foreach(source ${T_SOURCES})
        file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
        if(text MATCHES "QTEST_(GUILESS_|APPLESS_)?MAIN\\(")
            message(FATAL_ERROR "${source}: use CVM_TEST_MAIN or CVM_TEST_GUILESS_MAIN (support/TestMain.h)")
        endif()
    endforeach()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test cvm_testsupport ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE CVM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 CVM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    cvm_warnings(${T_NAME})
    if(T_WEBENGINE)
        add_test(NAME ${T_NAME} COMMAND xvfb-run -a $<TARGET_FILE:${T_NAME}>)
        cvm_test_environment(${T_NAME} CHROMIUM "QTWEBENGINE_DISABLE_SANDBOX=1")
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        # No Chromium in the suites that need no web pages: the page windows fall back to their
        # picture.
        cvm_test_environment(${T_NAME} "QT_QPA_PLATFORM=offscreen" "CVM_NO_WEBENGINE=1")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# cvm_add_subfolders([EXCEPT name ...]): adds every subfolder of the current folder that has a
# CMakeLists.txt, in name order, leaving out the ones named.
function(cvm_add_subfolders)
    cmake_parse_arguments(S "" "" "EXCEPT" ${ARGN})
    if(S_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "cvm_add_subfolders: unknown arguments ${S_UNPARSED_ARGUMENTS}")
    endif()
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(NOT child IN_LIST S_EXCEPT AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
