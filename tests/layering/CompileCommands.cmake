# cmake -DDB=compile_commands.json -DOUT=FILE -P CompileCommands.cmake
# Writes each entry of a compile database as one line of FILE: its directory, file and
# command, separated by tabs, so that a shell script can read it without a JSON parser.
file(READ "${DB}" json)
string(JSON count LENGTH "${json}")
set(lines "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    # One entry at a time: each GET parses the text it is given, and an entry is short.
    string(JSON entry GET "${json}" ${i})
    string(JSON directory GET "${entry}" directory)
    string(JSON source GET "${entry}" file)
    # CMake writes "command"; a database with "arguments" instead would be read as empty.
    string(JSON command ERROR_VARIABLE missing GET "${entry}" command)
    if(missing)
      message(FATAL_ERROR "${DB}: entry ${i} (${source}) has no \"command\"")
    endif()
    string(APPEND lines "${directory}\t${source}\t${command}\n")
  endforeach()
endif()
file(WRITE "${OUT}" "${lines}")
