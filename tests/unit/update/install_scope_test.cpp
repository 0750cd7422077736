#include "update/install_scope.h"

#include <gtest/gtest.h>

namespace zendro {
namespace {

const MachinePlaces kMachine{{L"C:\\Program Files", L"C:\\Program Files (x86)"},
                             L"D:\\Apps\\ZendroWebHost"};

TEST(JudgeInstallScope, AllUsersOnlyWhereAnAdministratorPutTheProgram) {
    struct Case {
        const wchar_t* executable;
        InstallScope scope;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\ZendroWebHost\\ZendroWebHost.exe", InstallScope::kAllUsers},
        {L"c:/program files (x86)/ZendroWebHost/ZendroWebHost.exe", InstallScope::kAllUsers},
        {L"d:\\apps\\zendrowebhost\\ZendroWebHost.exe", InstallScope::kAllUsers},
        // Only the recorded folder itself, not one beside or below it.
        {L"D:\\Apps\\ZendroWebHost2\\ZendroWebHost.exe", InstallScope::kCurrentUser},
        {L"D:\\Apps\\ZendroWebHost\\copy\\ZendroWebHost.exe", InstallScope::kCurrentUser},
        // A folder whose name merely starts like the machine's.
        {L"C:\\Program Files Mine\\ZendroWebHost.exe", InstallScope::kCurrentUser},
        {L"C:\\Users\\ann\\AppData\\Local\\Programs\\ZendroWebHost\\ZendroWebHost.exe",
         InstallScope::kCurrentUser},
        {L"ZendroWebHost.exe", InstallScope::kCurrentUser},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeInstallScope(c.executable, kMachine), c.scope) << c.executable;
    }
    // Nothing known of the machine: a copy for one user, which may update itself.
    EXPECT_EQ(JudgeInstallScope(L"C:\\Program Files\\ZendroWebHost\\ZendroWebHost.exe", {}),
              InstallScope::kCurrentUser);
}

}  // namespace
}  // namespace zendro
