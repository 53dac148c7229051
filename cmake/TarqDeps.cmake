# Imported targets for the Debian libraries the folders link, under one name each:
# tarq::xml2 tarq::ucl tarq::chm tarq::zip tarq::sqlite tarq::curl tarq::pcre2
# tarq::zlib tarq::ssl tarq::secret tarq::idn2.
pkg_check_modules(TARQ_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(TARQ_ZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(TARQ_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(TARQ_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(TARQ_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(TARQ_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(TARQ_SSL REQUIRED IMPORTED_TARGET openssl)
# Mail addresses whose domain is written beyond ASCII.
pkg_check_modules(TARQ_IDN2 REQUIRED IMPORTED_TARGET libidn2)
# The desktop secret service, for stored passwords.
pkg_check_modules(TARQ_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_library(tarq::xml2 ALIAS PkgConfig::TARQ_XML2)
add_library(tarq::zip ALIAS PkgConfig::TARQ_ZIP)
add_library(tarq::sqlite ALIAS PkgConfig::TARQ_SQLITE)
add_library(tarq::curl ALIAS PkgConfig::TARQ_CURL)
add_library(tarq::pcre2 ALIAS PkgConfig::TARQ_PCRE2)
add_library(tarq::zlib ALIAS PkgConfig::TARQ_ZLIB)
add_library(tarq::ssl ALIAS PkgConfig::TARQ_SSL)
add_library(tarq::secret ALIAS PkgConfig::TARQ_SECRET)
add_library(tarq::idn2 ALIAS PkgConfig::TARQ_IDN2)

# libucl and chmlib ship no pkg-config file.
find_path(TARQ_UCL_INCLUDE ucl/ucl.h REQUIRED)
find_library(TARQ_UCL_LIB ucl REQUIRED)
add_library(tarq_ucl INTERFACE)
target_include_directories(tarq_ucl INTERFACE ${TARQ_UCL_INCLUDE})
target_link_libraries(tarq_ucl INTERFACE ${TARQ_UCL_LIB})
add_library(tarq::ucl ALIAS tarq_ucl)

find_path(TARQ_CHM_INCLUDE chm_lib.h REQUIRED)
find_library(TARQ_CHM_LIB chm REQUIRED)
add_library(tarq_chm INTERFACE)
target_include_directories(tarq_chm INTERFACE ${TARQ_CHM_INCLUDE})
target_link_libraries(tarq_chm INTERFACE ${TARQ_CHM_LIB})
add_library(tarq::chm ALIAS tarq_chm)
