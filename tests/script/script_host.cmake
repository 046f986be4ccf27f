server_add_test(script_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp LIBS servercore)
server_add_test(script_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp LIBS servercore)
server_add_test(script_packages_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/packages_test.cpp LIBS servercore)
server_add_test(script_api_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_test.cpp LIBS servercore)

# The test modules: one plain C source compiled against squirrel.h only, in
# four variants, into the modules test's own Modules/ folder.
if(SERVER_TESTS)
  set(SCRIPT_TEST_MODULES)
  foreach(variant "testmodule;" "failmodule;MODULE_LOAD_RESULT=1" "keptmodule;MODULE_NO_UNLOAD" "nopulsemodule;MODULE_NO_PULSE")
    list(GET variant 0 module)
    list(GET variant 1 definition)
    add_library(script_${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/test_module/test_module.c)
    set_target_properties(script_${module} PROPERTIES OUTPUT_NAME ${module} PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Modules C_VISIBILITY_PRESET hidden)
    target_include_directories(script_${module} PRIVATE ${PROJECT_SOURCE_DIR}/lib/squirrel/include)
    if(definition)
      target_compile_definitions(script_${module} PRIVATE ${definition})
    endif()
    server_warnings(script_${module})
    list(APPEND SCRIPT_TEST_MODULES script_${module})
  endforeach()
  server_add_test(script_modules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules_test.cpp LIBS servercore)
  target_compile_definitions(script_modules_test PRIVATE SCRIPT_TEST_MODULES="${CMAKE_CURRENT_BINARY_DIR}/Modules")
  add_dependencies(script_modules_test ${SCRIPT_TEST_MODULES} hashing)
endif()
server_add_test(script_content_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_test.cpp LIBS servercore)
server_add_test(script_threads_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp LIBS servercore)
server_add_test(script_end_to_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end_test.cpp LIBS servercore)
add_dependencies(script_end_to_end_test server server_folder hashing)  # runs the ready server folder

# The benchmark program: prints its figures; not a test.
if(SERVER_TESTS)
  add_executable(script_bench ${CMAKE_CURRENT_LIST_DIR}/bench/script_bench.cpp)
  target_link_libraries(script_bench PRIVATE servercore)
  server_warnings(script_bench)
endif()
