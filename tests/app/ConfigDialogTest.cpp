/*
 * Drives the configuration dialog against a Config.ini in the test's own folder, clicking its
 * buttons and comparing the file byte for byte. OK rewrites only the dialog's keys in [Default],
 * updating existing ones in place and appending missing ones, while comments, blank lines, other
 * keys and other sections stay. Cancel and a failed write leave the file and the settings
 * untouched. loadFrom fills the fields from a settings object, and OK copies them back.
 */
#include "ExeFolderTest.h"

#include "app/TFormConfig.h"
#include "platform/Exception.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using app::TFormConfig;

namespace {

// Sets every editable field; TEF's first entry is the one the expected files show as INTEGRADO.
void fill(TFormConfig &dialog)
{
    dialog.eCD->setText(QStringLiteral("Kelvora"));
    dialog.eCustomer->setText(QStringLiteral("1"));
    dialog.eHost->setText(QStringLiteral("novo.host"));
    dialog.ePort->setText(QStringLiteral("4400"));
    dialog.ePrinter->setText(QStringLiteral("Elgin i9"));
    dialog.eTEF->setCurrentIndex(0);
}

} // namespace

using ConfigDialog = ExeFolderTest;

TEST_F(ConfigDialog, OkKeepsTheKeysAndLinesItDoesNotOwn)
{
    // CRLF endings, a comment line, foreign keys and a second section with its own Host check that
    // only [Default]'s own keys change.
    writeConfig("; ajustes da loja 12\r\n"
                "[Default]\r\n"
                "Host=antigo\r\n"
                "Pauuwqkd=8OF472O0W4T5I7G640F018Q260945843\r\n"
                "HostDFe=dfe.local\r\n"
                "PortDFe=8080\r\n"
                "CAFile=/etc/pdv/ca.pem\r\n"
                "User=MARIA\r\n"
                "\r\n"
                "[Outra]\r\n"
                "Host=fica\r\n");
    TFormConfig dialog;
    fill(dialog);
    dialog.btOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(readConfig(), "; ajustes da loja 12\r\n"
                            "[Default]\r\n"
                            "Host=novo.host\r\n"
                            "Pauuwqkd=8OF472O0W4T5I7G640F018Q260945843\r\n"
                            "HostDFe=dfe.local\r\n"
                            "PortDFe=8080\r\n"
                            "CAFile=/etc/pdv/ca.pem\r\n"
                            "User=\r\n" // the dialog opened at start-up shows no user, and writes it
                            "Port=4400\r\n"
                            "TEF=INTEGRADO\r\n"
                            "Printer=Elgin i9\r\n"
                            "Customer=1\r\n"
                            "Store=Kelvora\r\n"
                            "\r\n"
                            "[Outra]\r\n"
                            "Host=fica\r\n");
    // A successful save shows no message box.
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(ConfigDialog, OkCreatesTheFileWithOnlyItsOwnKeys)
{
    TFormConfig dialog;
    // Without a file the dialog starts in NÃO INTEGRADO, and its user field can never be edited.
    EXPECT_EQ(dialog.eTEF->currentText(), QStringLiteral("NÃO INTEGRADO"));
    EXPECT_TRUE(dialog.eUser->isReadOnly());
    dialog.eCD->setText(QStringLiteral("loja1"));
    dialog.btOK->click();
    EXPECT_EQ(readConfig(), "[Default]\r\nHost=\r\nPort=\r\nTEF=NÃO INTEGRADO\r\nPrinter=\r\nCustomer=\r\n"
                            "Store=loja1\r\nUser=\r\n");
}

TEST_F(ConfigDialog, CancelWritesNothing)
{
    TFormConfig dialog;
    fill(dialog);
    dialog.btCancelar->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel must not even create the file.
    EXPECT_FALSE(configExists());
}

TEST_F(ConfigDialog, PrefilledFromTheDataModuleAndCopiedBackWithTheStoreMapped)
{
    writeConfig("[Default]\r\nStore=valdoraq\r\nPassword=ABC\r\n");
    FakeConnectionSettings dm;
    ASSERT_TRUE(dm.GetConfig());
    dm.FUser = "MARIA";
    TFormConfig dialog;
    dialog.loadFrom(dm);
    // The field shows a different text from the file's Store value. OK writes the typed store to
    // the file, while the settings object receives another name for it.
    EXPECT_EQ(dialog.eCD->text(), QStringLiteral("valdora"));
    EXPECT_EQ(dialog.eHost->text(), QString::fromStdString(app::TdmPrincipalSettings::kDefaultHost));
    EXPECT_EQ(dialog.eUser->text(), QStringLiteral("MARIA"));
    EXPECT_EQ(dialog.eTEF->currentText(), QStringLiteral("NÃO INTEGRADO"));

    fill(dialog);
    dialog.btOK->click();
    EXPECT_EQ(dm.FEnterprise, "lojanova"); // typed "Kelvora": in memory it names the database
    EXPECT_EQ(dm.FHost, "novo.host");
    EXPECT_EQ(dm.FPort, "4400");
    EXPECT_EQ(dm.FTEF, "INTEGRADO");
    EXPECT_EQ(dm.FPrinter, "Elgin i9");
    EXPECT_EQ(dm.FCustomer, "1");
    EXPECT_EQ(dm.FUser, "MARIA");
    EXPECT_EQ(dm.urls.size(), 1u) << "the running connection keeps its address until the next start";
    EXPECT_EQ(readConfig(), "[Default]\r\nStore=Kelvora\r\nPassword=ABC\r\nHost=novo.host\r\nPort=4400\r\n"
                            "TEF=INTEGRADO\r\nPrinter=Elgin i9\r\nCustomer=1\r\nUser=MARIA\r\n");
}

TEST_F(ConfigDialog, AnUnknownTefModeSelectsNothingAndIsWrittenEmpty)
{
    FakeConnectionSettings dm;
    dm.FTEF = "outro";
    TFormConfig dialog;
    dialog.loadFrom(dm);
    // An unknown TEF mode selects no entry, and OK then writes an empty TEF to both the settings
    // and the file.
    EXPECT_EQ(dialog.eTEF->currentIndex(), -1);
    dialog.btOK->click();
    EXPECT_EQ(dm.FTEF, "");
    EXPECT_NE(readConfig().find("TEF=\r\n"), std::string::npos);
}

TEST_F(ConfigDialog, AFileThatCannotBeWrittenKeepsTheDialogOpenAndSaysWhy)
{
    // A directory in the file's place makes the write fail.
    std::filesystem::create_directory(m_folder / "Config.ini");
    FakeConnectionSettings dm;
    TFormConfig dialog;
    dialog.loadFrom(dm);
    dialog.show();
    fill(dialog);
    dialog.btOK->click();
    EXPECT_TRUE(dialog.isVisible());
    // The settings object stays as loaded, because the failed write stops the copy back.
    EXPECT_EQ(dm.FHost, "");
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_EQ(m_boxes.boxes()[0].icon, app::MessageBoxes::Icon::Error);
    EXPECT_NE(m_boxes.boxes()[0].text.find("Config.ini"), std::string::npos) << m_boxes.boxes()[0].text;
}
