# Writes the help2man include file of qlm6610's man page: every command's own
# --help as a subsection of COMMANDS, the exit statuses and examples.
# Run as: cmake -DTOOL=path/to/qlm6610 -DOUT=file -P tool_sections.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

# The command names: the first word of each line of the "Commands:" block.
string(REGEX MATCH "\nCommands:\n(([ ]+[a-z]+[^\n]*\n)+)" block "${help}")
string(REGEX MATCHALL "\n  [a-z]+" names "\n${CMAKE_MATCH_1}")

# Each line as literal text: roff reads a leading dot or quote as a request.
function(roff_lines text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" "\n\\&" text "\\&${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(page "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE command_help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${name} --help failed")
  endif()
  roff_lines("${command_help}" text)
  string(APPEND page ".SS ${name}\n.nf\n${text}\n.fi\n")
endforeach()

string(APPEND page [=[
[EXIT STATUS]
.TP
.B 0
success (for \fBdiff\fR: the two sides are equal)
.TP
.B 1
a device or transfer failure; for \fBset\fR and \fBrestore\fR also a read-back other than
asked, for \fBdiff\fR a difference
.TP
.B 2
a usage error or bad input (an option, a field, a snapshot file); for \fBdiff\fR also any
other trouble
[EXAMPLES]
.nf
qlm6610 \-\-simulate read
qlm6610 \-\-bus /dev/i2c\-3 \-\-address 5 watch \-\-json \-\-interval 500
qlm6610 set port2.port_disable=1 port2.function=Current
qlm6610 dump \-\-output board\-a.json
qlm6610 restore \-\-dry\-run board\-a.json
qlm6610 diff board\-a.json board\-b.json
.fi
[SEE ALSO]
.BR qlm6610\-panel (1)
]=])
file(WRITE ${OUT} "${page}")
