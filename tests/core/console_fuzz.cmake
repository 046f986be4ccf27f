server_add_fuzzer(core_console_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_fuzz.cpp LIBS servercore SECONDS 20)
