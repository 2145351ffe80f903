#pragma once

#include "fiscal/TFisCalcDigito.h"
#include "fiscal/TFisComponent.h"

#include <functional>
#include <string>

// Checks a Brazilian document number of a given kind and keeps the last message. This system
// checks CPF, CNPJ and cheque numbers; the other kinds answer that their check is not
// supported (never that the document is valid).
namespace fiscal {

// A fixed underlying type: a value outside the list (from a stored setting) is still a value the
// check can refuse, not undefined behaviour.
enum TFisValTipoDocto : int {
    docCPF,
    docCNPJ,
    docUF,
    docInscEst,
    docNumCheque,
    docPIS,
    docCEP,
    docCartaoCredito,
    docSuframa,
    docGTIN,
    docRenavam,
    docEmail,
    docCNH,
    docPrefixoGTIN
};

using TFisValidadorMsg = std::function<void(const std::string &Mensagem)>;

class TFisValidador : public TFisComponent
{
public:
    TFisValidador() = default;

    // Cleans the document, runs the check of its kind and answers whether it passed. A failure
    // sets MsgErro, is offered to OnMsgErro and, with RaiseExcept, raised as platform::Exception.
    // A kind outside the enumeration always raises "Tipo de documento informado inválido!".
    bool Validar();
    // The cleaned document in the usual mask of its kind.
    std::string Formatar();
    // Drops the IgnorarChar characters, upper-cases and trims (an e-mail is only trimmed).
    std::string LimpaDocto(const std::string &AString) const;

    TFisValTipoDocto TipoDocto() const { return fsTipoDocto; }
    void setTipoDocto(TFisValTipoDocto value) { fsTipoDocto = value; }
    const std::string &Documento() const { return fsDocumento; }
    void setDocumento(const std::string &value);
    const std::string &Complemento() const { return fsComplemento; }
    void setComplemento(const std::string &value) { fsComplemento = value; }
    const std::string &IgnorarChar() const { return fsIgnorarChar; }
    void setIgnorarChar(const std::string &value) { fsIgnorarChar = value; }
    bool AjustarTamanho() const { return fsAjustarTamanho; }
    void setAjustarTamanho(bool value) { fsAjustarTamanho = value; }
    bool PermiteVazio() const { return fsPermiteVazio; }
    void setPermiteVazio(bool value) { fsPermiteVazio = value; }
    bool RaiseExcept() const { return fsRaiseExcept; }
    void setRaiseExcept(bool value) { fsRaiseExcept = value; }
    bool ExibeDigitoCorreto() const { return fsExibeDigitoCorreto; }
    void setExibeDigitoCorreto(bool value) { fsExibeDigitoCorreto = value; }
    const TFisValidadorMsg &OnMsgErro() const { return fsOnMsgErro; }
    void setOnMsgErro(TFisValidadorMsg value) { fsOnMsgErro = std::move(value); }

    const std::string &DoctoValidado() const { return fsDocto; }
    std::string MsgErro() const;
    TFisCalcDigito &Modulo() { return fsModulo; }
    const std::string &DigitoCalculado() const { return fsDigitoCalculado; }

private:
    void ValidarCPF();
    void ValidarCNPJ();
    void ValidarCheque();
    void NaoSuportado();

    std::string fsIgnorarChar = "./-";
    std::string fsDocumento;
    std::string fsComplemento;
    std::string fsDocto;
    std::string fsMsgErro;
    bool fsRaiseExcept = false;
    TFisValidadorMsg fsOnMsgErro;
    TFisValTipoDocto fsTipoDocto = docCPF;
    bool fsPermiteVazio = false;
    bool fsAjustarTamanho = false;
    TFisCalcDigito fsModulo;
    bool fsExibeDigitoCorreto = false;
    std::string fsDigitoCalculado;
};

} // namespace fiscal
