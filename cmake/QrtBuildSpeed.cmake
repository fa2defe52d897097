# Compile time. Nearly every object of the suite spends most of its compile time on what it includes: the
# standard library, GoogleTest in a test, and the templates that the suite's own headers instantiate and
# the compiler then compiles again in every object. A unity build (QRT_UNITY) compiles a target's sources
# in batches, each batch one translation unit, so that a batch does that once: about a third of the time
# of compiling its sources one by one. (Precompiling the standard library instead saved a sixth: loading
# the header costs an object nearly what parsing it does.)
#
# The sources of a batch share one unit, so their file-local names must differ. Sources that cannot share
# one are listed below and compiled alone, among them the platform layer's sources that include the
# system's headers beside its own Win32 shapes of the same names.
option(QRT_UNITY "Compile each target's sources in batches (unity builds)" ON)
set(QRT_UNITY_BATCH_SIZE 16 CACHE STRING "Sources compiled together in one unity batch")

# Link time. The suite links about a hundred programs and test programs against Qt and its own
# libraries; lld does each in about a quarter of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QRT_HAVE_LLD)
if(QRT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Targets compiled file by file.
set(QRT_UNITY_SKIP_TARGETS)
# Sources (relative to the source tree) compiled alone.
set(QRT_UNITY_SKIP_FILES
    # OpenSSL's DES calls are deprecated; this file alone says it uses them knowingly.
    src/connections/ssh/SshTripleDes.cpp
    # The platform's own test peers speak POSIX sockets beside the platform's Winsock shapes.
    src/platform/tests/LoopbackListener.cpp
    # The platform layer's: the system's headers beside its own Win32 shapes of the same names, or
    # file-local names that meet a neighbour's.
    src/platform/FileSystem.cpp
    src/platform/HostNames.cpp
    src/platform/CommPorts.cpp
    src/platform/IpcSocket.cpp
    src/platform/Module.cpp
    src/platform/PosixIcmp.cpp
    src/platform/PosixSockets.cpp
    src/platform/PrintSystemJobs.cpp
    src/platform/ProcessLaunch.cpp
    src/platform/ProfileFile.cpp
    src/platform/SpecialFolders.cpp
    src/platform/Telephony.cpp
    src/platform/Variant.cpp
    src/platform/tests/IpcSocketTest.cpp
    src/platform/tests/MessageBroadcastTest.cpp
    src/platform/tests/NamedMutexProcessTest.cpp
    src/platform/tests/NetworkNamespace.cpp
    src/platform/tests/ProcessLaunchTest.cpp
    src/platform/tests/VariantTest.cpp
    src/platform/ui/CDialog.cpp
    src/platform/ui/CImageList.cpp
    src/platform/ui/CListCtrl.cpp
    src/platform/ui/CMDIFrameWnd.cpp
    src/platform/ui/CMenu.cpp
    src/platform/ui/CTreeCtrl.cpp
    src/platform/ui/CommonControls.cpp
    src/platform/ui/ControlBars.cpp
    src/platform/ui/Controls.cpp
    src/platform/ui/OleClientItem.cpp
    src/platform/ui/OleItemFile.cpp
    src/platform/ui/Printing.cpp
    src/platform/ui/TelephonyDialogs.cpp
    src/platform/ui/tests/DialogLayoutTest.cpp
    src/platform/ui/tests/DialogTest.cpp
    src/platform/ui/tests/FrameTest.cpp
    src/platform/ui/tests/IconsTest.cpp
    src/platform/ui/tests/SheetTest.cpp
    src/platform/ui/tests/ControlsTest.cpp
    # File-local names (or a using-directive) that meet another source's of the same target.
    src/connections/modem/ModemDialogs.cpp
    src/connections/settings/CppHostSupport.cpp
    src/connections/ssh/SshHostKeyPrompt.cpp
    src/connections/telnet/SocketOpen.cpp
    src/emulations/wyse60/CWyse60TEFields.cpp
    src/engine/CTeDataDisplay.cpp
    src/keymap/CKeyboardSettingsPage.cpp
    src/keymap/tests/LayoutsTest.cpp
    src/keymap/tests/TerminalKeysTest.cpp
    src/kmap/tests/KeyMapProgramTest.cpp
    src/lpd/CLPDListenSocket.cpp
    src/lpd/app/CConfigSheet.cpp
    src/lpd/app/CLpd95App.cpp
    src/platform/tests/NetworkNamespace.cpp
    src/platform/tests/ProcessLaunchTest.cpp
    src/printing/portmon/tests/ConfigSheetTest.cpp
    src/printing/portmon/tests/PortMonitorTest.cpp
    src/ruled/CRulesEditorView.cpp
    src/rules/CActiveRulePage.cpp
    src/rules/CAttributeMap.cpp
    src/rules/CDefinableToken.cpp
    src/rules/CMessageBoxAction.cpp
    src/rules/CMoveCursor.cpp
    src/rules/CSoundAction.cpp
    src/rules/tests/AppearanceDialogsTest.cpp
    src/rules/tests/RequiredLiteralCheckTest.cpp
    src/rules/tests/RuleActionDialogsTest.cpp
    src/rules/tests/RuleActionsTest.cpp
    src/rules/tests/RuleCompilerTest.cpp
    src/rules/tests/RuleMatcherTest.cpp
    src/rules/tests/RuleModelTest.cpp
    src/rules/tests/RulesDocumentTest.cpp
    src/rules/tests/RulesFileTest.cpp
    src/terminal/app/CMainFrame.cpp
    src/terminal/appearance/FaceLiftingSteps.cpp
    src/terminal/automation/CDdeTopic.cpp
    src/terminal/automation/CZnltermDocDispatch.cpp
    src/terminal/automation/tests/OrganiserCommandsTest.cpp
    src/terminal/document/CFileProgress.cpp
    src/terminal/document/CZnltermDocEmulation.cpp
    src/terminal/document/CZnltermDocRules.cpp
    src/terminal/document/tests/EmbeddedObjectsTest.cpp
    src/terminal/options/CTeFontPropertyPage.cpp
    src/terminal/options/CTerminalOptionsSheet.cpp
    src/terminal/toolbars/CToolbarRulesEditor.cpp
    src/terminal/view/CZnltermViewMouseReport.cpp
    src/terminal/view/CZnltermViewToolbar.cpp
    src/terminal/view/tests/HotSpotTest.cpp
    src/thinclient/tests/SessionTest.cpp
    src/transfer/kermit/tests/KermitPeerTest.cpp
    src/transfer/kermit/tests/KermitTransferTest.cpp
    src/transfer/zmodem/tests/GFFileEngineTest.cpp
    src/transfer/zmodem/tests/ZmodemPeerTest.cpp
    src/transfer/zmodem/tests/ZmodemTransferTest.cpp
    src/utils/CEmbeddedImageList.cpp
    src/utils/CMapItem.cpp
    src/utils/CceBase.cpp
    src/utils/CdlgceEntries.cpp
    src/utils/CpsUserPreferences.cpp
    src/utils/HostAccessList.cpp
    src/utils/IconFile.cpp
    src/utils/PackedDib.cpp
    src/utils/RegistryHelpers.cpp
    src/utils/TextTokens.cpp
    src/utils/URLList.cpp
    src/utils/tests/BitmapsTest.cpp
    src/utils/tests/CRemoteSequenceTest.cpp
    src/utils/tests/LibraryStartupTest.cpp
    src/utils/tests/MRUListTest.cpp
    src/utils/tests/RegistryHelpersTest.cpp
    src/utils/tests/UserPreferencesTest.cpp
    tests/dialogs/DialogMnemonicsRealWindowTest.cpp
    tests/lpd/LpdCupsTest.cpp
    tests/terminal/TerminalTroubleRealWindowTest.cpp)

# Every target made in `dir` and its subfolders.
function(_qrt_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        _qrt_targets_below("${child}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# qrt_unity_builds(): called once every target is defined; makes the C++ targets of src/, tests/ and
# tools/ unity builds.
function(qrt_unity_builds)
    if(NOT QRT_UNITY)
        return()
    endif()
    _qrt_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(directory ${target} SOURCE_DIR)
        file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${directory}")
        get_target_property(type ${target} TYPE)
        if(NOT folder MATCHES "^(src|tests|tools)(/|$)" OR target IN_LIST QRT_UNITY_SKIP_TARGETS
           OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count LESS 2)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QRT_UNITY_BATCH_SIZE})
        # In a batch every source is an included file, and GCC takes a source's own file-local types for
        # those of a header that every including file would see differently.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        foreach(source IN LISTS sources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${directory}")
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
            if(relative IN_LIST QRT_UNITY_SKIP_FILES)
                set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()
