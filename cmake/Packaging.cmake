# Installation of the man page and the bash completion, and the Debian package.
#
#   cmake --install BUILD --prefix PREFIX   installs bin/psSIFT, bin/pssift-timeline,
#                                           bin/pssift-probe and bin/pssift-check, their man
#                                           pages in share/man/man1 and their bash completions
#                                           in share/bash-completion/completions
#   cd BUILD && cpack -G DEB                builds pssift_<version>_<arch>.deb

include(GNUInstallDirs)

# pssift-timeline, the Python companion that draws a stream's timing: its entry script goes
# beside psSIFT, pssift-check and pssift-probe, its package to share/pssift, where the entry
# finds it from its own real path; it reads streams through the module pssift (Python.cmake),
# which it finds in the prefix's site folder.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/timeline/pssift-timeline
  DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/timeline/pssift_timeline
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pssift
  FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)

# pssift-probe writes the packs, packets or access units of a stream as a CSV or JSON Lines
# table. Its man page and completion are installed with the program only.
if(TARGET pssift-probe)
  install(TARGETS pssift-probe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(PSSIFT_PROBE_MAN ${PROJECT_SOURCE_DIR}/man/pssift-probe.1)
  set(PSSIFT_PROBE_COMPLETION ${PROJECT_SOURCE_DIR}/completion/pssift-probe)
endif()

# pssift-check runs the decoder buffer model and the timing rules over a stream and gives a
# verdict. Its man page and completion are installed with the program only.
if(TARGET pssift-check)
  install(TARGETS pssift-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(PSSIFT_CHECK_MAN ${PROJECT_SOURCE_DIR}/man/pssift-check.1)
  set(PSSIFT_CHECK_COMPLETION ${PROJECT_SOURCE_DIR}/completion/pssift-check)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/man/psSIFT.1 ${PROJECT_SOURCE_DIR}/man/pssift-timeline.1
  ${PSSIFT_PROBE_MAN} ${PSSIFT_CHECK_MAN}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/psSIFT ${PROJECT_SOURCE_DIR}/completion/pssift-timeline
  ${PSSIFT_PROBE_COMPLETION} ${PSSIFT_CHECK_COMPLETION}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

set(CPACK_PACKAGE_NAME "pssift")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "psSIFT developers")
set(CPACK_PACKAGE_CONTACT "psSIFT developers <pssift-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG program stream analyser")
set(CPACK_PACKAGE_DESCRIPTION
  "psSIFT reads an MPEG-1 system stream, an MPEG-2 program stream or a DVD
video object (.VOB) file and reports its structure: the timing of every
pack and packet (SCR, PTS and DTS in milliseconds, with timestamps that
arrive too late flagged as underflow), every header field, or a compact
map of the packets in each pack, followed by packet and byte counts for
every stream and DVD substream. pssift-check tells whether the stream
will play: it runs the decoder buffer model of every elementary stream and
DVD substream (bytes arriving at the pack clock and mux rate, access units
leaving at their decode times) and the timing rules, and prints a summary,
the violations (underflow, overflow, delay, SCR and PTS gaps, DTS after
PTS, mux rate, framing, DVD pack size and rate) and a verdict, PASS or
FAIL, also in its exit status; the violations and access units can be
written as CSV.
pssift-probe writes the same walk as a table for other programs, in CSV
or JSON Lines: one row per pack (offset, size, SCR, mux rate), per packet
(stream, offsets, sizes, PTS, DTS, buffer size) or per access unit
(pictures, audio frames and subpicture units, with their decode times).
pssift-timeline draws a stream's timing as one picture: bitrate, decode
slack, buffer fill and the pack clock, with the violations marked (or a
saved level-1 report of psSIFT).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "psSIFT")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "pssift")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "psSIFT developers <pssift-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

find_program(PSSIFT_DPKG dpkg)
if(PSSIFT_DPKG)
  execute_process(COMMAND ${PSSIFT_DPKG} --print-architecture
    OUTPUT_VARIABLE PSSIFT_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE PSSIFT_DPKG_RESULT)
  if(PSSIFT_DPKG_RESULT EQUAL 0 AND PSSIFT_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${PSSIFT_DEB_ARCH}")
  endif()
endif()

# psSIFT needs nothing beyond the C and C++ runtime libraries; pssift-check reads disc images
# through libcdio's ISO 9660 and UDF libraries; pssift-timeline needs Python 3 and matplotlib.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libiso9660-11, libudf0, libcdio19, python3, python3-matplotlib, python3-numpy")

set(CPACK_GENERATOR "DEB")
include(CPack)
