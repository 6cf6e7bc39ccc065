// The newer-PowerShot SDK binding against the PRSDK.DLL stand-in: the version table, every entry
// point resolved, one load per process, and the failures in the order of the checks. Each load
// runs in a child process of its own.
#include "TCamRemote/Sources/PRAPI.h"

#include "SdkBindingTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>

namespace {

using sdkbinding::SdkFolderCopy;

// The names the binding must hold, one variable each. None carries a stdcall decoration, so the
// set is compared with the variables' names as written, with no undecorating.
const char* const kListedNamesPRAPI[] = {
    "PR_StartSDK", "PR_FinishSDK", "PR_GetDllsVersion", "PR_GetDeviceList", "PR_CreateCameraObject",
    "PR_DestroyCameraObject", "PR_ConnectCamera", "PR_DisconnectCamera", "PR_SetEventCallBack",
    "PR_ClearEventCallBack", "PR_GetDeviceInfo", "PR_InitiateReleaseControl", "PR_TerminateReleaseControl",
    "PR_RC_Release", "PR_RC_GetReleasedData", "PR_RC_GetNumAvailableShot", "PR_RC_StartViewFinder",
    "PR_RC_TermViewFinder", "PR_RC_DoAeAfAwb", "PR_RC_FocusLock", "PR_RC_FocusUnlock", "PR_GetDevicePropDesc",
    "PR_GetDevicePropValue", "PR_SetDevicePropValue", "PR_RC_GetChangedReleaseParamesList",
};

// Returns an empty string when each variable is set and equals what dlsym finds for its name in
// handle; otherwise returns the failing names, each after a space. With a null handle every name
// fails: a set variable differs from nullptr, and a clear one fails the null test.
std::string variablesAgainstPRAPI(void* handle)
{
    std::string wrong;
    std::set<std::string> variables;
// Variadic so that the macro takes whatever follows the name in each PRSDK_ENTRY_POINTS item; only
// the name is used.
#define CHECK_VARIABLE(name, ...)                                                                        \
    variables.insert(#name);                                                                             \
    if (!pr::name || reinterpret_cast<void*>(pr::name) != (handle ? dlsym(handle, #name) : nullptr))    \
        wrong += " " #name;
    PRSDK_ENTRY_POINTS(CHECK_VARIABLE)
#undef CHECK_VARIABLE
    if (variables != std::set<std::string>(std::begin(kListedNamesPRAPI), std::end(kListedNamesPRAPI)))
        wrong += " (the variables are not the listed entry points)";
    return wrong;
}

// True only when every variable is null, both before the first load and after a failed one; the &&
// stops at the first set variable.
bool allVariablesClearPRAPI()
{
    bool clear = true;
#define CHECK_CLEAR(name, ...) clear = clear && !pr::name;
    PRSDK_ENTRY_POINTS(CHECK_CLEAR)
#undef CHECK_CLEAR
    return clear;
}

// Compared index by index, so a reordered table fails just as a changed version does.
TEST(PRAPI, ChecksTheVersionTableInOrder)
{
    const SdkRuntimeFile expected[] = {{"PRLIB.dll", {1, 1, 0, 12}}, {"PRSDK.dll", {1, 1, 0, 20}}};
    ASSERT_EQ(PRSDKFiles().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(PRSDKFiles()[i].FileName, expected[i].FileName);
        EXPECT_EQ(PRSDKFiles()[i].Version, expected[i].Version) << expected[i].FileName;
    }
}

TEST(PRAPI, LoadsOnceResolvingEveryEntryPoint)
{
    // Runs in a child process because the unit loads once per process, so a load here would carry
    // over into later cases.
    EXPECT_IN_CHILD(([] {
        SdkFolderCopy folder(PRSDKFiles());
        if (!allVariablesClearPRAPI())
            return std::string("variables set before loading");
        const std::string first = sdkbinding::loadResult(LoadPRSDK);
        if (first != "loaded")
            return first;
        // RTLD_NOLOAD returns a handle only for a library that is already mapped, so this finds
        // the binding's copy without loading another.
        void* handle = dlopen(QFile::encodeName(folder.path("PRSDK.DLL")).constData(), RTLD_NOW | RTLD_NOLOAD);
        const std::string wrong = variablesAgainstPRAPI(handle);
        if (!wrong.empty())
            return "wrong variables:" + wrong;
        // The second load must still answer "loaded" with the runtime file gone, which shows that
        // a loaded unit does not look at its files again.
        folder.remove("PRLIB.dll");
        return sdkbinding::loadResult(LoadPRSDK);
    }),
                    "loaded");
}

TEST(PRAPI, FailuresNameTheFileAndLeaveTheLibraryUnloaded)
{
    const std::string incorrect = " is of incorrect file version. Please update the redist files from TCamRemote zip-file";
    // The copies are found by name in any case, so a row can spoil PRSDK.DLL while its expected
    // text spells the name differently.
    const struct {
        const char* what;
        void (*spoil)(const SdkFolderCopy&);
        std::string raised;
    } rows[] = {
        {"an older PRLIB.dll", [](const SdkFolderCopy& f) { f.setVersion("PRLIB.dll", {1, 1, 0, 11}); }, "PRLIB.dll" + incorrect},
        {"a newer library", [](const SdkFolderCopy& f) { f.setVersion("PRSDK.DLL", {1, 1, 0, 21}); }, "PRSDK.dll" + incorrect},
        {"no PRLIB.dll", [](const SdkFolderCopy& f) { f.remove("PRLIB.dll"); }, "PRLIB.dll could not be found"},
        {"no library", [](const SdkFolderCopy& f) { f.remove("PRSDK.DLL"); }, "PRSDK.dll could not be found"},
        {"not a library", [](const SdkFolderCopy& f) { f.rewrite("PRSDK.DLL", [](QByteArray& b) { b.remove(0, 64); }); },
         "PRSDK.DLL could not be loaded"},
        {"an entry point not exported", [](const SdkFolderCopy& f) { f.hideEntryPoint("PRSDK.DLL", "PR_RC_FocusUnlock"); },
         "PRAPI: entry point PR_RC_FocusUnlock is missing in PRSDK.DLL"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row spoils one copy and loads. It then checks that neither the library nor any
        // variable is left behind. Last, it drops that copy and loads from a fresh one in the same
        // child, so a failed load must leave nothing that blocks the next attempt.
        EXPECT_IN_CHILD(([&] {
            std::string result;
            {
                SdkFolderCopy spoilt(PRSDKFiles());
                r.spoil(spoilt);
                result = sdkbinding::loadResult(LoadPRSDK);
                if (spoilt.isLoaded("PRSDK.DLL"))
                    result += "; PRSDK.DLL stays loaded";
                if (!allVariablesClearPRAPI())
                    result += "; variables stay set";
            }
            // Built after the spoilt copy's folder is removed at the closing brace; its
            // constructor points JEX4_CAMERA_SDK_PATH at its own folder.
            SdkFolderCopy mended(PRSDKFiles());
            return result + "; then " + sdkbinding::loadResult(LoadPRSDK);
        }),
                        "raised " + r.raised + "; then loaded");
    }
}

} // namespace
