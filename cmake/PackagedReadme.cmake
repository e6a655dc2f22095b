# A README that ships, from its template: the line @CLIP_TABLE@ becomes the table of every
# button and the file it plays, printed by the clip lister from the program's own layout, so
# that the list a user copies names from is the list the board looks for. CRLF=ON writes CR LF
# line ends, as Notepad wants them (with the template's UTF-8 mark).
# Usage: cmake -DLISTER=<quellon_clips> [-DEMULATOR=<runner>] [-DCRLF=ON] -DTEMPLATE=<in>
#              -DOUT=<out> -P PackagedReadme.cmake
execute_process(COMMAND ${EMULATOR} ${LISTER} --table
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT table MATCHES "\\.mp3")
  message(FATAL_ERROR "${LISTER} --table printed no table (${status})")
endif()
string(REPLACE "\r\n" "\n" table "${table}")
file(READ "${TEMPLATE}" text)  # CR LF comes in as LF
set(marker "@CLIP_TABLE@\n")
string(FIND "${text}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no line @CLIP_TABLE@ for the table of the clips")
endif()
string(REPLACE "${marker}" "${table}" text "${text}")
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
