# The Linux program is a server on the LAN: it is built with the distribution's
# hardening, as Debian builds its own packages (dpkg-buildflags with every hardening
# feature: stack protector, fortified functions, read-only relocations bound at
# start), so the tests run what the package ships. Newer dpkg versions also add
# stack-clash and control-flow protection on x86-64; this one is asked for them here.
# The build type keeps its own optimisation and debugging flags; fortified functions
# need an optimised build, so a debugging build stays as it is.
find_program(LUMIVO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
elseif(NOT LUMIVO_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: the program is built without the distribution's hardening")
  return()
endif()

# lumivo_dpkg_flags(out KIND): dpkg-buildflags --get KIND as a list. Run from the source
# folder, so the file prefix map it gives makes the recorded paths relative.
function(lumivo_dpkg_flags out kind)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${LUMIVO_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

lumivo_dpkg_flags(LUMIVO_CPPFLAGS CPPFLAGS)
lumivo_dpkg_flags(LUMIVO_CXXFLAGS CXXFLAGS)
lumivo_dpkg_flags(LUMIVO_LDFLAGS LDFLAGS)
list(FILTER LUMIVO_CXXFLAGS EXCLUDE REGEX "^-(g|O.*)$")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  foreach(flag -fstack-clash-protection -fcf-protection)
    if(NOT flag IN_LIST LUMIVO_CXXFLAGS)
      list(APPEND LUMIVO_CXXFLAGS ${flag})
    endif()
  endforeach()
endif()
add_compile_options(${LUMIVO_CPPFLAGS} ${LUMIVO_CXXFLAGS})
add_link_options(${LUMIVO_LDFLAGS})
string(JOIN " " shown ${LUMIVO_CPPFLAGS} ${LUMIVO_CXXFLAGS} ${LUMIVO_LDFLAGS})
message(STATUS "Hardened with: ${shown}")
