/*
 * Gives tests a private temporary folder, the data root and whole files as raw bytes.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so the template must be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = std::filesystem::canonical(tmpl).string();
}

TempDir::~TempDir()
{
    // With an error code neither call throws, so a failed clean-up cannot end the program from the
    // destructor.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

const std::string& dataRoot()
{
    // Read once, at the first call; later changes to the variable are not seen.
    static const std::string root = std::getenv("VESK_HOME") ? std::getenv("VESK_HOME") : "";
    return root;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace vesk::test
