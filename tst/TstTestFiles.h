// What the tests of this folder share: a scratch folder, removed with its content afterwards,
// and the file that defect testing writes back.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

class TstTestFolder {
  public:
    TstTestFolder() {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        do {
            path_ = (base / ("tst-test-" + std::to_string(seed()))).string();
        } while (!std::filesystem::create_directory(path_));
    }
    ~TstTestFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TstTestFolder(const TstTestFolder&) = delete;
    TstTestFolder& operator=(const TstTestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& content) const {
        const std::string target = file(name);
        std::ofstream(target, std::ios::binary) << content;
        return target;
    }

    // The names of everything in the folder.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

  private:
    std::string path_;
};

// What defect testing of a two-input, one-output circuit writes back: the reader takes its
// vectors, the writer must produce it byte for byte.
inline constexpr const char* defectTestedFile =
    ".VECTORS "
    "4\n\n.PATTERNS\n\n00H\n01H\n10H\n11L\n\n.TABLE\n\nX1X\nXXX\n1XX\nXXX\n\n.FAULTS\n\n11X\n"
    "\n.COVERAGE\n\n2 / 6 = 33.333333 %\n";

// The file's bytes as the platform's text mode writes them.
inline std::string textMode(const std::string& text) {
#ifdef _WIN32
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
#else
    return text;
#endif
}

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
