#pragma once
// Where the tests find this checkout's files and the programs of its build.
//
// Only test_paths.cpp is compiled with these folders: on the compile line of every test file they
// would make each checkout's objects differ, and a build in another folder (CI's fresh clone, a
// second work tree) could take none of them from the compiler cache.
#include <QString>

namespace vesk::test {

// <checkout>/tests/fixtures/<relative>; the folder itself for an empty path.
QString fixturePath(const QString& relative = {});
// <build>/bin/<relative>: the application, vesk-mcp and the tools built beside them.
QString binPath(const QString& relative = {});
// <checkout>/<relative>.
QString sourcePath(const QString& relative = {});

} // namespace vesk::test
