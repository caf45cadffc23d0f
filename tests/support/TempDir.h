// A directory of the test's own under the temporary directory, removed with everything in it
// when the object goes; and the special files a test needs made inside it, so that no test
// ever names a file of the machine (/dev/null, /dev/full) as an output.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavrix::test {

class CTempDir {
  public:
    // The name holds the process and the running test, so that parallel runs never meet.
    explicit CTempDir(const std::string& what = "tmp") {
        std::string name = "tavrix-" + what + "-" + std::to_string(::getpid());
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
            name += std::string("-") + test->test_suite_name() + "-" + test->name();
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

// A fixture owning an empty directory of its own for each test (m_dir, with the links of its
// path resolved), removed afterwards.
class CTestDirectory : public ::testing::Test {
  protected:
    CTempDir m_tempDir;
    std::filesystem::path m_dir = std::filesystem::canonical(m_tempDir.path());
};

// Makes a character device node at path with the kernel's numbers of the null (1, 3) or
// full (1, 7) device. Empty on success, else why it could not be made (only root may).
inline std::string MakeCharDevice(const std::filesystem::path& path, unsigned minor) {
    if (::geteuid() != 0) return "making a device node needs root";
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, minor)) != 0)
        return std::string("mknod ") + path.string() + ": " + std::strerror(errno);
    return {};
}
constexpr unsigned kNullMinor = 3, kFullMinor = 7;

}  // namespace tavrix::test

namespace tavrix::test {

// Whether a program of that name is on the PATH (in place of `command -v NAME >/dev/null`).
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace tavrix::test
