server_add_test(raknet_filelisttransfer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/filelisttransfer_test.cpp LIBS raknet)
# Its seeds are written by raknet_fuzz_seed_writer (stream.cmake).
server_add_fuzzer(raknet_filelisttransfer_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/filelisttransfer_fuzz.cpp LIBS raknet SECONDS 20
  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/raknet/filelisttransfer_corpus)
