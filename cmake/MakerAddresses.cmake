# The maker's addresses for the beta update check, compiled into the plug-in. They belong to the
# maker, not to the code: set them when configuring a release build, e.g.
#   cmake --preset release -DLUMETTA_BETA_MANIFEST_URL=https://…/manifest.json
# The defaults lie under the reserved example.com domain, so that a default build contacts no
# unknown host.
set(LUMETTA_MAKER_WEBSITE "https://example.com/lumetta" CACHE STRING "The maker's web site")
set(LUMETTA_MAKER_SUPPORT_EMAIL "support@example.com" CACHE STRING "The maker's support e-mail address")
set(LUMETTA_BETA_MANIFEST_URL "https://example.com/lumetta/beta2/manifest.json" CACHE STRING
    "Address of the published beta manifest that the update check reads")
set(LUMETTA_BETA_DOWNLOADS_URL "https://example.com/lumetta/beta2/downloads" CACHE STRING
    "The beta downloads and instructions page that the UPDATES menu opens")

foreach(_setting LUMETTA_MAKER_WEBSITE LUMETTA_MAKER_SUPPORT_EMAIL LUMETTA_BETA_MANIFEST_URL LUMETTA_BETA_DOWNLOADS_URL)
    # They become C++ string literals.
    if("${${_setting}}" MATCHES "[\"\\\\\n]")
        message(FATAL_ERROR "${_setting} must not contain quotes, backslashes or line breaks")
    endif()
endforeach()

configure_file("${CMAKE_CURRENT_LIST_DIR}/MakerAddresses.h.in"
               "${PROJECT_BINARY_DIR}/generated/maker/MakerAddresses.h" @ONLY)
