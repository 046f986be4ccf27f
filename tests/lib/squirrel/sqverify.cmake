# The verifier of loaded closures: compiled code always passes it, damaged code is refused.
server_add_test(sqverify_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqverify_test.cpp LIBS squirrel)
if(SERVER_TESTS)
  target_include_directories(sqverify_test PRIVATE ${PROJECT_SOURCE_DIR}/lib/squirrel)
endif()
