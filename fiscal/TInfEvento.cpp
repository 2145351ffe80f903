/*
 * Names event types and supplies defaults for an event's fields. A static table pairs each listed
 * type with a short name and a report title, and each lookup scans it. The organ code falls back
 * to the state held in the access key, and the conditions of use fall back to the standard
 * correction-letter text.
 */
#include "fiscal/TInfEvento.h"

#include "fiscal/nfAuxiliar.h"

#include <string_view>
#include <utility>

namespace fiscal
{

namespace
{

// One row per type: curta feeds getDescEvento and relatorio feeds DescricaoTipoEvento.
struct DescricaoEvento {
    TnfTpEvento tipo;
    std::string_view curta;     // DescEvento
    std::string_view relatorio; // DescricaoTipoEvento
};

// Short names and report titles. Types missing here have no name of their own.
constexpr DescricaoEvento descricoes[] = {
    {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
    {teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
    {teManifDestConfirmacao, "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
    {teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
    {teManifDestDesconhecimento, "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
    {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
    {teEncerramento, "Encerramento", "ENCERRAMENTO"},
    {teEPEC, "EPEC", "EPEC"},
    {teEPECNFe, "EPEC", "EPEC"},
    {teInclusaoCondutor, "Inclusao Condutor", "INCLUSAO CONDUTOR"},
    {teMultiModal, "Registro Multimodal", "REGISTRO MULTIMODAL"},
    {teRegistroPassagem, "Registro de Passagem", "REGISTRO DE PASSAGEM"},
    {teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
    {teRegistroCTe, "CT-e Autorizado para NF-e", "CT-e Autorizado para NF-e"},
    {teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado",
     "Registro de Passagem para NF-e Cancelado"},
    {teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID", "Registro de Passagem para NF-e RFID"},
    {teCTeCancelado, "CT-e Cancelado", "CT-e Cancelado"},
    {teMDFeCancelado, "MDF-e Cancelado", "MDF-e Cancelado"},
    {teMDFeCancelado2, "MDF-e Cancelado", "MDF-e Cancelado"},
    {teVistoriaSuframa, "Vistoria SUFRAMA", "Vistoria SUFRAMA"},
    {tePedProrrog1, "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
    {tePedProrrog2, "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
    {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
    {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
    {teEventoFiscoPP1, "Evento Fisco", "Evento Fisco"},
    {teEventoFiscoPP2, "Evento Fisco", "Evento Fisco"},
    {teEventoFiscoCPP1, "Evento Fisco", "Evento Fisco"},
    {teEventoFiscoCPP2, "Evento Fisco", "Evento Fisco"},
    {teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
    {teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA",
     "Confirmacao de Internalizacao da Mercadoria na SUFRAMA"},
    {teCTeAutorizado, "CT-e Autorizado", "CT-e Autorizado"},
    {teMDFeAutorizado, "MDF-e Autorizado", "MDF-e Autorizado"},
    {teMDFeAutorizado2, "MDF-e Autorizado", "MDF-e Autorizado"},
    {teCancSubst, "Cancelamento por substituicao", "Cancelamento por substituicao"},
};

// Linear scan returning the first row of that type; a type without a row gives nullptr, which each
// caller turns into its own default.
const DescricaoEvento *descricaoDe(TnfTpEvento tipo)
{
    for (const auto &d : descricoes)
        if (d.tipo == tipo)
            return &d;
    return nullptr;
}

} // namespace

// The text setxCondUso stores for an empty value, so the conditions of use are never left empty.
const std::string TDetEvento::CondicaoUsoPadrao =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro "
    "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde "
    "que o erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: "
    "base de calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a "
    "correcao de dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de "
    "emissao ou de saida.";

void TDetEvento::setxCondUso(std::string Value)
{
    // Only an empty value is replaced; any other text, even one of blanks, is kept as given.
    FCondUso = Value.empty() ? CondicaoUsoPadrao : std::move(Value);
}

std::int32_t TInfEvento::getcOrgao() const
{
    // Zero means unset: the organ is then the state code that nfAuxiliar::ExtrairUFChaveAcesso
    // reads from chNFe, so a value that was set wins over the key.
    if (FcOrgao != 0)
        return FcOrgao;
    return nfAuxiliar::ExtrairUFChaveAcesso(chNFe);
}

std::string TInfEvento::getDescEvento() const
{
    const auto *d = descricaoDe(tpEvento);
    // A type without a row gives an empty short name.
    return d ? std::string(d->curta) : std::string();
}

std::string TInfEvento::getTipoEvento() const
{
    // The type's code text comes from TpEventoToStr rather than from the name table.
    return TpEventoToStr(tpEvento);
}

std::string TInfEvento::DescricaoTipoEvento(TnfTpEvento TipoEvento)
{
    const auto *d = descricaoDe(TipoEvento);
    // Unlike getDescEvento, a type without a row is titled "Não Definido" in the report and never
    // left empty.
    return d ? std::string(d->relatorio) : std::string("Não Definido");
}

} // namespace fiscal
