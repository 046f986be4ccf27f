server_add_test(raknet_filelisttransfer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/filelisttransfer_test.cpp LIBS raknet)
