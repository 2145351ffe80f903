#include "app/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The windows need one application object for the whole test run, created before any test.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance())
            return;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_application = std::make_unique<app::Application>(m_argc, m_argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[10] = "app_tests";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<app::Application> m_application;
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
