# Tests of the standard libraries, the error handlers and closure serialisation.
server_add_test(sqstd_rex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_rex_test.cpp LIBS squirrel)
server_add_test(sqstd_lib_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_lib_test.cpp LIBS squirrel)
server_add_test(sqstd_aux_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_aux_test.cpp LIBS squirrel)
server_add_test(sqstd_closureio_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_closureio_test.cpp LIBS squirrel)
# Regexp seeds: a pattern, a NUL and a subject; a pattern alone for the compile errors.
server_add_fuzzer(sqstd_rex_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_rex_fuzz.cpp LIBS squirrel SECONDS 10
                  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/fuzz/rex)
server_add_fuzzer(sqstd_closureio_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_closureio_fuzz.cpp LIBS squirrel SECONDS 10
                  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/squirrel/fuzz/closures)
