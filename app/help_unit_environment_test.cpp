#include "help/qoba_help_unit.h"
#include "platform/ui/scripted_ui.h"

#include <gtest/gtest.h>

namespace {

// The windows of this test binary run as in the program: with the help unit started on the
// real HTML help library. Tests that look at help requests start it afresh on their own terms.
class HelpUnitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        QOBAHelpUnit::Setup setup;
        setup.ui = &m_ui;
        QOBAHelpUnit::startUp(std::move(setup));
    }
    void TearDown() override { QOBAHelpUnit::end(); }

private:
    ScriptedUi m_ui;
};

[[maybe_unused]] ::testing::Environment* const kHelpUnitEnvironment =
    ::testing::AddGlobalTestEnvironment(new HelpUnitEnvironment);

} // namespace
