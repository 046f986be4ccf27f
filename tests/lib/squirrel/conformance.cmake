# The conformance cases: script files under tests/data/lib/squirrel/cases, run by
# one program with one CTest entry per group directory (and one for the case files).
set(SQCASES_DIR ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/cases)
set(SQCASES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/conformance_test.cpp ${CMAKE_CURRENT_LIST_DIR}/register_libs.cpp)
if(NOT SERVER_TESTS)
  add_library(squirrel_conformance_test OBJECT EXCLUDE_FROM_ALL ${SQCASES_SOURCES})
  return()
endif()
add_executable(squirrel_conformance_test ${SQCASES_SOURCES})
target_link_libraries(squirrel_conformance_test PRIVATE squirrel GTest::gtest)
target_compile_definitions(squirrel_conformance_test PRIVATE
  SERVER_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
  SERVER_BINARY_DIR="${PROJECT_BINARY_DIR}"
  SQ_PROGRAM="$<TARGET_FILE:sq>")
add_dependencies(squirrel_conformance_test sq)
server_warnings(squirrel_conformance_test)
add_test(NAME squirrel_cases_files COMMAND squirrel_conformance_test --gtest_filter=CaseFiles.*)
file(GLOB SQCASES_GROUPS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${SQCASES_DIR}/*)
list(SORT SQCASES_GROUPS)
foreach(dir ${SQCASES_GROUPS})
  if(IS_DIRECTORY ${dir})
    get_filename_component(group ${dir} NAME)
    add_test(NAME squirrel_cases_${group} COMMAND squirrel_conformance_test --gtest_filter=${group}.*)
    set_tests_properties(squirrel_cases_${group} PROPERTIES TIMEOUT 120)
  endif()
endforeach()
add_test(NAME squirrel_cases_sq COMMAND squirrel_conformance_test --gtest_filter=SqProgram.*)
set_tests_properties(squirrel_cases_files squirrel_cases_sq PROPERTIES TIMEOUT 120)
