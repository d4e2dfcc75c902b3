# Run by CPack after it has installed the files into its staging folder: the package adds the
# marker that tells the program it belongs to the package manager (see isPackagedCopy() in
# src/core/paths.h). Plain `cmake --install` copies never get it.
file(GLOB_RECURSE tallivo_programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/tallivo")
list(LENGTH tallivo_programs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged program, found: ${tallivo_programs}")
endif()
get_filename_component(tallivo_prefix "${tallivo_programs}" DIRECTORY)
get_filename_component(tallivo_prefix "${tallivo_prefix}" DIRECTORY)
if(NOT IS_DIRECTORY "${tallivo_prefix}/share/tallivo")
  message(FATAL_ERROR "no share/tallivo beside ${tallivo_programs}")
endif()
file(WRITE "${tallivo_prefix}/share/tallivo/packaged" "deb\n")
