# Run by CPack after it has installed the files into its staging folder: the package adds the
# marker that tells the program it belongs to the package manager (see isPackagedCopy()).
file(GLOB_RECURSE tallivo_program "${CPACK_TEMPORARY_DIRECTORY}/*/bin/tallivo")
message(STATUS "staging: ${CPACK_TEMPORARY_DIRECTORY} program: ${tallivo_program}")
