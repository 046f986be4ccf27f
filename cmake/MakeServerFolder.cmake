# Lays out a ready-to-run server folder: the program, a default server.conf
# (only when there is none) and the folders the server reads from.
file(MAKE_DIRECTORY ${FOLDER}/Scripts ${FOLDER}/Modules ${FOLDER}/Logs ${FOLDER}/QN/data)
file(COPY_FILE ${PROGRAM} ${FOLDER}/server ONLY_IF_DIFFERENT)
if(NOT EXISTS ${FOLDER}/server.conf AND EXISTS ${DEFAULT_CONF})
  file(COPY_FILE ${DEFAULT_CONF} ${FOLDER}/server.conf)
endif()
# The example game mode and the content file that lists it, each file only
# when the folder does not have it yet.
if(EXAMPLE AND IS_DIRECTORY ${EXAMPLE})
  file(GLOB_RECURSE example_files RELATIVE ${EXAMPLE} ${EXAMPLE}/*)
  foreach(example_file ${example_files})
    if(NOT EXISTS ${FOLDER}/${example_file})
      get_filename_component(example_dir ${FOLDER}/${example_file} DIRECTORY)
      file(MAKE_DIRECTORY ${example_dir})
      file(COPY_FILE ${EXAMPLE}/${example_file} ${FOLDER}/${example_file})
    endif()
  endforeach()
endif()
