# Build settings that the whole program reads from one place: the version
# block, the default service address and the media access token.
set(VEXA_COMPANY_NAME "Vexa" CACHE STRING "Company name of the version block")
set(VEXA_PRODUCT_NAME "Vexa Zared" CACHE STRING "Product name of the version block")
set(VEXA_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "Application version")
set(VEXA_DEFAULT_BASE_URL "https://api.vexamusic.app/api/v3" CACHE STRING
    "Default service base URL (may end in /api/v3)")
set(VEXA_MEDIA_ACCESS_TOKEN "" CACHE STRING
    "Access token of the fallback audio URLs (20 upper-case letters and digits)")
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
