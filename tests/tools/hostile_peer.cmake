# The hostile-peer tool against live peers and TCP listeners on loopback.
server_add_test(tools_hostile_peer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_peer_test.cpp LIBS raknet_internals)
if(TARGET hostile_peer)
  add_dependencies(tools_hostile_peer_test hostile_peer)
endif()
