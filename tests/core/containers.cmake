server_add_test(core_containers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/containers_test.cpp LIBS servercore)
