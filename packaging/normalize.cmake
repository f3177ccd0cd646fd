# Run by CPack after it writes each package (CPACK_POST_BUILD_SCRIPTS), to
# take out of it what only the builder had.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]deb$")
    # CPack counts the Installed-Size with each folder's size on the builder's
    # file system, makes the folders with the builder's umask (whatever
    # modes the install asks for) and gives the archive's members the modes
    # that umask made. dpkg-deb builds it again from its files, every folder
    # open to all, and the size counted as dpkg-gencontrol counts it: a file
    # by its KiB rounded up, a folder as one.
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
    set(kib 0)
    foreach(entry IN LISTS entries)
      set(size 1)
      if(NOT IS_DIRECTORY ${tree}/${entry})
        file(SIZE ${tree}/${entry} bytes)
        math(EXPR size "(${bytes} + 1023) / 1024")
      endif()
      math(EXPR kib "${kib} + ${size}")
    endforeach()
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
      "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
    file(CHMOD_RECURSE ${tree} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
  else()
    # A zip lists its files in the order the file system gave them and
    # records each one's owner by number and its time in the builder's time
    # zone. Debian's strip-nondeterminism sorts them by name, takes out the
    # owners, sets the modes to 644 or 755 and the time to the source's date,
    # which it writes as a local time: the zone is fixed.
    find_program(QUIL_STRIP_NONDETERMINISM strip-nondeterminism)
    if(NOT QUIL_STRIP_NONDETERMINISM)
      message(FATAL_ERROR "No strip-nondeterminism, which makes the zip the same for every "
        "builder: install Debian's strip-nondeterminism (.ci/install all does)")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${QUIL_STRIP_NONDETERMINISM} --type zip
      --timestamp $ENV{SOURCE_DATE_EPOCH} ${package} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
