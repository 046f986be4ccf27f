server_add_test(raknet_bitstream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bitstream_test.cpp LIBS raknet)
server_add_test(raknet_stringcompressor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stringcompressor_test.cpp LIBS raknet z)
server_add_test(raknet_types_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/types_test.cpp LIBS raknet)
server_add_fuzzer(raknet_stream_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_fuzz.cpp LIBS raknet SECONDS 30)
