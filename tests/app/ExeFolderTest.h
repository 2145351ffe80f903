#pragma once

#include "app/emission/ExecutableFolder.h"
#include "app/ScriptedMessageBoxes.h"
#include "app/TdmPrincipalTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A test with an executable folder of its own (empty at start) and scripted message boxes.
class ExeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        m_folder =
            std::filesystem::temp_directory_path() / ("pdv-app-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        app::setExecutableFolder(m_folder.string());
    }
    void TearDown() override
    {
        app::setExecutableFolder("");
        std::filesystem::remove_all(m_folder);
    }

    std::string configPath() const { return (m_folder / "Config.ini").string(); }
    // The NFC-e numbers this till remembers as used (app::UsedNumbers), beside the executable.
    std::string usedNumbersPath() const { return (m_folder / "NFCeNumeros.json").string(); }
    // A till that has never seen a number used: what a loop over cases wants before each one,
    // once the simulator is back to its seed.
    void forgetUsedNumbers() const { std::filesystem::remove(usedNumbersPath()); }
    bool configExists() const { return std::filesystem::exists(m_folder / "Config.ini"); }
    void writeConfig(const std::string &bytes) const
    {
        std::ofstream(configPath(), std::ios::binary) << bytes;
    }
    std::string readConfig() const
    {
        std::ifstream in(configPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_folder;
    app::ScriptedMessageBoxes m_boxes;
};

// A data module whose data-service connection is a switch: it records the addresses it was given
// and reports the state a test sets, without a network. Tests of the real connection use the
// simulator.
class FakeConnectionSettings : public app::TdmPrincipalTables {
public:
    bool dataServiceConnected() const override { return connected; }
    std::vector<std::string> urls;
    bool connected = false;

protected:
    void connectDataService(const std::string &url) override { urls.push_back(url); }
};
