server_add_test(raknet_filelist_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/filelist_test.cpp LIBS raknet)
