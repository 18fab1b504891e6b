# cpack -G DEB (scripts/release runs it): the frei0r plug-in, the native MLT
# filter, the editors' descriptions and the fendrel command (which runs FFmpeg
# and python3) as a Debian package, with the copyright file and the changelog that Debian asks of every
# package. fendrel.so goes into /usr/lib/frei0r-1, where Debian's FFmpeg, MLT
# and GStreamer all look: so the package is made from a build whose
# CMAKE_INSTALL_LIBDIR is lib, as it is unless the build's own prefix is /usr.
# With SOURCE_DATE_EPOCH set when the build is configured and packed, as
# scripts/release sets it, the package has the same bytes on every build of
# the same sources.
set(FENDREL_DEB_MAINTAINER "The fendrel developers <fendrel@example.org>" CACHE STRING
  "The Debian package's Maintainer: a name and a mail address")
set(deb_name frei0r-plugin-fendrel)
set(deb_docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_name})
set(deb_files ${CMAKE_BINARY_DIR}/debian)

if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  message(WARNING "The Debian package would put fendrel.so into /usr/${CMAKE_INSTALL_LIBDIR}/frei0r-1, "
    "where Debian's FFmpeg and MLT do not look: make it from a build with -DCMAKE_INSTALL_LIBDIR=lib.")
endif()

# The changelog of a package made here: one entry, for this version, dated by
# SOURCE_DATE_EPOCH where it is set (string(TIMESTAMP) reads it).
string(TIMESTAMP deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${deb_files}/changelog
  "${deb_name} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Fendrel ${PROJECT_VERSION}, the deinterlace filter of fendrel.vdf as a frei0r effect.\n"
  "  * The fendrel command, which deinterlaces a video file with FFmpeg and it.\n\n"
  " -- ${FENDREL_DEB_MAINTAINER}  ${deb_date}\n")
# Compressed as Debian's tools do it: the most, and without gzip's own name and time.
execute_process(COMMAND gzip -9n -f ${deb_files}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${deb_files}/changelog.gz DESTINATION ${deb_docs})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${deb_docs} RENAME copyright)

set(CPACK_PACKAGE_NAME ${deb_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR fendrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fendrel deinterlace filter for frei0r hosts and MLT, and the fendrel command")
# Lines of at most 80 characters: Debian's tools show them as written.
set(CPACK_PACKAGE_DESCRIPTION [[
The deinterlace filter of VirtualDub's fendrel.vdf as a frei0r effect, for
FFmpeg (-vf frei0r=fendrel), MLT (melt, Kdenlive and Shotcut: frei0r.fendrel)
and GStreamer (frei0r-filter-fendrel). It keeps one field of each interlaced
frame and rebuilds the rows of the other where they comb, from the rows above
and below along the direction of the edges, giving the same pixels as
fendrel.vdf in VirtualDub. It also holds the native MLT filter "fendrel",
which Kdenlive and Shotcut list as Deinterlace (Fendrel): it takes the clip's
fields and colour itself, so no other setting is needed. The fendrel command
deinterlaces a video file with FFmpeg and the effect, at the frame or the
field rate, keeping its sound.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FENDREL_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.14), python3, ffmpeg")
# The MLT module links MLT, libswscale and the C++ library: their packages as
# dpkg-shlibdeps names them on Debian 12 (CPack's own call of it would also
# add an ldconfig call for fendrel.so's folder, which lintian refuses).
if(FENDREL_MLT)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libmlt7 (>= 7.12.0), libstdc++6 (>= 4.3), libswscale6 (>= 7:5.0)")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
