# The plug-in window: the editor's sources and the page it serves, compiled in as
# resource data. JUCE's JavaScript bridge is taken from JUCE's own tree at build time.
set(MOSSGLEN_EDITOR_SOURCES
    Source/BrowserHelperProcess.cpp
    Source/BrowserRuntime.cpp
    Source/NoticePage.cpp
    Source/PageResources.cpp
    Source/PluginEditor.cpp
    Source/WindowVisibility.cpp)
list(TRANSFORM MOSSGLEN_EDITOR_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/")

set(_mossglen_page "${CMAKE_SOURCE_DIR}/Source/ui/public")
set(_mossglen_bridge "${MOSSGLEN_JUCE_DIR}/modules/juce_gui_extra/native/javascript")

# One symbol per file, named after it (index_html, styles_css, EBGaramondRegular_woff2, ...).
juce_add_binary_data(MossglenPageData
    HEADER_NAME MossglenPageData.h
    NAMESPACE MossglenPageData
    SOURCES
        "${_mossglen_page}/index.html"
        "${_mossglen_page}/css/styles.css"
        "${_mossglen_page}/css/eb-garamond.css"
        "${_mossglen_page}/js/app.js"
        "${_mossglen_page}/js/i18n.js"
        "${_mossglen_bridge}/index.js"
        "${_mossglen_bridge}/check_native_interop.js"
        "${_mossglen_page}/fonts/EBGaramond-Regular.woff2"
        "${_mossglen_page}/fonts/EBGaramond-Italic.woff2"
        "${_mossglen_page}/fonts/EBGaramond-Bold.woff2")
