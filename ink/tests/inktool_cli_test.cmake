# Runs the inktool program itself: info, a conversion round trip, pictures and a refused
# output.
# cmake -DINKTOOL=... -DDATA=... -DWORK=... -P inktool_cli_test.cmake

function(run_tool expected_code)
  execute_process(COMMAND ${INKTOOL} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "inktool ${ARGN}: exit ${code}, expected ${expected_code}\n${out}${err}")
  endif()
  set(tool_out "${out}" PARENT_SCOPE)
  set(tool_err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Help lists every command, recognition too; a wrong call gets the same list.
run_tool(0 --help)
expect("${tool_out}" "inktool info FILE")
expect("${tool_out}" "inktool recognize \\[--factoid NAME\\]")
run_tool(2 nonsense)
expect("${tool_err}" "inktool recognize")

run_tool(0 info ${DATA}/wpftest_multiStrokeGesture.isf)
expect("${tool_out}" "container: raw ISF\nstrokes: 12\npoints: 608\n")

run_tool(0 convert ${DATA}/wpftest_base64gif.isf ${WORK}/points.txt)
run_tool(0 convert ${WORK}/points.txt ${WORK}/points.isf)
run_tool(0 info ${WORK}/points.isf)
expect("${tool_out}" "strokes: 13\npoints: 520\n")

# Pictures: PNG and the JPEG of the payloads, told by their first bytes.
run_tool(0 convert ${DATA}/wpftest_gif.isf ${WORK}/picture.png)
file(READ ${WORK}/picture.png magic LIMIT 8 HEX)
expect("${magic}" "^89504e470d0a1a0a$")
run_tool(0 convert ${WORK}/points.txt ${WORK}/picture.JPG)
file(READ ${WORK}/picture.JPG magic LIMIT 3 HEX)
expect("${magic}" "^ffd8ff$")

run_tool(1 convert ${WORK}/points.isf ${WORK}/picture.bmp)
expect("${tool_err}" "unsupported output.*\\.png")

file(WRITE ${WORK}/broken.isf "not ink")
run_tool(1 info ${WORK}/broken.isf)
expect("${tool_err}" "not valid ink")

file(REMOVE_RECURSE ${WORK})
