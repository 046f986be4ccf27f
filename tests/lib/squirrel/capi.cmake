# The C API tests (with the ABI test's plain-C module, built only against
# squirrel.h and loaded with dlopen) and the compiler fuzzer.
add_library(sq_abi_module MODULE ${CMAKE_CURRENT_LIST_DIR}/abi_module.c)
target_include_directories(sq_abi_module PRIVATE ${PROJECT_SOURCE_DIR}/lib/squirrel/include)
server_warnings(sq_abi_module)
server_add_test(squirrel_capi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capi_test.cpp LIBS squirrel ${CMAKE_DL_LIBS})
target_include_directories(squirrel_capi_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(squirrel_capi_test PRIVATE SQ_ABI_MODULE_PATH="$<TARGET_FILE:sq_abi_module>")
add_dependencies(squirrel_capi_test sq_abi_module)
server_add_fuzzer(squirrel_compiler_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/compiler_fuzz.cpp LIBS squirrel SECONDS 30
                  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/cases)
