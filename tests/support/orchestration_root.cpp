// The orchestration owners of a test executable whose libraries reach them, built as main()
// builds them for the application: once, around every test, after the application object
// exists. A test that needs owners of its own builds them itself (OpenBoard, CommandChannel,
// ConnectMode take what they follow by constructor).
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {
namespace {

class OrchestrationRoot : public testing::Environment {
public:
    void SetUp() override { m_orchestration = std::make_unique<Orchestration>(); }
    void TearDown() override { m_orchestration.reset(); }

private:
    std::unique_ptr<Orchestration> m_orchestration;
};

[[maybe_unused]] testing::Environment* const root = testing::AddGlobalTestEnvironment(new OrchestrationRoot);

} // namespace
} // namespace vesk::test
