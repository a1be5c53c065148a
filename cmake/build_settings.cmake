# Build settings: fixed at build time, there is no configuration file at run time.
# Every value lands in one generated header (orv/build_settings.h); the module turns them
# into one AppConfig value, the hosts read the few they need.

set(ORV_VERSION_NAME "2.2.11" CACHE STRING "Version name shown to users")
set(ORV_VERSION_CODE "231" CACHE STRING "Version code sent to the update check")

set(ORV_SCHOOL_DOMAIN "orvanel.sch.id" CACHE STRING "The school's own domain")
set(ORV_SERVER_HOST "ujian.orvanel.sch.id" CACHE STRING "Host name of the exam server")
set(ORV_SERVER_BASE_URL "https://ujian.orvanel.sch.id" CACHE STRING "Base URL of the exam server")
set(ORV_SIGNING_KEY "Tvx7-Qm2Lr9d-Ka4sPw8z-Hn3cUb6e-Yj5tRf0" CACHE STRING
    "Request signing key shared with the exam server (38 ASCII characters)")
set(ORV_XOR_KEY "TALVEXOR" CACHE STRING "Key of XOR-scrambled QR payloads (8 upper-case letters)")
set(ORV_CHORD_LETTER_1 "K" CACHE STRING "First letter of the emergency and master key chords")
set(ORV_CHORD_LETTER_2 "M" CACHE STRING "Second letter of the emergency and master key chords")
set(ORV_PROCTOR_PORT "48890" CACHE STRING "Port of the proctor console's exit-lock endpoint")
set(ORV_UPDATE_SCRIPT_THUMBPRINT "" CACHE STRING
    "SHA-1 thumbprint (40 hex digits) of the certificate that signs the fallback install script; empty: the script is never run")
# An exam URL that neither the exam server nor the session cache knows opens as a direct
# session only on the Google Forms, Microsoft Forms and Quizizz hosts; ON opens any host.
option(ORV_DIRECT_URL_ANY_HOST "Open exam URLs of any host as direct sessions" OFF)
if(ORV_DIRECT_URL_ANY_HOST)
  set(ORV_DIRECT_URL_ANY_HOST_CXX true)
else()
  set(ORV_DIRECT_URL_ANY_HOST_CXX false)
endif()
# Which sub-resource requests of the pages are refused: block-list (the block lists' hosts and
# paths, and every refused scheme) or allow-list (also whatever the screen's allow list and
# the session's hosts do not name).
set(ORV_SUBRESOURCE_POLICY "block-list" CACHE STRING "block-list or allow-list")
set_property(CACHE ORV_SUBRESOURCE_POLICY PROPERTY STRINGS block-list allow-list)
if(NOT ORV_SUBRESOURCE_POLICY MATCHES "^(block-list|allow-list)$")
  message(FATAL_ERROR "ORV_SUBRESOURCE_POLICY must be block-list or allow-list")
endif()
# Development and test builds only: the machine folder, the exam server and the proctor port
# can be pointed at a test's own through ORV_TEST_* environment variables. Packages turn it off.
option(ORV_TEST_OVERRIDES "Honour the ORV_TEST_* environment variables (test builds only)" OFF)
if(ORV_TEST_OVERRIDES)
  set(ORV_TEST_OVERRIDES_CXX true)
else()
  set(ORV_TEST_OVERRIDES_CXX false)
endif()
# Linux builds check Authenticode signatures against this PEM bundle of code-signing roots;
# empty (the default) trusts nothing, so every downloaded installer is refused.
set(ORV_CODESIGN_ROOTS "" CACHE FILEPATH "PEM bundle of trusted code-signing roots (Linux)")
# The Linux Authenticode check runs this program by its absolute path, never one found on PATH.
set(ORV_OSSLSIGNCODE "/usr/bin/osslsigncode" CACHE FILEPATH "Absolute path of osslsigncode (Linux)")
# The update's setup program must be signed by the certificate with this thumbprint; empty (the
# default) refuses every update with a notice, so no build runs an unpinned program elevated.
set(ORV_UPDATE_PUBLISHER_THUMBPRINT "" CACHE STRING
    "SHA-1 thumbprint (40 hex digits) of the certificate that signs the update's setup program; empty: updates are refused")
option(ORV_UPDATE_ALLOW_HTTP "Development builds only: accept update downloads over http" OFF)
set(ORV_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703" CACHE STRING
    "Microsoft's download link of the Evergreen WebView2 bootstrapper")
# A downloaded runtime installer runs only when the ProductName of its version resource is one
# of these (compared trimmed, ignoring case). Microsoft's bootstrapper and its standalone
# installer are both Microsoft Edge Update setup programs.
set(ORV_WEBVIEW2_PRODUCT_NAMES "Microsoft Edge Update" "Microsoft Edge WebView2 Runtime" CACHE STRING
    "Product names (';'-separated) a WebView2 runtime installer may carry")

string(LENGTH "${ORV_SIGNING_KEY}" _orv_key_len)
if(NOT _orv_key_len EQUAL 38 OR NOT ORV_SIGNING_KEY MATCHES "^[ -~]+$")
  message(FATAL_ERROR "ORV_SIGNING_KEY must be 38 printable ASCII characters (has ${_orv_key_len})")
endif()
if(NOT ORV_XOR_KEY MATCHES "^[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]$")
  message(FATAL_ERROR "ORV_XOR_KEY must be 8 upper-case ASCII letters")
endif()
foreach(_l ORV_CHORD_LETTER_1 ORV_CHORD_LETTER_2)
  if(NOT ${_l} MATCHES "^[A-Z]$")
    message(FATAL_ERROR "${_l} must be one upper-case letter A-Z")
  endif()
endforeach()
if(NOT ORV_UPDATE_SCRIPT_THUMBPRINT STREQUAL "" AND
   NOT ORV_UPDATE_SCRIPT_THUMBPRINT MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "ORV_UPDATE_SCRIPT_THUMBPRINT must be empty or 40 hexadecimal digits")
endif()
string(LENGTH "${ORV_UPDATE_SCRIPT_THUMBPRINT}" _orv_tp_len)
if(NOT _orv_tp_len EQUAL 0 AND NOT _orv_tp_len EQUAL 40)
  message(FATAL_ERROR "ORV_UPDATE_SCRIPT_THUMBPRINT must be empty or 40 hexadecimal digits")
endif()
foreach(_tp ORV_UPDATE_PUBLISHER_THUMBPRINT)
  if(NOT ${_tp} STREQUAL "" AND NOT ${_tp} MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${_tp} must be empty or 40 hexadecimal digits")
  endif()
  string(LENGTH "${${_tp}}" _orv_tp_len)
  if(NOT _orv_tp_len EQUAL 0 AND NOT _orv_tp_len EQUAL 40)
    message(FATAL_ERROR "${_tp} must be empty or 40 hexadecimal digits")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${ORV_OSSLSIGNCODE}")
  message(FATAL_ERROR "ORV_OSSLSIGNCODE must be an absolute path")
endif()
# Product builds (no test overrides) talk to the exam server over https only: its answers pick
# the program the update runs.
if(NOT ORV_TEST_OVERRIDES)
  if(NOT ORV_SERVER_BASE_URL MATCHES "^https://[^/]")
    message(FATAL_ERROR "ORV_SERVER_BASE_URL must be an https:// address in a product build")
  endif()
  if(ORV_UPDATE_ALLOW_HTTP)
    message(FATAL_ERROR "ORV_UPDATE_ALLOW_HTTP is for development builds (ORV_TEST_OVERRIDES) only")
  endif()
endif()
if(ORV_UPDATE_ALLOW_HTTP)
  set(ORV_UPDATE_ALLOW_HTTP_CXX true)
else()
  set(ORV_UPDATE_ALLOW_HTTP_CXX false)
endif()
if(NOT ORV_VERSION_CODE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "ORV_VERSION_CODE must be a whole number")
endif()

# Host lists (CMake lists, ';'-separated). Later features append their own lists here.
include(${CMAKE_CURRENT_LIST_DIR}/host_lists.cmake OPTIONAL)
foreach(_p IN LISTS ORV_HOSTS_NAV_BLOCK_PATTERNS)
  if(NOT _p MATCHES "^[a-z0-9-]*\\*[a-z0-9-]*\\.[a-z0-9.-]+$")
    message(FATAL_ERROR "ORV_HOSTS_NAV_BLOCK_PATTERNS: '${_p}' needs one * in its first label")
  endif()
endforeach()

# orv_cxx_string_list(<out-var> <list>) -> { "a", "b" } for the generated header.
function(orv_cxx_string_list out)
  set(items "")
  foreach(v IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" v "${v}")
    string(REPLACE "\"" "\\\"" v "${v}")
    list(APPEND items "\"${v}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "{${joined}}" PARENT_SCOPE)
endfunction()

list(LENGTH ORV_WEBVIEW2_PRODUCT_NAMES ORV_WEBVIEW2_PRODUCT_NAMES_COUNT)
if(ORV_WEBVIEW2_PRODUCT_NAMES_COUNT EQUAL 0)
  message(FATAL_ERROR "ORV_WEBVIEW2_PRODUCT_NAMES must name at least one product")
endif()
orv_cxx_string_list(ORV_WEBVIEW2_PRODUCT_NAMES_CXX ${ORV_WEBVIEW2_PRODUCT_NAMES})

# Each ORV_HOSTS_<NAME> list becomes kHosts<Name> in the header.
set(ORV_HOST_LIST_DECLS "")
get_cmake_property(_orv_vars CACHE_VARIABLES)
list(SORT _orv_vars)
foreach(_v IN LISTS _orv_vars)
  if(_v MATCHES "^ORV_HOSTS_([A-Z0-9_]+)$")
    set(_name "${CMAKE_MATCH_1}")
    string(TOLOWER "${_name}" _lower)
    # Split on "_" (a REGEX REPLACE with "^" re-anchors at every match in CMake), and test
    # parts with STREQUAL: a bare if(_p) treats a part like "n" or "no" as false.
    string(REPLACE "_" ";" _parts "${_lower}")
    set(_camel "")
    foreach(_p IN LISTS _parts)
      if(NOT _p STREQUAL "")
        string(SUBSTRING "${_p}" 0 1 _h)
        string(SUBSTRING "${_p}" 1 -1 _t)
        string(TOUPPER "${_h}" _h)
        string(APPEND _camel "${_h}${_t}")
      endif()
    endforeach()
    orv_cxx_string_list(_init ${${_v}})
    list(LENGTH ${_v} _n)
    string(APPEND ORV_HOST_LIST_DECLS
           "inline constexpr std::array<std::string_view, ${_n}> kHosts${_camel} = ${_init};\n")
  endif()
endforeach()

set(ORV_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${ORV_GENERATED_INCLUDE_DIR}/orv/build_settings.h @ONLY)
add_library(orv_build_settings INTERFACE)
target_include_directories(orv_build_settings INTERFACE ${ORV_GENERATED_INCLUDE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/environment_settings.cmake)
