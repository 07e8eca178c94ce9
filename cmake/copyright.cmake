# Writes the Debian copyright file (machine-readable format) from the project's LICENSE, so the
# two never differ: the copyright line of LICENSE, then its licence text, each line indented by
# one blank and an empty line written as " .".
#
#   cmake -DLICENSE=<LICENSE> -DOUTPUT=<copyright> -P copyright.cmake

file(STRINGS "${LICENSE}" lines)
set(holder "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  endif()
endforeach()
# The licence text from its first words to the end, its paragraphs kept.
file(READ "${LICENSE}" whole)
string(FIND "${whole}" "Permission is hereby granted" start)
if(holder STREQUAL "" OR start LESS 0)
  message(FATAL_ERROR "${LICENSE} holds no copyright line or no licence text")
endif()
string(SUBSTRING "${whole}" ${start} -1 body)
string(STRIP "${body}" body)
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")

file(WRITE "${OUTPUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: talwick
Comment: talwick, morvane and talwick-stats. This file is made from LICENSE.

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
