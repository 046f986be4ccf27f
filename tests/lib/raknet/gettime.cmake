server_add_test(raknet_gettime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gettime_test.cpp LIBS raknet)
