#pragma once

#include "app/TEFDriver.h"

namespace app
{

// The TEF driver of this build: no card terminal is integrated, so no manager is ever ready.
// Starting, activating or administering a manager raises platform::Exception with
// NaoIntegrado; a transaction is never approved.
class NoTerminalTEFDriver : public TEFDriver
{
public:
    void Inicializar(TEFGerenciador gp) override;
    void DesInicializar(TEFGerenciador gp) override;
    void AtivarGP(TEFGerenciador gp) override;
    void ADM(TEFGerenciador gp) override;
    bool Inicializado(TEFGerenciador gp) const override;
    bool CRT(double Valor, const std::string &Band, int Cupom, int Moeda) override;
    std::vector<TEFResposta> RespostasPendentes() const override;
    void ConfirmarTransacoesPendentes() override;
    void ImprimirTransacoesPendentes() override;

    static constexpr const char *NaoIntegrado = "Nenhum terminal de cartão (TEF) está integrado a este PDV.";
};

} // namespace app
