# Build settings that the whole program reads from one place: the version
# block, the default service address and the media access token.
#
# The version block (the host's resources on Windows, the application's
# version and names elsewhere) is made from these values only; the app reads
# them back at run time: the product version up to "+" is the application
# version, the rest the build number, and the company and product names name
# the per-user folder of the preferences store.
set(VEXA_COMPANY_NAME "Vexa")
set(VEXA_PRODUCT_NAME "Vexa Rodiz")
set(VEXA_INTERNAL_NAME "vexa_music")
set(VEXA_PRODUCT_VERSION "1.1.23+3")
string(REPLACE "+" ";" _vexa_version_parts "${VEXA_PRODUCT_VERSION}")
list(GET _vexa_version_parts 0 VEXA_APP_VERSION)
list(GET _vexa_version_parts 1 VEXA_BUILD_NUMBER)
string(REPLACE "." ";" _vexa_version_numbers "${VEXA_APP_VERSION}")
list(GET _vexa_version_numbers 0 VEXA_VERSION_MAJOR)
list(GET _vexa_version_numbers 1 VEXA_VERSION_MINOR)
list(GET _vexa_version_numbers 2 VEXA_VERSION_PATCH)
set(VEXA_DEFAULT_BASE_URL "https://api.vexamusic.app/api/v3" CACHE STRING
    "Default service base URL (may end in /api/v3)")
set(VEXA_MEDIA_ACCESS_TOKEN "" CACHE STRING
    "Access token of the fallback audio URLs (20 upper-case letters and digits)")
set(VEXA_DEVELOPER_ACCOUNT_NAME "" CACHE STRING
    "Account that sees the settings hub's developer-only tutorial switch (empty: none)")
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
