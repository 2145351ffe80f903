// What the emission's journal promises where a slip would not show on the usual roads: its
// notices reach the cashier of that journal's folder, once.

#include "ExeFolderTest.h"

#include "app/ExecutableFolder.h"
#include "app/TdmPrincipalServices.h"
#include "app/UsedNumbers.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

class JournalNotices : public ExeFolderTest
{
};

} // namespace

TEST_F(JournalNotices, AreToldToTheCashierOfTheirOwnFolderOnce)
{
    // One program with the journals of two folders (the tests are such a program): a journal
    // found damaged in one folder is told to that folder's cashier, once, and never to the other's.
    const std::string other = (m_folder / "outro-caixa").string();
    std::filesystem::create_directories(other);
    std::ofstream(usedNumbersPath(), std::ios::binary) << R"({"11222333000181":{"nfce":47)";
    app::UsedNumbers(usedNumbersPath()).read();
    ASSERT_FALSE(std::filesystem::exists(usedNumbersPath()));

    app::TdmPrincipalServices dm;
    app::setExecutableFolder(other);
    dm.AvisosDoDiario();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();

    app::setExecutableFolder(m_folder.string());
    dm.AvisosDoDiario();
    ASSERT_EQ(m_boxes.texts().size(), 1u);
    EXPECT_EQ(m_boxes.texts()[0].rfind("O arquivo \"" + usedNumbersPath() + "\" estava danificado (", 0), 0u)
        << m_boxes.texts()[0];
    m_boxes.clear();
    dm.AvisosDoDiario();
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.texts().front();
}
