# The release notes of CHANGELOG.md, read at configure time with nothing but CMake: every
# date and note the install ships comes from that one file, so a tarball without .git, or a
# distribution building with cmake alone, gives the same files as a checkout.
#
# dravek_release_notes(CHANGELOG <file> VERSION <version> PACKAGE <source package>
#                      MAINTAINER <name and address>)
# Sets, in the caller's scope:
#   DRAVEK_RELEASE_DATE        the date of <version>'s release, YYYY-MM-DD
#   DRAVEK_METAINFO_RELEASES   the AppStream <releases> element, XML-escaped
#   DRAVEK_UPSTREAM_CHANGELOG  the notes as plain text
#   DRAVEK_DEBIAN_CHANGELOG    the notes as a Debian changelog, one stanza a release
# Each holds the releases from <version> down, newest first: entries above it are the notes
# of a release still being prepared, which this build is not.
#
# Fails, naming the line, when <version> has no entry or the file breaks its format: a
# heading `## VERSION (YYYY-MM-DD)` with a real date, then items that begin with `- ` and
# continue on lines indented by two spaces; versions newest first, none repeated.
#
# Run as a script it checks a file and prints what it makes, for tests:
#   cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P ReleaseNotes.cmake

# A script run has no project to set the policies; the functions keep those of their
# definition (quoted text never taken for a variable's name, TRUE a constant).
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Stops configure with "FILE:LINE: what is wrong"; the arguments are joined.
function(_dravek_notes_fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${_dravek_notes_file}:${text}")
endfunction()

# Days in month m (1-12) of year y.
function(_dravek_days_in_month y m out)
  if(m EQUAL 2)
    math(EXPR by4 "${y} % 4")
    math(EXPR by100 "${y} % 100")
    math(EXPR by400 "${y} % 400")
    if(by400 EQUAL 0 OR (by4 EQUAL 0 AND NOT by100 EQUAL 0))
      set(days 29)
    else()
      set(days 28)
    endif()
  elseif(m EQUAL 4 OR m EQUAL 6 OR m EQUAL 9 OR m EQUAL 11)
    set(days 30)
  else()
    set(days 31)
  endif()
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# YYYY-MM-DD as RFC 2822 at midnight UTC ("Sat, 26 Dec 2026 00:00:00 +0000"), as a Debian
# changelog's trailer wants. The weekday is counted here (Sakamoto's method), since running
# `date` would tie the build to one platform's tool.
function(dravek_rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" ok "${iso}")
  if(NOT ok)
    message(FATAL_ERROR "dravek_rfc2822_date: '${iso}' is not YYYY-MM-DD")
  endif()
  math(EXPR y "1${CMAKE_MATCH_1} - 10000")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  set(yy ${y})
  if(m LESS 3)
    math(EXPR yy "${y} - 1")
  endif()
  math(EXPR weekday "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} day_name)
  list(GET months ${index} month_name)
  set(${out} "${day_name}, ${d} ${month_name} ${y} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

function(_dravek_xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# text filled into lines of at most `width` characters, the first beginning with `first` and
# the others with `rest`; a word longer than a line gets a line of its own.
function(_dravek_wrap text first rest width out)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(result "")
  set(line "${first}")
  set(empty TRUE)
  string(LENGTH "${text}" remaining)
  while(remaining GREATER 0)
    string(FIND "${text}" " " space)
    if(space EQUAL -1)
      set(word "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${space} word)
      math(EXPR after "${space} + 1")
      string(SUBSTRING "${text}" ${after} -1 text)
    endif()
    string(LENGTH "${line} ${word}" longer)
    if(empty)
      string(APPEND line "${word}")
      set(empty FALSE)
    elseif(longer GREATER width)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
    string(LENGTH "${text}" remaining)
  endwhile()
  set(${out} "${result}${line}\n" PARENT_SCOPE)
endfunction()

# Ends the item being read: the items of a release are numbered variables rather than a
# list, which a ';' in their text would split.
macro(_dravek_notes_end_item)
  if(NOT item STREQUAL "")
    math(EXPR count_${current} "${count_${current}} + 1")
    set(item_${current}_${count_${current}} "${item}")
    set(item "")
  endif()
endmacro()

function(dravek_release_notes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "CHANGELOG;VERSION;PACKAGE;MAINTAINER" "")
  set(_dravek_notes_file "${arg_CHANGELOG}")
  if(NOT EXISTS "${arg_CHANGELOG}")
    message(FATAL_ERROR "The release notes ${arg_CHANGELOG} are missing")
  endif()
  file(READ "${arg_CHANGELOG}" content)
  # Split into lines without CMake's list syntax getting in the way: ';', '\' and brackets
  # stand in for themselves only once each line is taken out of the list.
  string(ASCII 1 semicolon)
  string(ASCII 2 backslash)
  string(ASCII 3 open_bracket)
  string(ASCII 4 close_bracket)
  string(REPLACE "\\" "${backslash}" content "${content}")
  string(REPLACE ";" "${semicolon}" content "${content}")
  string(REPLACE "[" "${open_bracket}" content "${content}")
  string(REPLACE "]" "${close_bracket}" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  set(versions "")
  set(number 0)
  set(current "")
  set(item "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REPLACE "${backslash}" "\\" line "${line}")
    string(REPLACE "${semicolon}" ";" line "${line}")
    string(REPLACE "${open_bracket}" "[" line "${line}")
    string(REPLACE "${close_bracket}" "]" line "${line}")
    string(REGEX REPLACE "[ \t]+$" "" line "${line}")

    if(line MATCHES "^##([^#]|$)")
      # A heading ends the item and the release before it.
      _dravek_notes_end_item()
      if(NOT current STREQUAL "" AND count_${current} EQUAL 0)
        _dravek_notes_fail("${heading_line}: the entry for ${current} has no items")
      endif()
      if(NOT line MATCHES
          "^## ([0-9]+(\\.[0-9]+)*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        _dravek_notes_fail("${number}: '${line}' is not a heading '## VERSION (YYYY-MM-DD)'")
      endif()
      set(version "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      set(month_text "${CMAKE_MATCH_4}")
      set(day_text "${CMAKE_MATCH_5}")
      math(EXPR month "1${month_text} - 100")
      math(EXPR day "1${day_text} - 100")
      set(month_days 0)
      if(month GREATER_EQUAL 1 AND month LESS_EQUAL 12)
        _dravek_days_in_month(${year} ${month} month_days)
      endif()
      if(day LESS 1 OR day GREATER month_days)
        _dravek_notes_fail("${number}: ${year}-${month_text}-${day_text} is no date")
      endif()
      foreach(seen IN LISTS versions)
        if(version VERSION_EQUAL seen)
          _dravek_notes_fail("${number}: ${version} has an entry already")
        endif()
      endforeach()
      if(NOT current STREQUAL "" AND NOT current VERSION_GREATER version)
        _dravek_notes_fail("${number}: ${version} follows ${current}, an older version: "
          "newest first")
      endif()
      list(APPEND versions "${version}")
      set(date_${version} "${year}-${month_text}-${day_text}")
      set(count_${version} 0)
      set(current "${version}")
      set(heading_line ${number})
    elseif(current STREQUAL "")
      # The title and the words above the first release.
    elseif(line STREQUAL "")
    elseif(line MATCHES "^- (.*)$")
      _dravek_notes_end_item()
      string(STRIP "${CMAKE_MATCH_1}" item)
      if(item STREQUAL "")
        _dravek_notes_fail("${number}: an empty item")
      endif()
    elseif(line MATCHES "^  ([^ ].*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    else()
      _dravek_notes_fail("${number}: '${line}' is neither an item ('- ') nor its "
        "continuation (indented by two spaces)")
    endif()
  endforeach()
  if(current STREQUAL "")
    _dravek_notes_fail("1: no release ('## VERSION (YYYY-MM-DD)')")
  endif()
  _dravek_notes_end_item()
  if(count_${current} EQUAL 0)
    _dravek_notes_fail("${heading_line}: the entry for ${current} has no items")
  endif()

  list(FIND versions "${arg_VERSION}" own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${arg_CHANGELOG} has no entry for version ${arg_VERSION} (the "
      "version in project() of CMakeLists.txt): add '## ${arg_VERSION} (YYYY-MM-DD)' and "
      "its notes at the top")
  endif()
  if(own GREATER 0)
    list(SUBLIST versions 0 ${own} newer)
    message(STATUS "Release notes: ${newer} newer than ${arg_VERSION}, left out")
  endif()
  list(SUBLIST versions ${own} -1 shipped)

  set(xml "<releases>\n")
  set(text "DRAVEK release notes, newest first\n")
  set(debian "")
  foreach(version IN LISTS shipped)
    set(date "${date_${version}}")
    dravek_rfc2822_date("${date}" rfc2822)
    string(APPEND xml "    <release version=\"${version}\" date=\"${date}\">\n"
      "      <description>\n        <ul>\n")
    string(APPEND text "\n${version} (${date})\n\n")
    if(NOT debian STREQUAL "")
      string(APPEND debian "\n")
    endif()
    string(APPEND debian "${arg_PACKAGE} (${version}) unstable; urgency=medium\n\n")
    foreach(n RANGE 1 ${count_${version}})
      set(entry "${item_${version}_${n}}")
      _dravek_xml_escape("${entry}" escaped)
      string(APPEND xml "          <li>${escaped}</li>\n")
      _dravek_wrap("${entry}" "- " "  " 79 wrapped)
      string(APPEND text "${wrapped}")
      _dravek_wrap("${entry}" "  * " "    " 79 wrapped)
      string(APPEND debian "${wrapped}")
    endforeach()
    string(APPEND xml "        </ul>\n      </description>\n    </release>\n")
    string(APPEND debian "\n -- ${arg_MAINTAINER}  ${rfc2822}\n")
  endforeach()
  string(APPEND xml "  </releases>")

  set(DRAVEK_RELEASE_DATE "${date_${arg_VERSION}}" PARENT_SCOPE)
  set(DRAVEK_METAINFO_RELEASES "${xml}" PARENT_SCOPE)
  set(DRAVEK_UPSTREAM_CHANGELOG "${text}" PARENT_SCOPE)
  set(DRAVEK_DEBIAN_CHANGELOG "${debian}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  dravek_release_notes(CHANGELOG "${CHANGELOG}" VERSION "${VERSION}" PACKAGE dravek
    MAINTAINER "The DRAVEK developers <maintainers@dravek.org>")
  message("date: ${DRAVEK_RELEASE_DATE}\n${DRAVEK_METAINFO_RELEASES}\n"
    "${DRAVEK_UPSTREAM_CHANGELOG}\n${DRAVEK_DEBIAN_CHANGELOG}")
endif()
