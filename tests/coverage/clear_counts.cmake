# Run by each build of the coverage preset: the counts that the leg reports
# are those of the tests run since the last build, of the code as it is now
# built. Usage: cmake -DBUILD=<folder> -DRUNS=<folder> -P clear_counts.cmake
file(GLOB_RECURSE counts ${BUILD}/*.gcda)
if(counts)
  file(REMOVE ${counts})
endif()
file(REMOVE_RECURSE ${RUNS})
file(MAKE_DIRECTORY ${RUNS})
