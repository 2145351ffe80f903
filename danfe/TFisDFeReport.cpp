/*
 * Holds the print settings shared by fiscal reports and turns them into values the printing code
 * reads. PathPDF resolves the output folder from the stored folder, the executable's folder and
 * the overridable GetSeparadorPathPDF hook. The two Formatar methods write numbers using the
 * decimal settings held in FCasasDecimais, and ClassName gives the bare runtime class name.
 */
#include "danfe/TFisDFeReport.h"

#include "fiscal/FisUtil.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace danfe
{

using fiscal::FisUtil::FloatMask;
using fiscal::FisUtil::FormatFloatBr;
using fiscal::FisUtil::PathWithDelim;

TFisDFeReport::TFisDFeReport() = default;

TFisDFeReport::~TFisDFeReport() = default;

std::string TFisDFeReport::PathPDF()
{
    std::string pasta = platform::trim(FPathPDF);
    // A blank or spaces-only setting falls back to the pdf folder beside the executable.
    if (pasta.empty())
        pasta = PathWithDelim(fiscal::FisUtil::ApplicationPath() + "pdf");
    if (UsaSeparadorPathPDF)
        pasta = PathWithDelim(GetSeparadorPathPDF(pasta));
    return pasta;
}

void TFisDFeReport::setPathPDF(const std::string &AValue)
{
    FPathPDF = PathWithDelim(AValue);
}

void TFisDFeReport::setNumCopias(int AValue)
{
    // A count of 0 or less keeps the previous count, so NumCopias never drops below 1.
    if (AValue > 0)
        FNumCopias = AValue;
}

std::string TFisDFeReport::GetSeparadorPathPDF(const std::string &aInitialPath)
{
    return aInitialPath;
}

std::string TFisDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais)
{
    double inteira = 0;
    // modf gives the fraction with the value's sign, so only a positive fraction counts as one:
    // 2.5 goes to the mask, while -2.5 takes the plain path.
    const bool comFracao = std::modf(dValor, &inteira) > 0;
    if (!comFracao && !dForcarDecimais)
        return fiscal::FisUtil::FloatToString(dValor, ',');
    // A mask-style setting uses its stored quantity mask; otherwise FloatMask builds a mask from
    // the qCom decimal count.
    if (FCasasDecimais.Formato == fiscal::tdetMascara)
        return FormatFloatBr(dValor, FCasasDecimais.MaskqCom);
    return FormatFloatBr(dValor, FloatMask(FCasasDecimais.qCom(), true));
}

std::string TFisDFeReport::FormatarValorUnitario(double dValor)
{
    if (FCasasDecimais.Formato == fiscal::tdetMascara)
        return FormatFloatBr(dValor, FCasasDecimais.MaskvUnCom);
    return FormatFloatBr(dValor, FloatMask(FCasasDecimais.vUnCom(), true));
}

std::string TFisDFeReport::ClassName() const
{
    const char *bruto = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the buffer is handed to std::free; on
    // failure status is non-zero and the raw typeid name is kept.
    const std::unique_ptr<char, void (*)(void *)> legivel(
        abi::__cxa_demangle(bruto, nullptr, nullptr, &status), std::free);
    std::string nome = status == 0 && legivel ? legivel.get() : bruto;
    // Messages quote the bare class name, as the shop's IT person knows it.
    const std::size_t fimEscopo = nome.rfind("::");
    // danfe::TFisNFeDANFEFR becomes TFisNFeDANFEFR; a name without a scope is returned as it is.
    if (fimEscopo != std::string::npos)
        nome.erase(0, fimEscopo + 2);
    return nome;
}

} // namespace danfe
