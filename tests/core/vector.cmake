server_add_test(core_vector_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/vector_test.cpp LIBS servercore)
