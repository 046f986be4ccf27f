# Tests of the standard libraries, the error handlers and closure serialisation.
server_add_test(sqstd_rex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqstd_rex_test.cpp LIBS squirrel)
