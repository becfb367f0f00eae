#pragma once
// Helpers every test executable shares.
#include <string>

namespace vesk::test {

// A fresh folder under the system's temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The data root the test executable runs with ($VESK_HOME, a private temporary folder).
const std::string& dataRoot();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

} // namespace vesk::test
