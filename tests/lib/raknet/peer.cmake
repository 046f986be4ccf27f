# The UDP peer: wire layouts against captured vectors, the reliability layer,
# and two peers talking over loopback (clean and lossy).
server_add_test(raknet_peer_wire_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_wire_test.cpp LIBS raknet_internals)
server_add_test(raknet_peer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_test.cpp LIBS raknet_internals)
server_add_fuzzer(raknet_peer_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_fuzzer.cpp LIBS raknet_internals SECONDS 60
  SEEDS ${PROJECT_SOURCE_DIR}/tests/data/lib/raknet/peer_corpus)
# Writes that seed corpus from a live loopback session (run by hand:
# raknet_peer_corpus_capture tests/data/lib/raknet/peer_corpus).
add_executable(raknet_peer_corpus_capture ${CMAKE_CURRENT_LIST_DIR}/peer_corpus_capture.cpp)
target_link_libraries(raknet_peer_corpus_capture PRIVATE raknet_internals)
server_warnings(raknet_peer_corpus_capture)
