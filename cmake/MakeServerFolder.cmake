# Lays out a ready-to-run server folder: the program, a default server.conf
# (only when there is none) and the folders the server reads from.
file(MAKE_DIRECTORY ${FOLDER}/Scripts ${FOLDER}/Modules ${FOLDER}/Logs ${FOLDER}/QN/data)
file(COPY_FILE ${PROGRAM} ${FOLDER}/server ONLY_IF_DIFFERENT)
if(NOT EXISTS ${FOLDER}/server.conf AND EXISTS ${DEFAULT_CONF})
  file(COPY_FILE ${DEFAULT_CONF} ${FOLDER}/server.conf)
endif()
