# Which subsystem may include which. Run as a script (cmake -P) with ROOT, the
# source folder, and STAMP: fails naming every include that breaks a rule, and
# touches STAMP when none does.
#
# Each rule is three items: a folder under ROOT (its files at any depth), a
# regular expression for the include paths its files must not name, and what
# the rule keeps.
set(rules
  "Platform" "Catalog/"
  "Platform knows nothing of the catalogue"
  "Catalog/Data" "Catalog/(Window|Card)/"
  "The data layer includes nothing of the windows or the card"
  "Catalog/Card" "Catalog/Window/"
  "The card includes nothing of the main window's subsystem: it asks its host or emits a signal")

# The file an include line names, as a path from ROOT. A quoted include is looked
# for beside the including file first, as the compiler does, so "../Window/Main.h"
# or "Main.h" written from inside a folder is judged by the file it reaches;
# otherwise the path is taken from ROOT, the sources' include folder.
function(include_target file line result)
  string(REGEX MATCH "include[ \t]*([\"<])([^\">]*)" _ "${line}")
  set(delimiter "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  get_filename_component(folder "${file}" DIRECTORY)
  if(delimiter STREQUAL "\"" AND (EXISTS "${folder}/${path}" OR path MATCHES "^\\.\\.?/"))
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE absolute)
  else()
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${ROOT}" NORMALIZE OUTPUT_VARIABLE absolute)
  endif()
  cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE relative)
  set(${result} "${relative}" PARENT_SCOPE)
endfunction()

set(failures "")
list(LENGTH rules count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET rules ${i} folder)
  list(GET rules ${j} forbidden)
  list(GET rules ${k} reason)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  set(offenders "")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      include_target("${file}" "${line}" target)
      if(target MATCHES "^${forbidden}")
        file(RELATIVE_PATH name "${ROOT}" "${file}")
        list(APPEND offenders "  ${name}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(offenders)
    list(JOIN offenders "\n" text)
    list(APPEND failures "${reason}:\n${text}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Includes that break the direction between subsystems:\n${text}")
endif()
file(TOUCH "${STAMP}")
