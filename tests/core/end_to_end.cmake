server_add_test(core_end_to_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end_test.cpp LIBS servercore)
add_dependencies(core_end_to_end_test server)  # runs the built program
