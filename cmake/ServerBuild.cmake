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

# Warnings on, for our own targets only; errors with -DSERVER_WERROR=ON (the
# CI builds).
function(server_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SERVER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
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

# server_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>] [SECONDS <n>]
#                   [SEEDS <files or folders...>] [SEED_LINES <files...>]
#                   [SEED_PREFIXES <texts...>])
# A libFuzzer target, built only with -DSERVER_FUZZ=ON (clang), and a CTest
# entry labelled "fuzz" that runs it for a bounded time. It starts from a seed
# corpus: each file of SEEDS (folders: every file in them) is one input, and
# each line of a SEED_LINES file is one input of its own (once with each of
# SEED_PREFIXES before it). New inputs go to a working corpus in the build
# folder.
if(SERVER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzzers need clang: configure with CC=clang CXX=clang++ "
                        "(found ${CMAKE_CXX_COMPILER_ID}).")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
function(server_add_fuzzer name)
  if(NOT SERVER_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;SEEDS;SEED_LINES;SEED_PREFIXES" ${ARGN})
  if(NOT F_SEED_PREFIXES)
    set(F_SEED_PREFIXES "<none>")
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)

  set(seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(REMOVE_RECURSE ${seeds})
  file(MAKE_DIRECTORY ${seeds} ${corpus})
  set(count 0)
  foreach(seed ${F_SEEDS})
    if(IS_DIRECTORY ${seed})
      file(GLOB_RECURSE files LIST_DIRECTORIES false ${seed}/*)
    else()
      set(files ${seed})
    endif()
    foreach(file ${files})
      math(EXPR count "${count} + 1")
      configure_file(${file} ${seeds}/seed-${count} COPYONLY)
    endforeach()
  endforeach()
  foreach(file ${F_SEED_LINES})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines)
    foreach(line IN LISTS lines)
      foreach(prefix IN LISTS F_SEED_PREFIXES)
        if(prefix STREQUAL "<none>")
          set(prefix "")
        endif()
        math(EXPR count "${count} + 1")
        file(WRITE ${seeds}/line-${count} "${prefix}${line}\n")
      endforeach()
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(WARNING "Fuzzer ${name} has no seeds and starts from empty input: give it SEEDS or SEED_LINES.")
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${corpus} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
