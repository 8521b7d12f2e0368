// Stands in for the downloaded installer: once started, it leaves a mark in its current directory
// naming the file it was started as (its path from that directory), and ends. The mark is written
// aside and then renamed into place, so whoever sees "installer-ran.txt" sees all of it.
#include <fstream>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    wchar_t current[MAX_PATH];
    const DWORD currentLength = ::GetCurrentDirectoryW(MAX_PATH, current);
    const std::wstring here = std::wstring(current, currentLength) + L"\\";
    name = name.compare(0, here.size(), here) == 0 ? name.substr(here.size()) : name.substr(name.find_last_of(L"\\/") + 1);
    {
        std::ofstream mark("installer-ran.part", std::ios::binary);
        mark << std::string(name.begin(), name.end());  // the installer's names are ASCII
        if (!mark.flush()) return 1;
    }
    return ::MoveFileExW(L"installer-ran.part", L"installer-ran.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
