# Editor tests. Both executables link the plug-in's shared code, so JUCE is not compiled again.
set(MOSSGLEN_WITH_DISPLAY "${CMAKE_SOURCE_DIR}/tests/editor/run-with-display.sh")

# Without a window: bindings, native functions, resource table and notice page, with the
# browser view held off, on the message thread of a plain test program.
file(GLOB MOSSGLEN_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/editor/native/*.cpp")
add_executable(mossglen_editor_tests ${MOSSGLEN_EDITOR_TEST_SOURCES})
target_include_directories(mossglen_editor_tests PRIVATE "${MOSSGLEN_JUCE_DIR}/modules")
target_compile_definitions(mossglen_editor_tests PRIVATE
    MOSSGLEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MOSSGLEN_JUCE_DIR="${MOSSGLEN_JUCE_DIR}")
target_link_libraries(mossglen_editor_tests PRIVATE Mossglen GTest::gtest)
gtest_discover_tests(mossglen_editor_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS editor TIMEOUT 120)
add_dependencies(mossglen_all_tests mossglen_editor_tests)

# In a real window with the real browser view, each test in an X session of its own.
# A JUCE application, so that the browser's helper process runs this same executable.
file(GLOB MOSSGLEN_WINDOW_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/editor/*.cpp")
add_executable(mossglen_window_tests ${MOSSGLEN_WINDOW_TEST_SOURCES})
target_include_directories(mossglen_window_tests PRIVATE "${MOSSGLEN_JUCE_DIR}/modules" "${CMAKE_SOURCE_DIR}/tests/editor")
target_link_libraries(mossglen_window_tests PRIVATE Mossglen GTest::gtest)
# Screenshots of the window are read from the X server, where the browser view draws.
target_link_libraries(mossglen_window_tests PRIVATE X11 Xtst)
set_target_properties(mossglen_window_tests PROPERTIES CROSSCOMPILING_EMULATOR "${MOSSGLEN_WITH_DISPLAY}")
gtest_discover_tests(mossglen_window_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "-KeyboardFocusWindow.*:PopupWindow.*:ForeignFocusWindow.*:PageStartFocus/*:FocusHold.*:ScaledDesktopWindow.*"
    PROPERTIES LABELS "editor;gui" TIMEOUT 180)
# Where the keys go depends on the window manager, the view's helper process and the editor
# settling their focus between real clicks and key presses; these run alone, not beside tests
# that load every core. (CTest does not keep discovered tests apart, so they are named here.)
foreach(test IN ITEMS
        KeyboardFocusWindow.EveryClickLeavesTheComputerKeysWithThePage KeyboardFocusWindow.ArrowKeysMoveTheKnobJustPressed
        KeyboardFocusWindow.TypedValuesCommitBetweenClicks KeyboardFocusWindow.TheWindowShownAgainTakesTheKeys
        KeyboardFocusWindow.MonoAndLegatoKeysReleaseInEitherOrder KeyboardFocusWindow.AHeldLetterDoesNotRepeatAndAHeldArrowDoes
        KeyboardFocusWindow.KeysReachAPageWhoseWindowAnnouncedXEmbedLate
        PopupWindow.EveryMenuChoiceReachesItsParameterAndLeavesThePageRunning PopupWindow.NothingThePersonPressesTakesThePageAway
        ForeignFocusWindow.AnotherApplicationsWindowKeepsTheKeys)
    add_test(NAME "${test}" COMMAND "${MOSSGLEN_WITH_DISPLAY}" "$<TARGET_FILE:mossglen_window_tests>" "--gtest_filter=${test}")
    set_tests_properties("${test}" PROPERTIES LABELS "editor;gui" TIMEOUT 180 RUN_SERIAL TRUE)
endforeach()
# The keys while the page starts (one case with a core kept busy on purpose), during the focus
# hold after a press, and for a letter pressed again at once: real input as above, alone too.
foreach(test IN ITEMS
        PageStartFocus/PageStart.AnotherApplicationThatTakesTheKeysKeepsThem/IdleCore
        PageStartFocus/PageStart.AnotherApplicationThatTakesTheKeysKeepsThem/BusyCore
        FocusHold.ThePointerCrossingWithinThePageKeepsTheHold FocusHold.ACrossingWithinThePageKeepsTheHoldInAWindowScaledTwice
        FocusHold.AnotherApplicationsWindowKeepsTheKeysWhileTheHoldRuns
        FocusHold.AKeyOrAKnobHeldWhileTheWindowLosesTheFocusPlaysOnUntilItsRelease
        KeyboardFocusWindow.ALetterPressedAgainAtOncePlaysAgain
        KeyboardFocusWindow.ALetterWhoseReleaseWentElsewherePlaysWhenPressedAgain)
    add_test(NAME "${test}" COMMAND "${MOSSGLEN_WITH_DISPLAY}" "$<TARGET_FILE:mossglen_window_tests>" "--gtest_filter=${test}")
    set_tests_properties("${test}" PROPERTIES LABELS "editor;gui" TIMEOUT 300 RUN_SERIAL TRUE)
endforeach()
# A window that JUCE scales twice, as the desktop asks, needs a screen larger than the default one.
add_test(NAME ScaledDesktopWindow.ThePageIsLaidOutAtTheEditorsSizeAndEachControlActsWhereItIsDrawn
    COMMAND "${MOSSGLEN_WITH_DISPLAY}" "$<TARGET_FILE:mossglen_window_tests>" "--gtest_filter=ScaledDesktopWindow.*")
set_tests_properties(ScaledDesktopWindow.ThePageIsLaidOutAtTheEditorsSizeAndEachControlActsWhereItIsDrawn PROPERTIES
    LABELS "editor;gui" TIMEOUT 300 ENVIRONMENT "MOSSGLEN_SCREEN=2600x2200x24")
add_dependencies(mossglen_all_tests mossglen_window_tests)

# The plug-in's GUI shutting down, as when a host unloads the plug-in: a program of its own, as JUCE's GUI
# does not start again after it.
add_executable(mossglen_gui_shutdown_tests "${CMAKE_SOURCE_DIR}/tests/editor/shutdown/XErrorsAtShutdownTests.cpp")
target_include_directories(mossglen_gui_shutdown_tests PRIVATE "${MOSSGLEN_JUCE_DIR}/modules")
target_link_libraries(mossglen_gui_shutdown_tests PRIVATE Mossglen GTest::gtest GTest::gtest_main X11)
set_target_properties(mossglen_gui_shutdown_tests PROPERTIES CROSSCOMPILING_EMULATOR "${MOSSGLEN_WITH_DISPLAY}")
gtest_discover_tests(mossglen_gui_shutdown_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "editor;gui" TIMEOUT 60)
add_dependencies(mossglen_all_tests mossglen_gui_shutdown_tests)

# The built bundle's editor, opened by a host in a window, each test in a process and under a
# display of its own, so that a test that crashes its host fails under its own name.
foreach(test IN ITEMS
        EditorInHost.OpensAndClosesTenTimesLeavingNothingRunning
        EditorInHost/EditorReopenedQuickly.DeletesEveryWaitingViewAndKeepsTheHostRunning/Idle
        EditorInHost/EditorReopenedQuickly.DeletesEveryWaitingViewAndKeepsTheHostRunning/WhileProcessing
        EditorInHost.AClosedWindowsPageResizedUntilItsViewGoesLeavesTheHostRunning
        EditorInHost.KilledHostLeavesNoBrowserRunning
        EditorInHost.EveryWindowUsesTheSameStorageFolders
        EditorInHost.ComputerKeysPlayAfterEveryClickOnThePage
        EditorInHost.AKeyLetGoOfWhileTheAudioWaitsEndsItsNote
        EditorInHost/EditorWhoseHelperDies.LeavesTheHostRunningAndTheNextWindowShowsThePage/Killed
        EditorInHost/EditorWhoseHelperDies.LeavesTheHostRunningAndTheNextWindowShowsThePage/Aborted
        EditorInHost.APressKeepsTheKeysWithThePageForTenSeconds
        EditorInHost.TheHostsWindowKeepsTheKeysWithoutAPressOrOnceThePointerLeft
        EditorInHost.SixtyWindowsLeaveTheHostRunningAndItsDescriptorsWhereTheyWere
        EditorInHost.TwentyWindowsLeaveThePipesOfTheHostsThreadsOpen
        EditorInHost.AWindowShownAgainAfterItsHelperDiedShowsThePageAgain
        EditorInHost.ALetterPlaysOnceTheWindowIsActivatedAgainWithoutAClick
        EditorInHost/HelperDeathsInARow.EveryWindowShownAgainStartsANewPage/Killed
        EditorInHost/HelperDeathsInARow.EveryWindowShownAgainStartsANewPage/Aborted
        EditorInHost/PageStartInHost.AnotherApplicationClickedAsTheWindowOpensKeepsTheKeys/IdleCore
        EditorInHost/PageStartInHost.AnotherApplicationClickedAsTheWindowOpensKeepsTheKeys/BusyCore
        EditorInHost.ThePageShowsWholeOnAScaledDesktop EditorInHost.ThePageFollowsTheHostsContentScale)
    add_test(NAME "${test}"
        COMMAND "${MOSSGLEN_WITH_DISPLAY}" "$<TARGET_FILE:mossglen_host_tests>" "--gtest_filter=${test}")
    set_tests_properties("${test}" PROPERTIES LABELS "host;gui" TIMEOUT 300)
endforeach()
# Real clicks and key presses, as the window tests of the keyboard focus: alone.
set_tests_properties(EditorInHost.ComputerKeysPlayAfterEveryClickOnThePage EditorInHost.EveryWindowUsesTheSameStorageFolders
    EditorInHost.AKeyLetGoOfWhileTheAudioWaitsEndsItsNote
    EditorInHost/EditorWhoseHelperDies.LeavesTheHostRunningAndTheNextWindowShowsThePage/Killed
    EditorInHost/EditorWhoseHelperDies.LeavesTheHostRunningAndTheNextWindowShowsThePage/Aborted
    EditorInHost.APressKeepsTheKeysWithThePageForTenSeconds EditorInHost.TheHostsWindowKeepsTheKeysWithoutAPressOrOnceThePointerLeft
    EditorInHost.AWindowShownAgainAfterItsHelperDiedShowsThePageAgain
    EditorInHost.ALetterPlaysOnceTheWindowIsActivatedAgainWithoutAClick
    EditorInHost/HelperDeathsInARow.EveryWindowShownAgainStartsANewPage/Killed
    EditorInHost/HelperDeathsInARow.EveryWindowShownAgainStartsANewPage/Aborted
    EditorInHost/PageStartInHost.AnotherApplicationClickedAsTheWindowOpensKeepsTheKeys/IdleCore
    EditorInHost/PageStartInHost.AnotherApplicationClickedAsTheWindowOpensKeepsTheKeys/BusyCore
    PROPERTIES RUN_SERIAL TRUE)
# A window scaled twice needs a screen larger than the default one.
set_tests_properties(EditorInHost.ThePageFollowsTheHostsContentScale PROPERTIES ENVIRONMENT "MOSSGLEN_SCREEN=2600x2200x24")
# A callback that runs on freed memory fails at once when glibc fills what is freed.
set_tests_properties(EditorInHost.AClosedWindowsPageResizedUntilItsViewGoesLeavesTheHostRunning PROPERTIES ENVIRONMENT "MALLOC_PERTURB_=165")
# Sixty windows take about two minutes on an idle machine and several times that beside the rest.
set_tests_properties(EditorInHost.SixtyWindowsLeaveTheHostRunningAndItsDescriptorsWhereTheyWere PROPERTIES TIMEOUT 900)
# A helper dying in a host that keeps the default SIGPIPE disposition ends the host if the plug-in
# lets a write to it raise the signal: a process of its own, as above.
add_test(NAME EditorInHost.AHelperThatDiesAfterAnotherWindowClosedLeavesTheHostRunning
    COMMAND "${MOSSGLEN_WITH_DISPLAY}" "$<TARGET_FILE:mossglen_host_tests>"
        "--gtest_filter=EditorInHost.AHelperThatDiesAfterAnotherWindowClosedLeavesTheHostRunning")
set_tests_properties(EditorInHost.AHelperThatDiesAfterAnotherWindowClosedLeavesTheHostRunning PROPERTIES LABELS "host;gui" TIMEOUT 300)
