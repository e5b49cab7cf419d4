# Runs the include check on TREE and fails unless it fails and reports exactly the lines
# of EXPECTED.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} -DGIT2_INCLUDE_DIR=${GIT2_INCLUDE_DIR} -P ${CHECK}
  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the rules:\n${output}")
endif()
file(READ ${EXPECTED} expected)
string(REGEX MATCHALL "[^\n]*: [^\n]*: \"[^\n]*\"" reported "${output}")
string(REGEX MATCHALL "[^\n]+" wanted "${expected}")
if(NOT reported STREQUAL wanted)
  message(FATAL_ERROR "reported:\n${output}\nexpected:\n${expected}")
endif()
