# Debian's copy of a header-only library, offered to the Windows build alone:
# its folder is linked into a folder of its own in the build tree, so that
# the include path holds that library and nothing else of /usr/include.
function(qlm_host_header_library target folder)
  if(TARGET ${target})
    return()
  endif()
  set(source /usr/include/${folder})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} not found: install Debian's package of ${target} (scripts/deps.sh)")
  endif()
  set(shim ${CMAKE_BINARY_DIR}/host-headers/${folder})
  file(MAKE_DIRECTORY ${shim})
  file(CREATE_LINK ${source} ${shim}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${shim})
endfunction()
