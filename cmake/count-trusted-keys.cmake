# `cmake -P cmake/count-trusted-keys.cmake` prints how many keys installer/trusted-keys.pub holds,
# judged as the build judges it (scripts/sign refuses a release that would verify nothing).
include("${CMAKE_CURRENT_LIST_DIR}/trusted_keys.cmake")
zendro_read_trusted_keys(keys)
list(LENGTH keys count)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${count}")
