// fontmend.exe's resources as Windows reads them from the built file: the manifest that makes
// paths beyond MAX_PATH work and names the Windows versions, and the version resource, whose
// version is project()'s.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "driver/version.h"

namespace driver {
namespace {

// fontmend.exe, built beside this test.
std::wstring FontmendExe() {
  // The buffer holds the longest path Windows allows, so the name is not cut short. The call
  // returns the length without the terminating null, and resize drops the unused rest.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  // Keeps everything up to the last separator: C:\out\test.exe gives C:\out\fontmend.exe. With no
  // separator, npos + 1 wraps to 0 and the bare file name is left.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"fontmend.exe";
}

std::string Manifest() {
  // Mapped as data, the program is not started and none of its code runs in the test's process.
  HMODULE exe = LoadLibraryExW(FontmendExe().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (exe == nullptr) return {};
  std::string text;
  if (HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(exe, found)) {
      // The resource is counted, not null-terminated, so its size has to be asked for. The bytes
      // are copied here because FreeLibrary below ends the mapping they lie in.
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
    }
  }
  FreeLibrary(exe);
  return text;
}

TEST(ResourcesTest, TheManifestAsksForLongPathsAndNamesWindows7To11) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty()) << "no manifest in fontmend.exe";
  for (const char* wanted : {
           ">true</longPathAware>",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
           "level=\"asInvoker\"",
       }) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
  }
}

TEST(ResourcesTest, TheVersionResourceIsTheProjectsVersionWithTheCopyright) {
  const std::wstring exe = FontmendExe();
  DWORD ignored = 0;
  // The size is 0 when the file or its version resource cannot be read, which leaves the block
  // empty for the next check.
  std::vector<char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  ASSERT_FALSE(block.empty()) << "no version resource in fontmend.exe";
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  // Each DWORD packs two 16-bit parts: high 0x00020001 with low 0x00030000 gives "2.1.3". The
  // fourth part, the low word of low, is left out.
  const auto dotted = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low));
  };
  EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), kProgramVersion);
  EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), kProgramVersion);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const auto text = [&](const wchar_t* name) -> std::string {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The length counts the terminating null, which the return below takes off; a length of 0 must
    // leave first, or the subtraction would wrap.
    if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
      return {};
    }
    // ASCII texts: one byte a character.
    return std::string(value, value + length - 1);
  };
  EXPECT_EQ(text(L"FileVersion"), kProgramVersion);
  EXPECT_EQ(text(L"ProductVersion"), kProgramVersion);
  EXPECT_EQ(text(L"LegalCopyright"), kCopyright);
  EXPECT_EQ(text(L"OriginalFilename"), "fontmend.exe");
}

}  // namespace
}  // namespace driver
