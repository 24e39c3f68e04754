// A fresh temporary directory that is the current directory for the
// lifetime of the object, so that "pelumo.vek" lands there.
#ifndef PELUMO_TESTS_SUPPORT_TEMP_DIR_H
#define PELUMO_TESTS_SUPPORT_TEMP_DIR_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Whole-file helpers for checking bytes on disk.
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

}  // namespace testing_support

#endif
