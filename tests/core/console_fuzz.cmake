# Seeds: every line of the default server.conf, as a server.conf line ('0')
# and as a typed line ('1').
server_add_fuzzer(core_console_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_fuzz.cpp LIBS servercore SECONDS 20
                  SEED_LINES ${PROJECT_SOURCE_DIR}/core/server.conf.default SEED_PREFIXES 0 1)
