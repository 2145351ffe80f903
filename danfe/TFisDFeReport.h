#pragma once

#include "danfe/TCasasDecimais.h"
#include "fiscal/TFisComponent.h"

#include <string>

namespace danfe
{

// The settings every printed fiscal report shares: printer, copies, preview, logo, margins,
// the PDF folder and how quantities and unit values are written.
class TFisDFeReport : public fiscal::TFisComponent
{
public:
    TFisDFeReport();
    ~TFisDFeReport() override;

    // The folder PDF files go to: the stored folder, else the executable's folder + "pdf/";
    // with UsaSeparadorPathPDF the document's own subfolder below it. Stored trimmed and with
    // a trailing separator.
    std::string PathPDF();
    void setPathPDF(const std::string &AValue);
    bool UsaSeparadorPathPDF = false;

    std::string Impressora; // empty: the default printer
    int NumCopias() const { return FNumCopias; }
    void setNumCopias(int AValue); // 0 or less is ignored
    bool MostraSetup = false;
    bool MostraPreview = true;
    bool MostraStatus = true;
    std::string Logo;
    // The issuing system's credit line printed on the report.
    std::string Sistema = "PDV - Sistema de Ponto de Venda";
    std::string Usuario;
    std::string Fax;
    std::string Site;
    std::string Email;
    // Centimetres.
    double MargemInferior = 0.8;
    double MargemSuperior = 0.8;
    double MargemEsquerda = 0.6;
    double MargemDireita = 0.51;

    TCasasDecimais &CasasDecimais() { return FCasasDecimais; }
    const TCasasDecimais &CasasDecimais() const { return FCasasDecimais; }

    bool ExpandeLogoMarca = false;
    std::string NomeDocumento;
    // The last PDF file written.
    const std::string &ArquivoPDF() const { return FPArquivoPDF; }

    // The subfolder of the PDF folder for the documents at hand; aInitialPath here.
    virtual std::string GetSeparadorPathPDF(const std::string &aInitialPath);
    // Without forced decimals a number with no positive fraction in its plain form ("3",
    // "-2,5"); otherwise with the quantity mask or the quantity's decimal places ("2.500,50").
    virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais);
    // With the unit-value mask or the unit value's decimal places.
    virtual std::string FormatarValorUnitario(double dValor);

    // The name of the object's class ("TFisNFeDANFEFR"), as error messages quote it.
    std::string ClassName() const;

protected:
    std::string FPArquivoPDF;

private:
    std::string FPathPDF;
    int FNumCopias = 1;
    TCasasDecimais FCasasDecimais;
};

} // namespace danfe
