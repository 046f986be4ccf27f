server_add_test(raknet_bitstream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bitstream_test.cpp LIBS raknet)
server_add_test(raknet_stringcompressor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stringcompressor_test.cpp LIBS raknet z)
server_add_test(raknet_types_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/types_test.cpp LIBS raknet_internals)
server_add_fuzzer(raknet_stream_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_fuzz.cpp LIBS raknet SECONDS 30
  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/raknet/stream_corpus)
# The stream sources once more, built for the other wire byte order.
set(RAKNET_DIR ${PROJECT_SOURCE_DIR}/lib/raknet)
server_add_test(raknet_bitstream_swap_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bitstream_swap_test.cpp
  ${RAKNET_DIR}/BitStream.cpp ${RAKNET_DIR}/RakNetTypes.cpp ${RAKNET_DIR}/StringCompressor.cpp
  ${RAKNET_DIR}/HuffmanEncodingTree.cpp)
target_include_directories(raknet_bitstream_swap_test PRIVATE ${RAKNET_DIR}/include ${RAKNET_DIR})
target_compile_definitions(raknet_bitstream_swap_test PRIVATE RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE=0)
# Writes the seed corpora of the stream and file-list transfer fuzzers (run by
# hand: raknet_fuzz_seed_writer tests/data/lib/raknet).
add_executable(raknet_fuzz_seed_writer ${CMAKE_CURRENT_LIST_DIR}/fuzz_seed_writer.cpp)
target_link_libraries(raknet_fuzz_seed_writer PRIVATE raknet)
server_warnings(raknet_fuzz_seed_writer)
