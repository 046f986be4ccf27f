server_add_test(world_name_tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/name_tables_test.cpp LIBS servercore)
server_add_test(world_utilities_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_utilities_test.cpp LIBS servercore)
