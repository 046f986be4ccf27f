# The base library's host-facing paths: print/error routing and compile errors of compilestring.
server_add_test(sqbase_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqbase_test.cpp LIBS squirrel)
