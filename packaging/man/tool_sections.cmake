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
[SCENARIO FILES]
\fB\-\-simulate\-scenario\fR \fIFILE\fR (and \fBbench \-\-scenario\fR \fIFILE\fR) start the
simulated module on a scenario: a JSON object with
.TP
.B version
1
.TP
.B clock
optional: {"mode": "wall"}, {"mode": "frozen"}, {"mode": "stepped", "step": \fIseconds per read
cycle\fR} or {"mode": "speed", "factor": \fIF\fR}
.TP
.B start
the bench, over the default one
.TP
.B changes
a list of benches changed at "at" seconds from the start, in time order
.PP
A bench names what it changes: "ports" by number ("1" to "4"), each with "device" (nothing,
pd, legacy, low\-signature, high\-signature, short; a new device), "class" (0 to 4, a pd only),
"watts" or "milliamps", "surge" ("every", "for" in seconds, "watts" or "milliamps" between),
"wander_milliamps", "leaves_after" (seconds), "detect_microamps", "class_milliamps";
"supply_volts", "ambient_celsius"; "bus" with "no_answer", "failing" and "loose_bits" (objects by
register byte; 0 clears one), "hang_ms", "transfer_ms". These are the keys of \fBbench\fR.
A malformed file (an unknown key, a wrong type, a port outside 1 to 4, a class outside 0 to 4,
times out of order) is refused with exit status 2 before any transfer, naming the file, the
place and the key.
.PP
.nf
{"version": 1, "clock": {"mode": "stepped", "step": 1},
 "start": {"ports": {"2": {"device": "pd", "class": 4, "watts": 25.5}}},
 "changes": [{"at": 3, "ports": {"2": {"watts": 35}}},
             {"at": 5, "ports": {"3": {"device": "short"}}}]}
.fi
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
qlm6610 \-\-simulate bench port2=pd port2.class=4 port2.watts=25.5 clock=frozen advance=2
qlm6610 dump \-\-output board\-a.json
qlm6610 restore \-\-dry\-run board\-a.json
qlm6610 diff board\-a.json board\-b.json
.fi
[SEE ALSO]
.BR qlm6610\-panel (1)
]=])
file(WRITE ${OUT} "${page}")
