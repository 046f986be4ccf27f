# Flags and helpers shared by every target of the build.

if(SERVER_SANITIZE)
  set(SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${SANITIZE_FLAGS})
  add_link_options(${SANITIZE_FLAGS})
endif()

find_package(Threads REQUIRED)

# System libraries from Debian's packages. Linked by name so that the i386
# build picks the i386 copies.
set(SERVER_SYSTEM_LIBS tinyxml z ssl crypto Threads::Threads ${CMAKE_DL_LIBS})

# Warnings on, for our own targets only.
function(server_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# server_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# A GoogleTest program and its CTest entry; tests run from the test's own
# binary directory, with SERVER_TEST_DATA naming tests/data.
# Without SERVER_TESTS (the fuzz build) the test is a target that is never
# built, so that a group file may still set its properties.
function(server_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT SERVER_TESTS)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SERVER_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    SERVER_BINARY_DIR="${PROJECT_BINARY_DIR}")
  server_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# server_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>] [SECONDS <n>])
# A libFuzzer target, built only with -DSERVER_FUZZ=ON (clang), and a CTest
# entry labelled "fuzz" that runs it for a bounded time.
if(SERVER_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
function(server_add_fuzzer name)
  if(NOT SERVER_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # With a seed corpus (CORPUS <dir>), the fuzzer starts from it and writes
  # what it finds into a directory of the build, never into the sources.
  set(F_CORPUS_ARGS)
  if(F_CORPUS)
    set(F_CORPUS_ARGS -create_missing_dirs=1 ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${F_CORPUS_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
